import { describe, expect, it } from 'vitest';
import { openPos } from './pos-support';
import { pageSession, service, site } from './support/page-session';
import { control } from './support/reference-service';
import { serviceCall } from './support/service-calls';

// Answers of the service that name an id twice: the order screen shows each entry once (the
// first), says so on the console, and leaves its loading state as with any other answer.

const s = pageSession({ patient: true, reset: 'block', signIn: ['cashier1'] });
const { tokens } = s;

type Entry = { id: number; name: string; [key: string]: unknown };

/** The service's own answer to a GET of `path`. */
const served = <T>(path: string): Promise<T> =>
  serviceCall<T>(service, tokens.cashier1, 'GET', path);

/** The list with a copy of its first entry after the second, under another name. */
const twice = <T extends Entry>(list: T[]): T[] => [
  list[0],
  list[1],
  { ...list[0], name: `${list[0].name} (copy)` },
  ...list.slice(2),
];

const warnings = () => s.console.filter((line) => line.startsWith('warning: '));

describe('the order screen with ids named twice', () => {
  it('a product and a category named twice: the grid and the sidebar show each once', async () => {
    const answer = await served<{ status: boolean; categories: (Entry & { products: Entry[] })[] }>(
      'products/categorized',
    );
    const [first, ...others] = answer.categories.filter((c) => c.is_active === 1);
    const products = first.products.filter((p) => p.is_available === 1);
    expect(products.length).toBeGreaterThan(1);
    const body = {
      ...answer,
      categories: twice([{ ...first, products: twice(first.products) }, ...others]),
    };
    await control(service, 'fail-next', { status: 200, body, path: 'products/categorized' });
    await openPos(s, site, tokens.cashier1);
    const cards = s.page.getByTestId('product-card');
    await expect.poll(() => cards.count()).toBe(products.length);
    expect(
      await cards.evaluateAll((els) => els.map((el) => el.getAttribute('data-product-id'))),
    ).toEqual(products.map((p) => String(p.id)));
    expect(await s.page.getByTestId('products-loading').count()).toBe(0);
    const sidebar = s.page.getByTestId('cashier-sidebar').locator('nav button');
    expect(await sidebar.count()).toBe(1 + others.length);
    expect(await s.page.getByText('(copy)').count()).toBe(0);
    expect(warnings().join('\n')).toContain(`Products of "${first.name}"`);
    expect(warnings().join('\n')).toContain('Categories');
    // The screen works on: a card adds its product to the order.
    await cards.first().click();
    await expect.poll(() => s.page.getByTestId('cart-line').count()).toBeGreaterThan(0);
  });

  it('a table, a waiter and a client named twice: each list shows each once', async () => {
    const answer = await served<{
      status: boolean;
      seating_tables: Entry[];
      waiters: Entry[];
      clients: Entry[];
    }>('data');
    const body = {
      ...answer,
      seating_tables: twice(answer.seating_tables),
      waiters: twice(answer.waiters),
      clients: twice(answer.clients),
    };
    await control(service, 'fail-next', { status: 200, body, path: '/data' });
    await openPos(s, site, tokens.cashier1);
    await expect.poll(() => warnings().join('\n')).toContain('Clients');
    expect(warnings().join('\n')).toContain('Tables');
    expect(warnings().join('\n')).toContain('Waiters');

    await s.native.press('F10');
    await s.page.getByTestId('table-list').waitFor();
    expect(await s.page.getByTestId('table-tile').count()).toBe(answer.seating_tables.length);
    await s.native.press('Escape');
    await s.native.press('F8');
    await s.page.getByTestId('customer-list').waitFor();
    expect(await s.page.getByTestId('customer-entry').count()).toBe(answer.clients.length);
    expect(await s.page.getByText('(copy)').count()).toBe(0);
    await s.native.press('Escape');
    // F7 goes round the waiters, each once.
    const names: string[] = [];
    for (let i = 0; i < answer.waiters.length; i++) {
      await s.native.press('F7');
      await expect
        .poll(() => s.page.getByTestId('waiter-button').textContent())
        .not.toBe(names.at(-1) ?? '');
      names.push((await s.page.getByTestId('waiter-button').textContent()) ?? '');
    }
    expect(names.some((n) => n.includes('(copy)'))).toBe(false);
    expect(new Set(names).size).toBe(answer.waiters.length);
  });
});

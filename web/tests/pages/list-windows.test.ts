import type { Locator } from 'playwright-core';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { pageSession, patientPolls, service, site } from './support/page-session';
import { control } from './support/reference-service';
import { addCategory, serviceCall } from './support/service-calls';
import { DEMO, columnOf, sessionSeed } from './support/pages';
import { openScreen } from './admin-support';
import { openPos } from './pos-support';

// Lists far longer than the screens ever drew at once: 100,000 products in one category and
// 100,000 clients, the clients' addresses of uneven length (their rows one to several lines
// high). A jump to either end of the scroll shows that end's rows, the scroll space stays as it
// is, and the product table's columns keep their widths; the order screen's client drawer draws
// only the clients in view. The rows come from the service's control call that adds rows.

const LONG = 100_000;
const AT_MOST_DRAWN = 150;
const LONG_NAME =
  'Ghee Roast Paper Dosa with Coconut Chutney, Tomato Chutney, Sambar and a Side of Podi';
// Addresses of one to several lines in the admin's table.
const ADDRESSES = [
  '4 Car Street',
  '17, 2nd Cross, Gandhi Nagar Extension, Near the Old Water Tank, Behind the Bus Depot',
  '9 Bazaar Road',
  'Plot 233, Sri Venkateswara Residency, Phase III, Ramanathapuram Main Road, Opposite the ' +
    'Government Higher Secondary School, Next to the Petrol Bunk',
  '2A Lake View',
];

const s = pageSession({ reset: 'block', signIn: ['admin', 'cashier1'] });
const { tokens } = s;
let longCategory: number;

const call = (method: string, path: string, body?: unknown) =>
  serviceCall(service, tokens.admin, method, path, body);

const addRows = (list: 'clients' | 'products', rows: object[], repeat = 1) =>
  control(service, 'rows', { restaurant: DEMO, list, rows, repeat });

beforeAll(async () => {
  longCategory = await addCategory(service, tokens.admin, { name: 'Long list' });
  const product = (name: string) => ({
    name,
    category_id: longCategory,
    original_price: 100,
    current_price: 90,
    is_available: 1,
  });
  // Half-way down, one product whose name takes the table's room.
  await addRows('products', [product('Item {n}')], LONG / 2);
  await addRows('products', [product(LONG_NAME)]);
  await addRows('products', [product('Far item {n}')], LONG / 2 - 1);
  await addRows(
    'clients',
    ADDRESSES.map((address) => ({
      name: 'Guest {n}',
      phone: '70000{n}',
      email: 'guest{n}@example.com',
      address,
      district: 'Madurai',
      state: 'Tamil Nadu',
      loyalty_points: 0,
      created_at: '2026-01-05 10:00:00',
    })),
    LONG / ADDRESSES.length,
  );
}, 120_000);

const admin = () => sessionSeed('admin', 'admin', tokens.admin);

/**
 * Scrolls the column of `rows` to `share` of its scroll (0 the top, 1 the end) and gives, once a
 * frame has been drawn, its scroll height and the drawn rows that lie in its visible part: their
 * texts, their places, and how much of the visible part below its top edge (`head` pixels of
 * column heads excluded) they leave empty above and below them.
 */
async function jump(rows: Locator, share: number, head = 0) {
  return rows.first().evaluate(
    async (node, [to, find, headHeight]) => {
      const column = (new Function(`return ${find}`)() as typeof columnOf)(node);
      column.scrollTop = to * (column.scrollHeight - column.clientHeight);
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
      const view = column.getBoundingClientRect();
      const top = Math.max(view.top, 0) + headHeight;
      const bottom = Math.min(view.bottom, innerHeight);
      const shown = [...column.querySelectorAll<HTMLElement>('[data-index]')]
        .map((el) => ({ el, box: el.getBoundingClientRect() }))
        .filter(({ box }) => box.bottom > top && box.top < bottom);
      return {
        scrollHeight: column.scrollHeight,
        texts: shown.map(({ el }) => el.textContent ?? ''),
        indexes: shown.map(({ el }) => Number(el.dataset.index)),
        emptyAbove: shown.length ? Math.max(0, shown[0].box.top - top) : bottom - top,
        emptyBelow: shown.length ? Math.max(0, bottom - shown.at(-1)!.box.bottom) : bottom - top,
        drawn: column.querySelectorAll('[data-index]').length,
      };
    },
    [share, columnOf.toString(), head] as const,
  );
}

const consecutive = (xs: number[]) => xs.every((x, i) => i === 0 || x === xs[i - 1] + 1);

describe('A jump to either end of 100,000 rows', () => {
  it.each([
    // Rows of one height; the sample menu first, then the long category.
    {
      name: 'the admin product table',
      path: 'admin/products',
      heading: `Products (${18 + LONG})`,
      row: 'product-row',
      first: 'Idli',
      last: `Far item ${LONG / 2 - 1}`,
      // Below the table's last row: the card's edge and the page's padding.
      tail: 40,
    },
    // Rows of one to several lines.
    {
      name: 'the admin clients, of uneven height',
      path: 'admin/clients',
      heading: 'Client Management',
      row: 'client-row',
      first: 'Arun Kumar',
      last: `Guest ${LONG}`,
      tail: 40,
    },
  ])('in $name shows the last rows, then the first', async (c) => {
    await openScreen(s, site, c.path, admin());
    await s.page.getByRole('heading', { name: c.heading }).waitFor();
    const rows = s.page.getByTestId(c.row);
    await rows.first().waitFor({ timeout: 30_000 });
    const head = (await s.page.locator('thead').boundingBox())!.height;

    const atTop = await jump(rows, 0);
    const atEnd = await jump(rows, 1, head);
    expect(atEnd.texts.at(-1)).toContain(c.last);
    expect(atEnd.indexes.at(-1)).toBe((await countOf(c.path)) - 1);
    expect(consecutive(atEnd.indexes)).toBe(true);
    // No empty space in view: rows from the column's top to the end of the table.
    expect(atEnd.emptyAbove).toBe(0);
    expect(atEnd.emptyBelow).toBeLessThanOrEqual(c.tail);
    expect(atEnd.drawn).toBeLessThan(AT_MOST_DRAWN);

    const middle = await jump(rows, 0.5, head);
    expect(middle.texts.length).toBeGreaterThan(5);
    expect(consecutive(middle.indexes)).toBe(true);
    expect([middle.emptyAbove, middle.emptyBelow]).toEqual([0, 0]);
    const near = (await countOf(c.path)) / 2;
    expect(Math.abs(middle.indexes[0] - near)).toBeLessThan(near * 0.05);

    const back = await jump(rows, 0);
    expect(back.texts[0]).toContain(c.first);
    expect(back.indexes[0]).toBe(0);
    expect(back.emptyBelow).toBe(0);
    // The scroll space is the same wherever the rows drawn come from (but for the rounding of
    // fractions of a pixel).
    const heights = [atTop, atEnd, middle, back].map((j) => j.scrollHeight);
    expect(Math.max(...heights) - Math.min(...heights)).toBeLessThanOrEqual(2);
    // Under the limit that every browser lays out.
    expect(atTop.scrollHeight).toBeLessThan(17_000_000);
  });
});

/** How many rows the screen at `path` lists. */
async function countOf(path: string) {
  if (path === 'admin/products')
    return ((await call('GET', 'products/list')).products as unknown[]).length;
  return ((await call('GET', 'clients')).clients as unknown[]).length;
}

describe('The admin product table at 100,000 rows', () => {
  it('keeps its columns as wide as they were while it is scrolled', async () => {
    await openScreen(s, site, 'admin/products', admin());
    const rows = s.page.getByTestId('product-row');
    await rows.first().waitFor({ timeout: 30_000 });
    const widths = () =>
      s.page
        .locator('thead th')
        .evaluateAll((ths) => ths.map((th) => Math.round(th.getBoundingClientRect().width)));
    const atTop = await widths();
    // Half-way down, where the long name is drawn (after the 18 products of the sample menu),
    // then at the end.
    const middle = await jump(rows, (18 + LONG / 2) / (18 + LONG));
    expect(middle.texts.join('\n')).toContain(LONG_NAME);
    expect(await widths()).toEqual(atTop);
    await jump(rows, 1);
    expect(await widths()).toEqual(atTop);
  });
});

describe('The order screen with 100,000 clients', () => {
  beforeEach(() => patientPolls());

  it('opens its client drawer drawing only the clients in view, and finds the last', async () => {
    await openPos(s, site, tokens.cashier1);
    await s.native.press('F8');
    const search = s.page.getByPlaceholder('Search name or phone...');
    await search.waitFor();
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    const entries = s.page.getByTestId('customer-entry');
    await entries.first().waitFor();
    expect(await s.page.getByTestId('customer-list').locator('li').first().textContent()).toContain(
      'Walk in',
    );
    expect(await entries.count()).toBeLessThan(AT_MOST_DRAWN);
    expect(await entries.first().textContent()).toContain('Arun Kumar');

    // The end of the list's scroll shows its last client, still a window of the list.
    const atEnd = await jump(entries, 1);
    expect(atEnd.texts.at(-1)).toContain(`Guest ${LONG}`);
    expect(atEnd.texts.at(-1)).toContain(`70000${LONG}`);
    expect(atEnd.emptyBelow).toBeLessThan(20);
    expect(await entries.count()).toBeLessThan(AT_MOST_DRAWN);

    // A search runs over every client, and a found one is chosen.
    await search.fill(`Guest ${LONG - 1}`);
    await expect
      .poll(() => entries.allTextContents())
      .toEqual([expect.stringContaining(`Guest ${LONG - 1}`)]);
    await entries.first().click();
    expect(await s.page.getByTestId('customer-button').textContent()).toContain(
      `Guest ${LONG - 1}`,
    );
  });
});

import type { Locator, Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { columnOf, sessionSeed } from './support/pages';
import { addCategory, serviceCall } from './support/service-calls';
import { openScreen, watchRequests, type SentRequest } from './admin-support';

// The long lists of the products and clients screens: a menu with a category of 2,000 products
// and 2,000 clients more than the sample's, added through the service's own calls. Only the rows
// in view and a margin around them are in the page; the rest is space of their height.

const LONG = 2000;
// Far more rows than two screens hold, far fewer than the list.
const AT_MOST_DRAWN = 150;
const LONG_NAME =
  'Ghee Roast Paper Dosa with Coconut Chutney, Tomato Chutney, Sambar and a Side of Podi';

const s = pageSession({ reset: 'block', signIn: ['admin', 'cashier1'] });
const { tokens } = s;
let longCategory: number;

const call = (method: string, path: string, body?: unknown) =>
  serviceCall(service, tokens.admin, method, path, body);

/** `count` calls made from `body(i)`, a hundred at a time. */
async function inBulk(count: number, send: (i: number) => Promise<unknown>) {
  for (let i = 0; i < count; i += 100) {
    await Promise.all(Array.from({ length: Math.min(100, count - i) }, (_, k) => send(i + k)));
  }
}

/** The category's products in the service's order. */
const served = async (categoryId: number) =>
  (
    (await call('GET', 'products/list')).products as {
      id: number;
      name: string;
      category_id: number;
    }[]
  ).filter((p) => p.category_id === categoryId);
const serviceIds = async (categoryId: number) => (await served(categoryId)).map((p) => p.id);

beforeAll(async () => {
  longCategory = await addCategory(service, tokens.admin, { name: 'Long list' });
  // A name that takes the table's room, in the first category (near the top of the table).
  await call('POST', 'products/add', {
    name: LONG_NAME,
    name_unicode: 'நெய் ரோஸ்ட் பேப்பர் தோசை தேங்காய் சட்னி தக்காளி சட்னி சாம்பார் பொடி',
    category_id: 1,
    original_price: 1250.5,
    current_price: 1199.75,
  });
  await inBulk(LONG, (i) =>
    call('POST', 'products/add', {
      name: `Item ${i + 1}`,
      category_id: longCategory,
      original_price: 100,
      current_price: 90 + (i % 10),
    }),
  );
  await inBulk(LONG, (i) =>
    call('POST', 'clients', { name: `Guest ${i + 1}`, phone: String(7_000_000_000 + i) }),
  );
}, 120_000);

const admin = () => sessionSeed('admin', 'admin', tokens.admin);
const cashier = () => sessionSeed('cashier', 'cashier1', tokens.cashier1);
const firstCell = (row: Locator) => row.locator('td').first();

/** Scrolls the column that holds `el` by `to` pixels, or to its end. */
function scrollColumn(el: Locator, to: number | 'end') {
  return el.evaluate(
    (node, [where, find]) => {
      const column = (new Function(`return ${find}`)() as typeof columnOf)(node);
      column.scrollTop = where === 'end' ? column.scrollHeight : column.scrollTop + where;
      return { scrollHeight: column.scrollHeight, clientHeight: column.clientHeight };
    },
    [to, columnOf.toString()] as const,
  );
}

/** Scrolls the column until the row `name` ("… {n}") of the list `rows` is drawn and in view. */
async function scrollToRow(page: Page, rows: Locator, name: string) {
  const wanted = rows.filter({ has: page.getByText(name, { exact: true }) }).first();
  for (let i = 0; i < 100 && (await wanted.count()) === 0; i++) {
    // From the drawn rows' places in the whole list and their height: a jump towards the row.
    await rows.evaluateAll(
      (all, [target, find]) => {
        const index = (el: Element) => Number(el.getAttribute('data-index'));
        const a = all[0] as HTMLElement;
        const b = all[all.length - 1] as HTMLElement;
        const stride = (b.offsetTop - a.offsetTop) / Math.max(1, index(b) - index(a));
        const n = Number(/\d+$/.exec(target)![0]);
        const column = (new Function(`return ${find}`)() as typeof columnOf)(a);
        column.scrollTop += (n - (index(a) + all.length / 2)) * stride * 0.9;
      },
      [name, columnOf.toString()] as const,
    );
    await page.waitForTimeout(50);
  }
  await wanted.scrollIntoViewIfNeeded();
  return wanted;
}

/** Drags with the mouse, in small steps, from one element to just below the middle of another. */
async function dragBelow(page: Page, from: Locator, to: Locator) {
  const a = (await from.boundingBox())!;
  const b = (await to.boundingBox())!;
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2 + 5, a.y + a.height / 2 + 5, { steps: 5 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height - 4, { steps: 20 });
  await page.waitForTimeout(350);
  await page.mouse.up();
  await page.waitForTimeout(500);
}

const reorders = (sent: SentRequest[]) =>
  sent.filter((r) => r.method === 'PUT' && (r.body as { action?: string }).action === 'reorder');
const sentIds = (r: SentRequest) => (r.body as { items: { id: number }[] }).items.map((x) => x.id);

describe('Products with a long menu', () => {
  const rows = () => s.page.getByTestId('product-row');

  async function openProducts() {
    await openScreen(s, site, 'admin/products', admin());
    await s.page.getByRole('heading', { name: `Products (${18 + 1 + LONG})` }).waitFor();
    await rows().first().waitFor();
  }

  it('draws a window of the table, the last row at the end of the scroll, and edits a far row', async () => {
    await openProducts();
    expect(await rows().count()).toBeLessThan(AT_MOST_DRAWN);
    expect(await firstCell(rows().first()).textContent()).toBe('Idli');

    // The space of the rows not drawn: the scroll bar is that of the whole table.
    const { scrollHeight } = await scrollColumn(rows().first(), 0);
    expect(scrollHeight).toBeGreaterThan((18 + LONG) * 30);

    await scrollColumn(rows().first(), 'end');
    await expect.poll(() => firstCell(rows().last()).textContent()).toBe(`Item ${LONG}`);
    expect(await rows().count()).toBeLessThan(AT_MOST_DRAWN);
    const last = (await rows().last().boundingBox())!;
    expect(last.y + last.height).toBeLessThanOrEqual(800);
    expect(last.y).toBeGreaterThan(0);

    // A row half-way down, reached by scrolling, opens its own product.
    const row = await scrollToRow(s.page, rows(), 'Item 1000');
    await row.getByRole('button', { name: 'Edit' }).click();
    expect(await s.page.getByRole('dialog').getByLabel('Name', { exact: true }).inputValue()).toBe(
      'Item 1000',
    );
  });

  it('takes the keyboard from row to row past the drawn ones', async () => {
    await openProducts();
    const edits = s.page.getByTestId('product-row').getByRole('button', { name: 'Edit' });
    await edits.first().focus();
    for (let i = 0; i < 80; i++) await s.page.keyboard.press('Tab');
    const focused = await s.page.evaluate(() =>
      document.activeElement?.closest('tr')?.querySelector('td')?.textContent?.trim(),
    );
    // The 18 sample products and the long name, then the long list from its first.
    expect(focused).toBe('Item 62');
    expect(await rows().count()).toBeLessThan(AT_MOST_DRAWN);
  });

  it('keeps "₹" on the line of its amount', async () => {
    await s.page.setViewportSize({ width: 1024, height: 800 });
    await openProducts();
    const long = rows().filter({ hasText: LONG_NAME });
    await long.waitFor();
    // Each price cell: the top of "₹" and of the amount's last digit.
    const tops = await rows().evaluateAll((trs) =>
      trs.flatMap((tr) =>
        [...tr.querySelectorAll('td')]
          .filter((td) => td.textContent?.trim().startsWith('₹'))
          .map((td) => {
            const text = [...td.childNodes].find((n) => n.nodeType === Node.TEXT_NODE)!;
            const at = (from: number, to: number) => {
              const range = document.createRange();
              range.setStart(text, from);
              range.setEnd(text, to);
              return range.getClientRects();
            };
            const length = text.textContent!.length;
            return {
              text: td.textContent,
              lines: at(0, length).length,
              same: at(0, 1)[0].top === at(length - 1, length)[0].top,
            };
          }),
      ),
    );
    expect(tops.length).toBeGreaterThan(10);
    expect(tops.filter((t) => t.lines !== 1 || !t.same)).toEqual([]);
    // The rearrange view's prices too.
    await s.page.getByRole('button', { name: 'Rearrange' }).click();
    const item = s.page.getByTestId('product-item').filter({ hasText: LONG_NAME });
    const price = item.locator('span', { hasText: '₹' });
    expect(await price.evaluate((el) => el.getClientRects().length)).toBe(1);
  });

  describe('rearranged', () => {
    const zone = () =>
      s.page.locator(`[data-testid="product-zone"][data-category="${longCategory}"]`);
    const items = () => zone().getByTestId('product-item');

    async function openRearrange() {
      await openProducts();
      await s.page.getByRole('button', { name: 'Rearrange' }).click();
      await items().first().waitFor();
    }

    it('draws a window of a long category and saves a drop far down as the whole category', async () => {
      const sent = watchRequests(s.page, service);
      const before = await served(longCategory);
      await openRearrange();
      expect(await s.page.getByTestId('product-group').last().textContent()).toContain(
        `${LONG} items`,
      );
      expect(await items().count()).toBeLessThan(AT_MOST_DRAWN);

      const from = await scrollToRow(s.page, items(), 'Item 1500');
      const to = items().filter({ has: s.page.getByText('Item 1501', { exact: true }) });
      await dragBelow(s.page, from, to);
      await expect.poll(() => reorders(sent).length, { timeout: 10_000 }).toBe(1);

      const expected = before.map((p) => p.id);
      const a = before.findIndex((p) => p.name === 'Item 1500');
      expect(before[a + 1].name).toBe('Item 1501');
      [expected[a], expected[a + 1]] = [expected[a + 1], expected[a]];
      expect(sentIds(reorders(sent)[0])).toEqual(expected);
      await expect
        .poll(() => s.console.includes(`log: Category ${longCategory} reordered.`))
        .toBe(true);
      expect(await serviceIds(longCategory)).toEqual(expected);
      expect(await items().count()).toBeLessThan(AT_MOST_DRAWN);
    });

    it('moves a far row by the keyboard and saves the whole category', async () => {
      const sent = watchRequests(s.page, service);
      const before = await served(longCategory);
      await openRearrange();
      const row = await scrollToRow(s.page, items(), 'Item 1700');
      await row.focus();
      await s.page.keyboard.press('Space');
      await s.page.keyboard.press('ArrowDown');
      await s.page.keyboard.press('Space');
      await expect.poll(() => reorders(sent).length, { timeout: 10_000 }).toBeGreaterThan(0);
      const expected = before.map((p) => p.id);
      const a = before.findIndex((p) => p.name === 'Item 1700');
      [expected[a], expected[a + 1]] = [expected[a + 1], expected[a]];
      expect(sentIds(reorders(sent).at(-1)!)).toEqual(expected);
      await expect.poll(() => serviceIds(longCategory)).toEqual(expected);
    });

    it('drags a row past the drawn ones as the column scrolls along', async () => {
      const sent = watchRequests(s.page, service);
      const before = await serviceIds(longCategory);
      await openRearrange();
      // The group's first row, held at the column's bottom edge while the column scrolls.
      const first = items().first();
      await first.scrollIntoViewIfNeeded();
      const drawnAtFirst = await items().count();
      const box = (await first.boundingBox())!;
      await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await s.page.mouse.down();
      await s.page.mouse.move(box.x + box.width / 2 + 5, box.y + box.height / 2 + 5, {
        steps: 5,
      });
      await s.page.mouse.move(box.x + box.width / 2, 795, { steps: 20 });
      // Held there until the column has scrolled past the rows drawn when the drag began (on a
      // busy machine the zone scrolls fewer pixels a second).
      await expect
        .poll(
          () =>
            items().evaluateAll((els) =>
              Math.min(
                ...els
                  .filter((el) => el.getBoundingClientRect().top > 0)
                  .map((el) => Number((el as HTMLElement).dataset.index)),
              ),
            ),
          { timeout: 30_000 },
        )
        .toBeGreaterThan(drawnAtFirst + 5);
      await s.page.mouse.move(box.x + box.width / 2, 600, { steps: 10 });
      await s.page.waitForTimeout(400);
      await s.page.mouse.up();
      await expect.poll(() => reorders(sent).length, { timeout: 10_000 }).toBe(1);

      const saved = sentIds(reorders(sent)[0]);
      const moved = saved.indexOf(before[0]);
      // Past the rows drawn when the drag began, every other row in its order.
      expect(moved).toBeGreaterThan(drawnAtFirst);
      expect(saved.filter((id) => id !== before[0])).toEqual(before.slice(1));
      expect(await serviceIds(longCategory)).toEqual(saved);
    });
  });
});

describe.each([
  ['cashier', 'cashier/clients', `Total: ${5 + LONG}`],
  ['admin', 'admin/clients', `Total Clients: ${5 + LONG}`],
] as const)('Clients of the %s with a long list', (role, path, count) => {
  it('draws a window of the list and the last client at the end of the scroll', async () => {
    await openScreen(s, site, path, role === 'admin' ? admin() : cashier());
    await expect.poll(() => s.page.getByTestId('client-count').textContent()).toBe(count);
    const rows = s.page.getByTestId('client-row');
    expect(await rows.count()).toBeLessThan(AT_MOST_DRAWN);
    expect(await rows.first().textContent()).toContain('Arun Kumar');

    await scrollColumn(rows.first(), 'end');
    await expect.poll(() => rows.last().textContent()).toContain(`Guest ${LONG}`);
    expect(await rows.last().textContent()).toContain(String(7_000_000_000 + LONG - 1));
    expect(await rows.count()).toBeLessThan(AT_MOST_DRAWN);
    const last = (await rows.last().boundingBox())!;
    expect(last.y + last.height).toBeLessThanOrEqual(800);

    const middle = await scrollToRow(s.page, rows, 'Guest 1234');
    expect(await middle.textContent()).toContain(String(7_000_000_000 + 1233));
  });
});

import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO } from './support/pages';
import { control } from './support/reference-service';
import { insertOrders, itemOf, openSignedIn } from './support/report-orders';

const DAY = '2031-04-05';
const MONTH = '2031-04';

const s = pageSession({ reset: 'block', signIn: ['admin', 'cashier1'] });
const { tokens } = s;

beforeAll(async () => {
  // The service lists the orders newest first, and that is the order in which products are met.
  await insertOrders(service, [
    {
      created_at: `${DAY} 09:00:00`,
      items: [itemOf(1, 'Idli', 1, '50.00'), itemOf(2, 'Vada', 2, '60.00')],
    },
    {
      created_at: `${DAY} 09:30:00`,
      order_status: 'cancelled',
      items: [itemOf(1, 'Idli', 10, '500.00'), itemOf(7, 'Pongal', 20, '900.00')],
    },
    {
      created_at: `${DAY} 10:00:00`,
      items: [itemOf(1, 'Idli', 2, '100.00', 'இட்லி'), itemOf(12, 'Filter Coffee', 3, '90.00')],
    },
    {
      created_at: `${DAY} 11:00:00`,
      items: [
        itemOf(1, 'Idli', 3, '150.00'),
        itemOf(null, 'Special', 1, '25.00'),
        itemOf(2, 'Vada', 1, '30.00', 'வடை'),
      ],
    },
    // Later in the month: an item without a product id and a first item without a name.
    {
      created_at: `${MONTH}-20 13:00:00`,
      items: [itemOf(null, 'Ghost', 5, '500.00'), itemOf(3, '', 1, '80.00')],
    },
  ]);
});

const tableRows = (page: Page) =>
  page
    .getByTestId('sales-row')
    .evaluateAll((trs) =>
      trs.map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent?.trim())),
    );
const footer = (page: Page) => page.getByTestId('sales-footer').innerText();
const cards = async (page: Page) => [
  (await page.getByTestId('card-items').innerText()).replace(/\s+/g, ' '),
  (await page.getByTestId('card-revenue').innerText()).replace(/\s+/g, ' '),
];

const adminDaily = `/dash/${DEMO}/admin/daily_products_sales`;
const adminMonthly = `/dash/${DEMO}/admin/monthly_products_sales`;
const cashierDaily = `/dash/${DEMO}/cashier/daily_products_sales`;

describe('admin daily product sales', () => {
  it('adds up the chosen day by product, largest quantity first', async () => {
    const { page } = s;
    await openSignedIn(page, site, adminDaily, 'admin', tokens.admin);
    await expect.poll(() => page.getByText('No items sold on this date.').count()).toBe(1);
    expect(await cards(page)).toEqual(['Total Items Sold 0', 'Total Item Revenue ₹0.00']);

    await page.getByLabel('Date:').fill(DAY);
    await expect.poll(() => page.getByTestId('sales-row').count()).toBe(4);
    expect(await page.getByRole('heading', { name: 'Product Wise Sales Report' }).count()).toBe(1);
    expect(await page.getByText(`Sales breakdown by item quantity for ${DAY}`).count()).toBe(1);
    expect(await tableRows(page)).toEqual([
      ['1', '-', 'Idli', '6', '300.00'],
      ['2', 'வடை', 'Vada', '3', '90.00'],
      ['3', '-', 'Filter Coffee', '3', '90.00'],
      ['4', '-', 'Special', '1', '25.00'],
    ]);
    expect(await footer(page)).toMatch(/^Totals:\s+13\s+₹505\.00$/);
    expect(await cards(page)).toEqual(['Total Items Sold 13', 'Total Item Revenue ₹505.00']);
    expect(
      await page
        .locator('thead th')
        .evaluateAll((ths) => ths.map((th) => (th as HTMLElement).innerText)),
    ).toEqual(['#', 'PRODUCT NAME (TAMIL)', 'PRODUCT NAME (ENGLISH)', 'QUANTITY', 'TOTAL (₹)']);
  });

  it.each([
    [{ status: 500, body: { status: false, message: 'db down' } }, 'Failed to fetch sales data.'],
    [{ status: 200, body: { status: false } }, 'No data found.'],
    [{ status: 200, body: { status: false, message: 'Closed' } }, 'Closed'],
  ])('a failed load (%j) shows "%s" and empties the table', async (failure, text) => {
    await control(service, 'fail-next', { ...failure, path: `orders/${DAY}` });
    const { page } = s;
    await openSignedIn(page, site, adminDaily, 'admin', tokens.admin);
    await expect.poll(() => page.getByText('No items sold on this date.').count()).toBe(1);
    await page.getByLabel('Date:').fill(DAY);
    await expect.poll(() => page.getByTestId('sales-error').textContent()).toContain(text);
    expect((await page.getByTestId('sales-error').innerText()).trim()).toBe(text);
    expect(await page.getByTestId('sales-row').count()).toBe(0);
    expect(await cards(page)).toEqual(['Total Items Sold 0', 'Total Item Revenue ₹0.00']);
    // Refresh loads again and clears the error.
    await page.getByRole('button', { name: 'Refresh' }).click();
    await expect.poll(() => page.getByTestId('sales-row').count()).toBe(4);
    expect(await page.getByTestId('sales-error').count()).toBe(0);
  });
});

describe('admin monthly product sales', () => {
  it('skips items without a product id and names nameless products "Unknown Item"', async () => {
    const { page } = s;
    await openSignedIn(page, site, adminMonthly, 'admin', tokens.admin);
    await page.getByLabel('Month:').fill(MONTH);
    await expect.poll(() => page.getByTestId('sales-row').count()).toBe(4);
    expect(await page.getByText(`Sales breakdown by item for ${MONTH}`).count()).toBe(1);
    expect(await tableRows(page)).toEqual([
      ['1', '-', 'Idli', '6', '300.00'],
      ['2', 'வடை', 'Vada', '3', '90.00'],
      ['3', '-', 'Filter Coffee', '3', '90.00'],
      ['4', '-', 'Unknown Item', '1', '80.00'],
    ]);
    expect(await footer(page)).toMatch(/^Monthly Totals:\s+13\s+₹560\.00$/);
  });

  it('an empty month and a failed one', async () => {
    const { page } = s;
    await openSignedIn(page, site, adminMonthly, 'admin', tokens.admin);
    await page.getByLabel('Month:').fill('2031-11');
    await expect.poll(() => page.getByText('No items sold in 2031-11.').count()).toBe(1);

    await control(service, 'fail-next', {
      status: 500,
      body: { status: false, message: 'Report store offline' },
      path: 'orders/monthly_report/2031-12',
    });
    await page.getByLabel('Month:').fill('2031-12');
    await expect
      .poll(() => page.getByTestId('sales-error').textContent())
      .toContain('Report store offline');

    // A failed answer is read as JSON here: one that is not fails with the reading error.
    await control(service, 'fail-next', {
      status: 502,
      body: 'Bad gateway',
      path: 'orders/monthly_report/2031-10',
    });
    await page.getByLabel('Month:').fill('2031-10');
    await expect.poll(() => page.getByTestId('sales-error').textContent()).toMatch(/JSON/);

    await control(service, 'fail-next', { status: 200, body: { status: false }, path: MONTH });
    await page.getByLabel('Month:').fill(MONTH);
    await expect
      .poll(() => page.getByTestId('sales-error').textContent())
      .toContain('No data found for this month.');
    expect(await page.getByTestId('sales-row').count()).toBe(0);
  });

  it('starts on the month of the UTC date', async () => {
    const { page } = s;
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Emulation.setTimezoneOverride', { timezoneId: 'Asia/Kolkata' });
    // 01:00 on 1 April in India is still 31 March in UTC.
    await page.clock.setFixedTime(new Date('2026-03-31T19:30:00Z'));
    await openSignedIn(page, site, adminMonthly, 'admin', tokens.admin);
    await expect.poll(() => page.getByLabel('Month:').inputValue()).toBe('2026-03');
    expect(await page.getByText('Sales breakdown by item for 2026-03').count()).toBe(1);
  });
});

describe('cashier product sales', () => {
  it('shows the day with rupee cells, and the empty state', async () => {
    const { page } = s;
    await openSignedIn(page, site, cashierDaily, 'cashier', tokens.cashier1);
    await page.getByLabel('Select Date').fill('2031-04-06');
    await expect.poll(() => page.getByTestId('no-rows').count()).toBe(1);
    expect(await page.getByTestId('no-rows').innerText()).toMatch(
      /No Transactions Found\s+No items sold on 2031-04-06\./,
    );

    await page.getByLabel('Select Date').fill(DAY);
    await expect.poll(() => page.getByTestId('sales-row').count()).toBe(4);
    expect(await page.getByRole('heading', { name: 'Sales Breakdown' }).count()).toBe(1);
    expect((await tableRows(page))[0]).toEqual(['1', '-', 'Idli', '6', '₹300.00']);
    expect(await footer(page)).toMatch(/^TOTALS\s+13\s+₹505\.00$/);
    expect(await page.getByText(`Sales breakdown by item for ${DAY}`).count()).toBe(1);
  });

  it('shows a failure in a box that a click dismisses', async () => {
    await control(service, 'fail-next', { status: 502, path: `orders/${DAY}` });
    const { page } = s;
    await openSignedIn(page, site, cashierDaily, 'cashier', tokens.cashier1);
    await page.getByLabel('Select Date').fill(DAY);
    const box = page.getByTestId('sales-error');
    await expect.poll(() => box.count()).toBe(1);
    expect(await box.innerText()).toMatch(
      /^Error: Failed to fetch sales data\.\s+Click to dismiss$/,
    );
    await box.click();
    await expect.poll(() => box.count()).toBe(0);
  });

  it('opens the column on a narrow screen behind a dark layer', async () => {
    const { page } = s;
    await page.setViewportSize({ width: 600, height: 800 });
    await openSignedIn(page, site, cashierDaily, 'cashier', tokens.cashier1);
    await page.getByRole('button', { name: 'Open sidebar menu' }).click();
    await expect.poll(() => page.getByTestId('overlay').count()).toBe(1);
    expect(await page.getByTestId('cashier-sidebar').getAttribute('class')).toContain(
      'bottom-sheet-sidebar',
    );
    await page.getByTestId('overlay').click({ position: { x: 500, y: 400 } });
    await expect.poll(() => page.getByTestId('overlay').count()).toBe(0);
  });
});

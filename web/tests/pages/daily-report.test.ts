import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { pageSession, service, site } from './support/page-session';
import { DEMO, SETTINGS_FILE } from './support/pages';
import { control } from './support/reference-service';
import { insertOrders, itemOf, openSignedIn, type OrderSeed } from './support/report-orders';

const s = pageSession({ signIn: ['admin', 'cashier1'] });
const { tokens } = s;

// Each test reads a day of its own, so orders of other tests never mix in.
let dayNumber = 0;
function freshDay(): string {
  dayNumber += 1;
  return `2029-0${1 + Math.floor(dayNumber / 28)}-${String(1 + (dayNumber % 28)).padStart(2, '0')}`;
}

const printer = {
  shop_name: '',
  main_printer_ip: '127.0.0.1',
  main_printer_port: '9100',
  default_print_lang: 'en',
};

/** A day with one bill of each kind the cards tell apart; gives the ids in seed order. */
async function seedDay(date: string): Promise<number[]> {
  const at = (hm: string) => `${date} ${hm}:00`;
  const day: OrderSeed[] = [
    {
      created_at: at('18:05'),
      total_amount: '100.00',
      payment_method: 'Cash',
      payment_status: 'PAID',
      customer_name: 'Asha',
      table_name: 'T1',
      items: [itemOf(1, 'Idli', 2, '60.00', 'இட்லி'), itemOf(2, 'Tea', 1, '40.00')],
    },
    { created_at: at('09:30'), total_amount: '50.50', payment_method: 'upi' },
    { created_at: at('10:00'), total_amount: '70.00', payment_method: 'pg' },
    {
      created_at: at('11:00'),
      total_amount: '30.00',
      payment_status: 'pending',
      order_status: 'new',
    },
    { created_at: at('12:00'), total_amount: '999.00', order_status: 'cancelled' },
  ];
  return insertOrders(service, day);
}

type Role = 'admin' | 'cashier';

async function openReport(
  role: Role,
  date: string,
  settings: Record<string, unknown> | null = printer,
): Promise<void> {
  if (settings) s.native.files.set(SETTINGS_FILE, { restaurant_settings: settings });
  await openSignedIn(
    s.page,
    site,
    `/dash/${DEMO}/${role}/dailyreport`,
    role,
    tokens[role === 'admin' ? 'admin' : 'cashier1'],
  );
  await s.page.getByTestId('list-heading').waitFor();
  const field = s.page.locator('input[type="date"]');
  await field.fill(date);
}

const rowIds = (page: Page) =>
  page
    .locator('[data-testid="bill-row"]')
    .evaluateAll((rows) => rows.map((r) => Number(r.getAttribute('data-id'))));
const cardValues = (page: Page) =>
  page.locator('[data-testid="card-value"]').evaluateAll((els) => els.map((e) => e.textContent));
const bannerText = () => s.page.getByTestId('report-error').innerText({ timeout: 2_000 });
const row = (id: number) => s.page.locator(`[data-testid="bill-row"][data-id="${id}"]`);

describe.each<[Role, string, string[]]>([
  ['admin', 'Daily Report Print', ['Total Sales', 'Cash Received', 'UPI/QR Sales']],
  ['cashier', 'Print Report', ['Total Sales', 'Cash', 'UPI / QR']],
])('%s daily report', (role, printLabel, labels) => {
  it('totals the day, lists it highest id first and filters by card', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    await openReport(role, date);
    await expect.poll(() => rowIds(s.page)).toEqual([...ids].sort((a, b) => b - a));
    expect(await cardValues(s.page)).toEqual(['₹250.50', '₹100.00', '₹50.50', '₹70.00', '₹30.00']);
    const cardTexts = await s.page
      .locator('button[data-testid^="card-"]')
      .evaluateAll((cards) => cards.map((c) => c.firstElementChild?.textContent));
    expect(cardTexts.slice(0, 3)).toEqual(labels);

    await s.page.getByTestId('card-cash').click();
    await expect.poll(() => rowIds(s.page)).toEqual([ids[0]]);
    expect(await s.page.getByTestId('list-heading').innerText()).toContain('Filtered: CASH');
    await s.page.getByTestId('card-pending').click();
    await expect.poll(() => rowIds(s.page)).toEqual([ids[3]]);
    await s.page.getByTestId('card-all').click();
    await expect.poll(() => rowIds(s.page)).toHaveLength(5);
    expect(await s.page.getByTestId('list-heading').innerText()).not.toContain('Filtered');

    // The first bill: time, words capitalised, details on View; a cancelled bill offers View only.
    const first = await row(ids[0]).innerText();
    expect(first).toContain(role === 'admin' ? '18:05' : '6:05 PM');
    expect(first).toContain('Completed');
    expect(first).toContain('Dining');
    expect(first).toContain('Asha');
    await row(ids[0]).getByRole('button', { name: 'View' }).click();
    const details = await s.page.getByTestId('bill-details').innerText();
    if (role === 'admin') {
      expect(details).toContain(`Order Details (ID: ${ids[0]})`);
      expect(details.replace(/\s+/g, ' ')).toContain('Table: T1 | Waiter: N/A');
      expect(details).toContain('Idli');
    } else {
      expect(details).toContain('Order Items');
      expect(details).toContain('இட்லி (Idli)');
      expect(details).toContain('₹60.00 each');
    }
    await row(ids[0]).getByRole('button', { name: 'View' }).click();
    expect(await s.page.getByTestId('bill-details').count()).toBe(0);
    expect(await row(ids[4]).getByRole('button').allInnerTexts()).toEqual(['View']);
    expect(await s.page.getByRole('button', { name: printLabel }).isEnabled()).toBe(true);
  });

  it('cancels a bill only after a yes, then reloads the day', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    await openReport(role, date);
    await expect.poll(() => rowIds(s.page)).toHaveLength(5);

    s.native.dialogAnswers.push(false);
    await row(ids[1]).getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => s.native.callsOf('plugin:dialog|confirm').length).toBe(1);
    expect(s.native.callsOf('plugin:dialog|confirm')[0].args).toEqual({
      message: 'Are you sure you want to cancel this order?',
      title: 'Cancel Order',
      kind: 'warning',
      defaultButton: 'cancel',
    });
    expect(await cardValues(s.page)).toContain('₹250.50');

    s.native.dialogAnswers.push(true);
    await row(ids[1]).getByRole('button', { name: 'Cancel' }).click();
    await expect
      .poll(() => cardValues(s.page))
      .toEqual(['₹200.00', '₹100.00', '₹0.00', '₹70.00', '₹30.00']);
    expect(await row(ids[1]).getByRole('button').allInnerTexts()).toEqual(['View']);

    // A cancel the service refuses puts its message in the banner, which a click clears.
    await control(service, 'fail-next', {
      status: 409,
      body: { status: false, message: 'Order is already cancelled' },
      method: 'DELETE',
    });
    s.native.dialogAnswers.push(true);
    await row(ids[3]).getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(bannerText).toContain('Error: Order is already cancelled');
    await s.page.getByTestId('report-error').click();
    expect(await s.page.getByTestId('report-error').count()).toBe(0);
  });

  it('prints the day on the main printer after the question', async () => {
    const date = freshDay();
    await seedDay(date);
    s.native.commands.set('print_daily_report', () => null);
    await openReport(role, date);
    await expect.poll(() => rowIds(s.page)).toHaveLength(5);

    s.native.dialogAnswers.push(false);
    await s.page.getByRole('button', { name: printLabel }).click();
    await expect.poll(() => s.native.callsOf('plugin:dialog|confirm').length).toBe(1);
    expect(s.native.callsOf('plugin:dialog|confirm')[0].args).toEqual({
      message: `Print Daily Sales Report for ${date}?`,
      title: 'Print Report',
      kind: 'info',
    });
    expect(s.native.callsOf('print_daily_report')).toEqual([]);

    s.native.dialogAnswers.push(true);
    await s.page.getByRole('button', { name: printLabel }).click();
    await expect.poll(() => s.native.callsOf('print_daily_report').length).toBe(1);
    expect(s.native.callsOf('print_daily_report')[0].args).toEqual({
      reportData: {
        shop_name: 'TORLAVEN',
        report_date: date,
        cashier_name: role === 'admin' ? 'admin' : 'cashier1',
        total_sales: '250.50',
        total_cash: '100.00',
        total_upi: '50.50',
        total_pg: '70.00',
        total_pending: '30.00',
      },
      ip: '127.0.0.1',
      port: 9100,
    });
    expect(await s.page.getByTestId('report-error').count()).toBe(0);

    s.native.failNext.set('print_daily_report', 'Daily report print failed: Io("refused")');
    s.native.dialogAnswers.push(true);
    await s.page.getByRole('button', { name: printLabel }).click();
    await expect
      .poll(bannerText)
      .toContain('Error: Error printing daily report: Daily report print failed: Io("refused")');
  });

  it('refuses the report without a main printer', async () => {
    const date = freshDay();
    await seedDay(date);
    await openReport(role, date, { main_printer_ip: '', main_printer_port: '' });
    await expect.poll(() => rowIds(s.page)).toHaveLength(5);
    await s.page.getByRole('button', { name: printLabel }).click();
    await expect
      .poll(bannerText)
      .toContain('Critical: Main Printer IP or Port is not configured for report.');
    expect(s.native.callsOf('plugin:dialog|confirm')).toEqual([]);
  });

  it('shows an empty day and a failed load', async () => {
    const date = freshDay();
    await openReport(role, date);
    if (role === 'admin') {
      await expect
        .poll(() => s.page.getByTestId('status-line').innerText())
        .toBe('No Bills Found today');
    } else {
      await s.page.getByText('No Transactions Found').waitFor();
      expect(await s.page.getByText('There are no bills for the selected date.').count()).toBe(1);
      expect(await s.page.getByTestId('date-chip').innerText()).toBe(`Date: ${date}`);
    }
    expect(await s.page.getByRole('button', { name: printLabel }).isDisabled()).toBe(true);
    expect(await cardValues(s.page)).toEqual(['₹0.00', '₹0.00', '₹0.00', '₹0.00', '₹0.00']);

    await control(service, 'fail-next', {
      status: 500,
      body: { status: false },
      method: 'GET',
      path: '/orders/',
    });
    const field = s.page.locator('input[type="date"]');
    await field.fill(freshDay());
    await expect.poll(bannerText).toContain('Error: Failed to load bills.');
    expect(await bannerText()).toContain('Click to dismiss');

    // A failed answer that is not JSON is an exception, with the reading error's message.
    await control(service, 'fail-next', {
      status: 502,
      body: 'Bad gateway',
      method: 'GET',
      path: '/orders/',
    });
    await field.fill(freshDay());
    await expect.poll(bannerText).toMatch(/^Error: Error fetching bills: \S/);
  });
});

describe('cashier bill cards', () => {
  it('shows a card per bill below the wide layout, with View/Hide and the cancelled block', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    await s.page.setViewportSize({ width: 1000, height: 800 });
    await openReport('cashier', date);
    const card = (id: number) => s.page.locator(`[data-testid="bill-card"][data-id="${id}"]`);
    await card(ids[0]).waitFor();
    expect(await s.page.getByTestId('bills-table').isVisible()).toBe(false);
    const text = (await card(ids[0]).innerText()).replace(/\s+/g, ' ');
    expect(text).toContain(`#${ids[0]} 6:05 PM`);
    expect(text).toContain('₹100.00 PAID');
    expect(text).toContain('Dining • Cash');
    await card(ids[0]).getByRole('button', { name: 'View' }).click();
    expect(await card(ids[0]).getByRole('button', { name: 'Hide' }).count()).toBe(1);
    expect(await card(ids[0]).innerText()).toContain('2 x இட்லி (Idli) — ₹60.00');
    await card(ids[1]).getByRole('button', { name: 'View' }).click();
    expect(await card(ids[0]).getByRole('button', { name: 'View' }).count()).toBe(1);
    expect(await card(ids[4]).getByTestId('cancelled-block').innerText()).toBe('Cancelled');
    expect(await card(ids[4]).getByRole('button').allInnerTexts()).toEqual(['View']);

    // Only the form on screen is drawn; widening the window brings the table in its place.
    expect(await s.page.getByTestId('bills-table').count()).toBe(0);
    await s.page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(() => rowIds(s.page)).toEqual([...ids].sort((a, b) => b - a));
    expect(await s.page.getByTestId('bill-card').count()).toBe(0);
  });
});

describe('a long day', () => {
  it('draws the bills a window at a time, as they are tabbed through or scrolled to', async () => {
    const date = freshDay();
    const ids = await insertOrders(
      service,
      Array.from({ length: 130 }, (_, i) => ({
        created_at: `${date} 10:${String(i % 60).padStart(2, '0')}:00`,
      })),
    );
    const descending = [...ids].sort((a, b) => b - a);
    await openReport('admin', date);
    await expect.poll(async () => (await rowIds(s.page)).length).toBeGreaterThan(0);
    const first = await rowIds(s.page);
    expect(first.length).toBeLessThan(130);
    expect(first).toEqual(descending.slice(0, first.length));
    expect(await cardValues(s.page)).toContain('₹13000.00');

    // The keyboard goes on from the last drawn bill to the next one, not out of the list.
    await row(first[first.length - 1])
      .getByRole('button', { name: 'Cancel' })
      .focus();
    await s.page.keyboard.press('Tab');
    expect(
      await s.page.evaluate(() =>
        document.activeElement?.closest('[data-testid="bill-row"]')?.getAttribute('data-id'),
      ),
    ).toBe(String(descending[first.length]));

    await s.page.mouse.move(640, 500);
    await expect
      .poll(async () => {
        await s.page.mouse.wheel(0, 4000);
        return (await rowIds(s.page)).length;
      })
      .toBe(130);
    expect(await rowIds(s.page)).toEqual(descending);
  });
});

describe('reprint', () => {
  it('cashier: asks, then prints an English bill as text on the main printer', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_restaurant_bill', () => null);
    s.native.dialogAnswers.push(true);
    await openReport('cashier', date);
    await row(ids[0]).getByRole('button', { name: 'Reprint' }).click();
    await expect.poll(() => s.native.callsOf('print_restaurant_bill').length).toBe(1);
    expect(s.native.callsOf('ping_printer')[0].args).toEqual({ ip: '127.0.0.1', port: 9100 });
    expect(s.native.callsOf('plugin:dialog|confirm')[0].args).toMatchObject({
      message: 'Do you want to reprint this bill?',
      title: 'Reprint Bill',
    });
    const bill = s.native.callsOf('print_restaurant_bill')[0].args.billData as Record<
      string,
      unknown
    >;
    expect(bill).toMatchObject({
      id: String(ids[0]),
      is_reprint: true,
      target_printer_ip: '127.0.0.1',
      target_printer_port: 9100,
      total_amount: '100.00',
    });
    expect(bill.order_items).toHaveLength(2);
  });

  it('cashier: an unreachable printer ends the reprint in the banner', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    s.native.commands.set('ping_printer', () => false);
    await openReport('cashier', date);
    await row(ids[0]).getByRole('button', { name: 'Reprint' }).click();
    await expect
      .poll(bannerText)
      .toContain('Printer at 127.0.0.1:9100 is unreachable. Please check connection.');
    expect(s.native.callsOf('plugin:dialog|confirm')).toEqual([]);
  });

  it('cashier: a Tamil bill prints as an image of the receipt', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    s.native.commands.set('ping_printer', () => true);
    s.native.commands.set('print_image_bill', () => null);
    s.native.dialogAnswers.push(true);
    await openReport('cashier', date, { ...printer, default_print_lang: 'uni' });
    await row(ids[0]).getByRole('button', { name: 'Reprint' }).click();
    await expect
      .poll(() => s.native.callsOf('print_image_bill').length, { timeout: 20_000 })
      .toBe(1);
    const args = s.native.callsOf('print_image_bill')[0].args;
    expect(args).toMatchObject({ ip: '127.0.0.1', port: 9100, width: 576 });
    expect(String(args.base64Image)).toMatch(/^data:image\/png;base64,/);
    expect(await s.page.getByTestId('image-receipt').innerText()).toContain('இட்லி');
  });

  it('admin: a Tamil bill opens the Print Control Center window with the bill', async () => {
    const date = freshDay();
    const ids = await seedDay(date);
    s.native.dialogAnswers.push(true);
    await openReport('admin', date, { ...printer, default_print_lang: 'tamil' });
    await row(ids[0]).getByRole('button', { name: 'Reprint' }).click();
    await expect.poll(() => s.native.callsOf('plugin:webview|create_webview').length).toBe(1);
    expect(s.native.callsOf('plugin:window|create')[0].args.options).toMatchObject({
      label: 'BillWindow-1',
      title: 'Morvenline Print Control Center',
    });
    const url = String(
      (s.native.callsOf('plugin:webview|create_webview')[0].args.options as { url: string }).url,
    );
    expect(url.startsWith(`/dash/${DEMO}/cashier/bill_print_preview?bill_data=`)).toBe(true);
    const bill = JSON.parse(decodeURIComponent(url.split('bill_data=')[1]));
    expect(bill).toMatchObject({
      id: String(ids[0]),
      is_reprint: true,
      default_print_lang: 'tamil',
    });
    expect(s.native.callsOf('ping_printer')).toEqual([]);
  });
});

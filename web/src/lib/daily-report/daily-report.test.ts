import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OrderRecord } from '$lib/api/records';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { SETTINGS_FILE, SETTINGS_KEY } from '$lib/settings/settings-store';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { admin_bill_time, format_bill_time, local_date } from './bill-time';
import {
  NO_BILLS,
  NO_MAIN_PRINTER,
  daily_report_data,
  default_printer_settings,
  load_printer_settings,
  printer_settings,
  send_daily_report,
} from './report-print';
import { cancel_bill, fetch_bills } from './requests';
import {
  compute_payment_totals,
  payment_status_class,
  visible_bills,
  zero_totals,
  type BillFilter,
} from './totals';

function bill(
  id: number,
  total_amount: OrderRecord['total_amount'],
  payment_method: string,
  payment_status: string,
  order_status = 'completed',
): OrderRecord {
  return {
    id,
    order_number: `ORD-${id}`,
    order_status,
    order_type: 'dining',
    order_source: 'own',
    payment_method,
    payment_status,
    total_amount,
    subtotal: total_amount,
    tax_amount: '0.00',
    discount_amount: '0.00',
    created_at: '2025-12-01 10:00:00',
  };
}

// One bill of every kind the rules tell apart.
const day: OrderRecord[] = [
  bill(9, '100.00', 'Cash', 'PAID'), // capitals: still cash
  bill(10, '50.5', 'upi', 'completed'),
  bill(3, 70, 'pg', 'paid'),
  bill(4, '30.00', 'cash', 'pending'), // pending cash is pending, not cash
  bill(5, '12.25', 'upi', 'new'),
  bill(6, '200.00', 'card', 'paid'), // an unknown method: total only
  bill(7, '40.00', 'cash', 'failed'), // an unknown status: total only
  bill(8, '999.00', 'cash', 'paid', 'cancelled'), // counts nowhere
  bill(11, '5.00', 'cash', 'paid', 'Cancelled'), // not the exact word: an ordinary bill
  bill(12, 'abc', 'cash', 'paid'), // unreadable amount: 0
];

describe('payment totals', () => {
  it('adds each bill to the total and to the card of its settlement', () => {
    expect(compute_payment_totals(day)).toEqual({
      total: '507.75',
      cash: '105.00',
      upi: '50.50',
      pg: '70.00',
      pending: '42.25',
    });
  });

  it('gives zeros with two decimals for a day whose bills are all cancelled', () => {
    const cancelled = [bill(1, '10', 'cash', 'paid', 'cancelled')];
    expect(compute_payment_totals(cancelled)).toEqual({
      total: '0.00',
      cash: '0.00',
      upi: '0.00',
      pg: '0.00',
      pending: '0.00',
    });
    expect(zero_totals()).toEqual({ total: 0, cash: 0, upi: 0, pg: 0, pending: 0 });
  });

  it('treats a missing method or status as no settlement', () => {
    const odd = { ...bill(1, '10', 'cash', 'paid'), payment_method: null, payment_status: null };
    expect(compute_payment_totals([odd as unknown as OrderRecord])).toMatchObject({
      total: '10.00',
      cash: '0.00',
      pending: '0.00',
    });
  });
});

describe('visible bills', () => {
  it.each<[BillFilter, number[]]>([
    ['all', [12, 11, 10, 9, 8, 7, 6, 5, 4, 3]],
    ['cash', [12, 11, 9]],
    ['upi', [10]],
    ['pg', [3]],
    ['pending', [5, 4]],
  ])('%s lists ids %j', (filter, ids) => {
    expect(visible_bills(day, filter).map((b) => b.id)).toEqual(ids);
  });

  it('leaves the loaded list in its own order', () => {
    visible_bills(day, 'all');
    expect(day.map((b) => b.id).slice(0, 2)).toEqual([9, 10]);
  });
});

describe('payment status colour', () => {
  it.each([
    ['PAID', 'green'],
    ['completed', 'green'],
    ['ready', 'green'],
    ['Pending', 'yellow'],
    ['new', 'yellow'],
    ['preparing', 'yellow'],
    ['failed', 'red'],
    ['cancelled', 'red'],
    ['refunded', 'gray'],
    [null, 'gray'],
  ])('%s is %s', (status, colour) => {
    expect(payment_status_class(status)).toContain(`text-${colour}-`);
  });
});

describe('bill times', () => {
  it.each([
    ['2025-12-01 18:05:09', '6:05 PM'],
    ['2025-12-01 00:30:00', '12:30 AM'],
    ['2025-12-01 12:00:00', '12:00 PM'],
    ['2025-12-01 09:07:00', '9:07 AM'],
    ['', '-'],
    [null, '-'],
    ['soon 14:22:00', '14:22'],
    ['soon', '-'],
  ])('cashier: %j -> %s', (stamp, shown) => {
    expect(format_bill_time(stamp)).toBe(shown);
  });

  it.each([
    ['2025-12-01 18:05:09', '18:05'],
    ['2025-12-01', '-'],
    [undefined, '-'],
  ])('admin: %j -> %s', (stamp, shown) => {
    expect(admin_bill_time(stamp)).toBe(shown);
  });

  it('names today in the local calendar', () => {
    expect(local_date(new Date(2025, 0, 5, 23, 59))).toBe('2025-01-05');
  });
});

describe('report record and printer settings', () => {
  const totals = compute_payment_totals(day);

  it('fills the report from the settings, the date, the user and the totals', () => {
    expect(daily_report_data({ shop_name: '' }, '2025-12-01', null, totals)).toEqual({
      shop_name: 'TORLAVEN',
      report_date: '2025-12-01',
      cashier_name: 'N/A',
      total_sales: '507.75',
      total_cash: '105.00',
      total_upi: '50.50',
      total_pg: '70.00',
      total_pending: '42.25',
    });
    expect(daily_report_data({ shop_name: 'Cafe' }, 'd', 'cashier1', totals)).toMatchObject({
      shop_name: 'Cafe',
      cashier_name: 'cashier1',
    });
  });

  it.each([
    ['9100', 9100],
    ['', 9100],
    [null, 9100],
    [9200, 9200],
  ])('a stored main port %j is %j', (stored, port) => {
    const s = printer_settings({
      main_printer_ip: '10.0.0.9',
      main_printer_port: stored as string,
    });
    expect(s.main_printer_port).toBe(port);
    expect(s.parcel_printer_port).toBe(9100);
    expect(s.kitchen_printer_port).toBe(9100);
    expect(s.main_printer_ip).toBe('10.0.0.9');
    expect(s.shop_name).toBe('Morvenline Restaurant');
  });

  it('keeps the starting values when nothing is stored', () => {
    expect(default_printer_settings()).toMatchObject({
      main_printer_ip: '192.168.0.200',
      main_printer_port: 9100,
      parcel_printer_port: null,
      default_print_lang: 'en',
    });
  });
});

describe('with the native side', () => {
  let double: InstalledDouble;
  beforeEach(() => {
    double = installBridgeDouble();
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    double.remove();
    vi.restoreAllMocks();
  });

  it('reads the stored settings without turning automatic saving on', async () => {
    double.native.files.set(SETTINGS_FILE, {
      [SETTINGS_KEY]: { shop_name: '', main_printer_ip: '127.0.0.1', main_printer_port: '9100' },
    });
    const s = await load_printer_settings();
    expect(s).toMatchObject({
      shop_name: '',
      main_printer_ip: '127.0.0.1',
      main_printer_port: 9100,
    });
    expect(double.native.storeOptions.get(SETTINGS_FILE)).toEqual({ autoSave: false });
    expect(double.native.callsOf('plugin:store|set')).toEqual([]);
  });

  it('keeps the starting values when the store cannot be read', async () => {
    double.native.failNext.set('plugin:store|load', 'disk gone');
    expect(await load_printer_settings()).toEqual(default_printer_settings());
  });

  const request = (over: Partial<Parameters<typeof send_daily_report>[0]> = {}) => ({
    billCount: 2,
    settings: printer_settings({
      shop_name: '',
      main_printer_ip: '127.0.0.1',
      main_printer_port: '9100',
    }),
    date: '2025-12-01',
    username: 'cashier1',
    totals: compute_payment_totals(day),
    ...over,
  });

  it('asks, then prints the report on the main printer', async () => {
    double.native.dialogAnswers.push(true);
    double.native.commands.set('print_daily_report', () => null);
    expect(await send_daily_report(request())).toBeNull();
    expect(double.native.callsOf('plugin:dialog|confirm')[0].args).toEqual({
      message: 'Print Daily Sales Report for 2025-12-01?',
      title: 'Print Report',
      kind: 'info',
    });
    expect(double.native.callsOf('print_daily_report')[0].args).toEqual({
      reportData: daily_report_data({ shop_name: '' }, '2025-12-01', 'cashier1', request().totals),
      ip: '127.0.0.1',
      port: 9100,
    });
    expect(console.log).toHaveBeenCalledWith('Daily Report printed successfully!');
  });

  it.each([
    ['no bills', { billCount: 0 }, NO_BILLS],
    [
      'no main printer',
      { settings: { ...request().settings, main_printer_ip: '' } },
      NO_MAIN_PRINTER,
    ],
    ['port 0', { settings: { ...request().settings, main_printer_port: 0 } }, NO_MAIN_PRINTER],
  ])('refuses with %s before asking', async (_name, over, error) => {
    expect(await send_daily_report(request(over))).toBe(error);
    expect(double.native.calls.filter((c) => !c.cmd.startsWith('plugin:store'))).toEqual([]);
  });

  it('prints nothing when the question is declined', async () => {
    double.native.dialogAnswers.push(false);
    expect(await send_daily_report(request())).toBeNull();
    expect(double.native.callsOf('print_daily_report')).toEqual([]);
  });

  it('reports the printer failure text', async () => {
    double.native.dialogAnswers.push(true);
    double.native.failNext.set('print_daily_report', 'Daily report print failed: Io("x")');
    expect(await send_daily_report(request())).toBe(
      'Error printing daily report: Daily report print failed: Io("x")',
    );
  });
});

describe('service calls', () => {
  let next: Reply;
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  let double: InstalledDouble;
  const session = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 'T' });

  beforeAll(async () => {
    service = await startLoopbackService(() => next);
  });
  afterAll(() => service.close());
  beforeEach(() => {
    double = installBridgeDouble();
    vi.spyOn(console, 'log').mockImplementation(() => {});
  });
  afterEach(() => {
    double.remove();
    vi.restoreAllMocks();
  });

  it('loads the day with the bearer token, giving bills without items an empty list', async () => {
    next = json(200, { status: true, orders: [bill(1, '5', 'cash', 'paid')] });
    const outcome = await fetch_bills(session(), '2025-12-01');
    expect(outcome).toEqual({ ok: true, orders: [{ ...bill(1, '5', 'cash', 'paid'), items: [] }] });
    expect(service.seen.at(-1)).toMatchObject({ method: 'GET', url: '/demo/orders/2025-12-01' });
    expect(service.seen.at(-1)!.headers).toMatchObject({
      authorization: 'Bearer T',
      'content-type': 'application/json',
    });
  });

  it.each<[string, Reply, string]>([
    ['refused with a message', json(400, { status: false, message: 'Bad date' }), 'Bad date'],
    ['refused without a message', json(500, { status: false }), 'Failed to load bills.'],
    // A failed answer is read as JSON too: one that is not is an exception.
    [
      'refused without a body',
      { status: 500, body: '', contentType: 'text/plain' },
      'Error fetching bills: ',
    ],
    [
      'refused with a page',
      { status: 502, body: '<html>Bad gateway</html>', contentType: 'text/html' },
      'Error fetching bills: ',
    ],
    ['status false', json(200, { status: false, message: 'Closed' }), 'Closed'],
    ['status false, no message', json(200, { status: false }), 'Failed to load bills.'],
    [
      'unreadable',
      { status: 200, body: 'oops', contentType: 'text/plain' },
      'Error fetching bills: ',
    ],
  ])('a load %s', async (_name, reply, error) => {
    next = reply;
    const outcome = await fetch_bills(session(), '2025-12-01');
    expect(outcome.ok).toBe(false);
    expect(outcome.ok ? '' : outcome.error).toContain(error);
  });

  it('cancels after a yes, and sends nothing after a no', async () => {
    double.native.dialogAnswers.push(false, true);
    const before = service.seen.length;
    expect(await cancel_bill(session(), 7)).toEqual({ outcome: 'declined' });
    expect(service.seen.length).toBe(before);
    next = json(200, { status: true, message: 'ok' });
    expect(await cancel_bill(session(), 7)).toEqual({ outcome: 'cancelled' });
    expect(service.seen.at(-1)).toMatchObject({
      method: 'DELETE',
      url: '/demo/orders/7/cancel_order',
    });
    expect(double.native.callsOf('plugin:dialog|confirm')[0].args).toEqual({
      message: 'Are you sure you want to cancel this order?',
      title: 'Cancel Order',
      kind: 'warning',
      defaultButton: 'cancel',
    });
  });

  it.each<[string, Reply, string]>([
    ['refused with a message', json(409, { status: false, message: 'Already' }), 'Already'],
    ['refused without one', json(500, {}), 'Failed to cancel order.'],
    [
      'refused with a page',
      { status: 502, body: 'Bad gateway', contentType: 'text/plain' },
      'Error canceling bill: ',
    ],
    ['status false', json(200, { status: false }), 'Failed to cancel bill.'],
    [
      'unreadable',
      { status: 200, body: '<html>', contentType: 'text/html' },
      'Error canceling bill: ',
    ],
  ])('a cancel %s', async (_name, reply, error) => {
    double.native.dialogAnswers.push(true);
    next = reply;
    const outcome = await cancel_bill(session(), 7);
    expect(outcome.outcome).toBe('failed');
    expect(outcome.outcome === 'failed' ? outcome.error : '').toContain(error);
  });
});

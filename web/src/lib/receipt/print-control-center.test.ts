import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { build_reprint_bill } from '$lib/billing/reprint-bill';
import type { OrderRecord } from '$lib/api/records';
import {
  DPI_OPTIONS,
  bill_time,
  captureWidth,
  new_print_window_counter,
  open_print_control_center,
  printer_entries,
} from './print-control-center';
import { receipt_moment } from './receipt-time';

describe('printer list', () => {
  it('lists the printers whose address is set, in order, with fallback names and ports', () => {
    expect(
      printer_entries({
        main_printer_ip: '127.0.0.1',
        main_printer_name: '',
        main_printer_port: '9100',
        parcel_printer_ip: null,
        kitchen_printer_ip: '127.0.0.3',
        kitchen_printer_name: 'Hot Kitchen',
        kitchen_printer_port: null,
      }),
    ).toEqual([
      { name: 'Main (Bill)', ip: '127.0.0.1', port: 9100 },
      { name: 'Hot Kitchen', ip: '127.0.0.3', port: 9100 },
    ]);
    expect(printer_entries(null)).toEqual([]);
    expect(printer_entries({ main_printer_ip: '' })).toEqual([]);
  });
});

describe('resolution', () => {
  it('gives widths the image print accepts', () => {
    expect(DPI_OPTIONS.map((o) => [o.value, o.width])).toEqual([
      [203, 576],
      [300, 848],
    ]);
    for (const o of DPI_OPTIONS) expect(o.width % 8).toBe(0);
    expect(captureWidth(150)).toBe(576);
  });
});

describe('times on the bills', () => {
  it.each([
    ['2026-01-05 14:05:09', '2026-01-05 2:05:09 PM'],
    ['2026-01-05 00:00:00', '2026-01-05 12:00:00 AM'],
    ['2026-01-05 12:30:00', '2026-01-05 12:30:00 PM'],
    ['yesterday noon', 'yesterday noon'],
  ])('%s shows as %s', (stored, shown) => expect(bill_time(stored)).toBe(shown));

  it('the compact receipt shows day/month/year and the Indian English time', () => {
    expect(receipt_moment(new Date(2026, 0, 5, 14, 5))).toMatch(/^05\/01\/2026 - 02:05 pm$/i);
  });
});

describe('open_print_control_center', () => {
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

  const bill = build_reprint_bill(
    { id: 5, total_amount: '10', items: [], customer_name: '50% off' } as unknown as OrderRecord,
    { main_printer_ip: '127.0.0.1', main_printer_port: 9100 },
  );

  it('numbers the windows of a visit and carries the bill in the address', async () => {
    const counter = new_print_window_counter();
    const errors: string[] = [];
    const options = {
      restaurant: 'demo',
      counter,
      setError: (t: string) => errors.push(t),
      area: { width: 1200, height: 700 },
    };
    await open_print_control_center(bill, options);
    await open_print_control_center(bill, options);
    await double.settle();
    await double.settle();
    expect(double.native.callsOf('plugin:window|create').map((c) => c.args.options)).toMatchObject([
      { label: 'BillWindow-1', title: 'Morvenline Print Control Center', maximized: true },
      { label: 'BillWindow-2' },
    ]);
    const view = double.native.webviews.get('BillWebview-1')!;
    expect(view.windowLabel).toBe('BillWindow-1');
    const url = new URL(view.url, 'http://x');
    expect(url.pathname).toBe('/dash/demo/cashier/bill_print_preview');
    expect(JSON.parse(url.searchParams.get('bill_data')!)).toEqual(bill);
    expect(errors).toEqual([]);

    // The window's close request is answered by destroying it.
    await double.native.emit('morvenline://close-requested', null, 'BillWindow-1');
    await double.settle();
    expect(double.native.windows.has('BillWindow-1')).toBe(false);
  });

  it('puts a failure to start the creation in the banner', async () => {
    double.native.failNext.set('plugin:window|create', 'no display');
    const errors: string[] = [];
    await open_print_control_center(bill, {
      restaurant: 'demo',
      counter: new_print_window_counter(),
      setError: (t) => errors.push(t),
      area: { width: 1, height: 1 },
    });
    expect(errors).toEqual(['Fatal Window Creation Error: no display']);
  });
});

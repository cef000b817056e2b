import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { json, startLoopbackService, type SeenRequest } from '$lib/testing/loopback-service';
import { EMPTY_DAY_LINE, LOADING_LINE, create_daily_report } from './daily-report.svelte';

// The screens' state against a service on loopback that answers per requested day.
const days: Record<string, unknown> = {};
let service: Awaited<ReturnType<typeof startLoopbackService>>;
let double: InstalledDouble;

const order = (id: number, total: string, status = 'paid') => ({
  id,
  order_number: `ORD-${id}`,
  order_status: 'completed',
  order_type: 'dining',
  order_source: 'own',
  payment_method: 'cash',
  payment_status: status,
  total_amount: total,
  subtotal: total,
  tax_amount: '0.00',
  discount_amount: '0.00',
  created_at: '2025-12-01 10:00:00',
});

beforeAll(async () => {
  service = await startLoopbackService((req: SeenRequest) => {
    const day = req.url.split('/').at(-1)!;
    const answer = days[day];
    return answer === undefined ? json(500, {}) : json(200, answer);
  });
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

const session = () => ({
  public_url: service.base,
  restaurant: 'demo',
  user_type: 'admin',
  username: 'admin',
  auth_token: 'T',
});

describe('daily report state', () => {
  it('keeps the last good totals, filter and expansion across a failed load', async () => {
    days['2025-12-01'] = { status: true, orders: [order(1, '10'), order(2, '5', 'pending')] };
    const report = create_daily_report(session(), 'admin');
    report.view.date = '2025-12-01';
    await report.load_bills();
    expect(report.view.totals).toMatchObject({ total: '15.00', cash: '10.00', pending: '5.00' });
    expect(report.view.statusLine).toBe('');
    report.choose_filter('pending');
    report.toggle(2);
    expect(report.shown().map((b) => b.id)).toEqual([2]);

    report.view.date = '2025-12-02';
    await report.load_bills();
    expect(report.view.bills).toEqual([]);
    expect(report.view.error).toBe('Failed to load bills.');
    expect(report.view.statusLine).toBe(LOADING_LINE);
    expect(report.view.totals).toMatchObject({ total: '15.00' });
    expect(report.view.filter).toBe('pending');
    expect(report.view.expanded).toBe(2);

    days['2025-12-03'] = { status: true, orders: [] };
    report.view.date = '2025-12-03';
    await report.load_bills();
    expect(report.view.statusLine).toBe(EMPTY_DAY_LINE);
    expect(report.view.error).toBe('Failed to load bills.');
    report.dismiss();
    expect(report.view.error).toBeNull();
  });

  it('shows the day chosen last when answers arrive out of order', async () => {
    days['2025-12-04'] = { status: true, orders: [order(4, '4')] };
    days['2025-12-05'] = { status: true, orders: [order(5, '5')] };
    const slowFirst: typeof fetch = async (input, init) => {
      if (String(input).endsWith('2025-12-04')) await new Promise((r) => setTimeout(r, 100));
      return fetch(input, init);
    };
    const report = create_daily_report(session(), 'cashier', {}, slowFirst);
    report.view.date = '2025-12-04';
    const first = report.load_bills();
    report.view.date = '2025-12-05';
    await report.load_bills();
    await first;
    expect(report.view.bills.map((b) => b.id)).toEqual([5]);
    expect(report.view.totals).toMatchObject({ total: '5.00' });
    expect(report.view.loading).toBe(false);
  });

  it('moves the expansion and closes it on the same bill', () => {
    const report = create_daily_report(session(), 'admin');
    report.toggle(1);
    report.toggle(2);
    expect(report.view.expanded).toBe(2);
    report.toggle(2);
    expect(report.view.expanded).toBeNull();
  });
});

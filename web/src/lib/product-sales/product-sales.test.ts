import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { OrderRecord, OrderRecordItem } from '$lib/api/records';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { aggregate_product_sales } from './aggregate';
import { load_product_sales } from './load';

let nextId = 1;
function item(
  product_id: unknown,
  quantity: unknown,
  total: unknown,
  extra: Partial<OrderRecordItem> = {},
) {
  return {
    id: nextId++,
    product_id,
    product_name: `P${String(product_id)}`,
    product_name_tamil: null,
    quantity,
    unit_price: '0',
    gst_amount: '0',
    total_price: total,
    ...extra,
  } as OrderRecordItem;
}
function order(items: OrderRecordItem[] | undefined, order_status = 'completed'): OrderRecord {
  return { id: nextId++, order_status, items } as unknown as OrderRecord;
}

describe('aggregate_product_sales', () => {
  it('adds one product over three orders and skips cancelled orders', () => {
    const { rows, totals } = aggregate_product_sales(
      [
        order([item(3, 1, '50.00')]),
        order([item(3, 2, 100)]),
        order([item(3, 99, '9999.00')], 'cancelled'),
        order([item(3, '3', '150.00')]),
        order(undefined),
      ],
      'daily',
    );
    expect(rows).toEqual([{ id: 3, name: 'P3', name_tamil: '', quantity: 6, revenue: 300 }]);
    expect(totals).toEqual({ totalItems: 6, totalRevenue: 300 });
  });

  it('only exactly "cancelled" cancels an order', () => {
    const { totals } = aggregate_product_sales(
      [order([item(1, 1, 10)], 'Cancelled'), order([item(1, 1, 10)], 'cancelled ')],
      'daily',
    );
    expect(totals.totalItems).toBe(2);
  });

  it('sorts by quantity, largest first, ties in order of first mention', () => {
    const { rows } = aggregate_product_sales(
      [
        order([item(5, 2, 10), item(7, 1, 10)]),
        order([item(9, 2, 10), item(7, 1, 10), item(4, 2, 10)]),
        order([item(1, 5, 10)]),
      ],
      'daily',
    );
    expect(rows.map((r) => [r.id, r.quantity])).toEqual([
      [1, 5],
      [5, 2],
      [7, 2],
      [9, 2],
      [4, 2],
    ]);
  });

  it('names a row from the first item met for its product', () => {
    const { rows } = aggregate_product_sales(
      [
        order([item(2, 1, 10, { product_name: 'Dosa', product_name_tamil: null })]),
        order([item(2, 1, 10, { product_name: 'Masala Dosa', product_name_tamil: 'தோசை' })]),
      ],
      'daily',
    );
    expect(rows[0]).toMatchObject({ name: 'Dosa', name_tamil: '' });
  });

  it.each([
    // [product id, daily rows, monthly rows]
    [undefined, 1, 0],
    [null, 1, 0],
    ['', 1, 0],
    [0, 1, 0],
    ['0', 1, 0],
    [12, 1, 1],
    ['12', 1, 1],
  ])('product id %j: %d daily row(s), %d monthly row(s)', (id, daily, monthly) => {
    const orders = [order([item(id, 2, 20)])];
    expect(aggregate_product_sales(orders, 'daily').rows).toHaveLength(daily);
    const m = aggregate_product_sales(orders, 'monthly');
    expect(m.rows).toHaveLength(monthly);
    expect(m.totals.totalItems).toBe(monthly * 2);
  });

  it('daily pages add items without a product id up in one row', () => {
    const { rows } = aggregate_product_sales(
      [order([item(undefined, 1, 5), item(null, 2, 7)])],
      'daily',
    );
    expect(rows).toEqual([
      { id: null, name: 'Pundefined', name_tamil: '', quantity: 3, revenue: 12 },
    ]);
  });

  it('an empty name is "Unknown Item" on the monthly page only', () => {
    const orders = [
      order([item(4, 1, 5, { product_name: '' }), item(4, 1, 5, { product_name: 'Vada' })]),
    ];
    expect(aggregate_product_sales(orders, 'monthly').rows[0].name).toBe('Unknown Item');
    expect(aggregate_product_sales(orders, 'daily').rows[0].name).toBe('');
  });

  it('keeps fractions until display', () => {
    const { totals } = aggregate_product_sales(
      [order([item(1, 1, '0.10'), item(1, 1, '0.20')])],
      'daily',
    );
    expect(totals.totalRevenue).toBeCloseTo(0.3, 10);
  });
});

describe('load_product_sales over loopback HTTP', () => {
  let replies: Record<string, Reply> = {};
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService((r) => replies[r.url] ?? json(404, {}));
  });
  afterAll(() => service.close());
  const access = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 'tok' });

  it('asks for the day or the month with the bearer token', async () => {
    replies = {
      '/demo/orders/2025-12-01': json(200, { status: true, orders: [order([item(1, 2, 20)])] }),
      '/demo/orders/monthly_report/2025-12': json(200, { status: true, orders: [] }),
    };
    const daily = await load_product_sales(access(), 'daily', '2025-12-01');
    expect(daily).toMatchObject({ error: null, totals: { totalItems: 2, totalRevenue: 20 } });
    const monthly = await load_product_sales(access(), 'monthly', '2025-12');
    expect(monthly).toEqual({ rows: [], totals: { totalItems: 0, totalRevenue: 0 }, error: null });
    expect(service.seen.at(-1)?.headers.authorization).toBe('Bearer tok');
    expect(service.seen.at(-1)?.headers['content-type']).toBe('application/json');
  });

  it.each([
    ['daily', json(500, { status: false, message: 'db down' }), 'Failed to fetch sales data.'],
    ['monthly', json(500, { status: false, message: 'db down' }), 'db down'],
    [
      'daily',
      { status: 502, body: 'gateway', contentType: 'text/plain' },
      'Failed to fetch sales data.',
    ],
    ['monthly', json(500, { status: false }), 'Failed to fetch sales data.'],
    ['daily', json(200, { status: false }), 'No data found.'],
    ['monthly', json(200, { status: false }), 'No data found for this month.'],
    ['daily', json(200, { status: true }), 'No data found.'],
    ['daily', json(200, { status: false, message: 'Closed today' }), 'Closed today'],
  ] as const)('%s: %j fails with %s', async (period, reply, text) => {
    replies = {
      [`/demo/${period === 'daily' ? 'orders/2025-12-01' : 'orders/monthly_report/2025-12'}`]:
        reply,
    };
    const result = await load_product_sales(
      access(),
      period,
      period === 'daily' ? '2025-12-01' : '2025-12',
    );
    expect(result).toEqual({ rows: [], totals: { totalItems: 0, totalRevenue: 0 }, error: text });
  });

  it('a body that is not JSON fails with the reading error', async () => {
    replies = {
      '/demo/orders/2025-12-01': { status: 200, body: 'not json', contentType: 'text/plain' },
    };
    const result = await load_product_sales(access(), 'daily', '2025-12-01');
    expect(result.error).toMatch(/JSON/);
    expect(result.rows).toEqual([]);
  });

  it('monthly: a failed answer is read as JSON, so one that is not fails with the reading error', async () => {
    replies = {
      '/demo/orders/monthly_report/2025-12': {
        status: 502,
        body: 'gateway',
        contentType: 'text/plain',
      },
    };
    const result = await load_product_sales(access(), 'monthly', '2025-12');
    expect(result.error).toMatch(/JSON/);
    expect(result).toMatchObject({ rows: [], totals: { totalItems: 0, totalRevenue: 0 } });
  });
});

import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { call, reset, session, startServiceProcess } from '../testing/service-process.js';

let svc;
let admin;
before(async () => {
  svc = await startServiceProcess();
  admin = await session(svc.baseUrl, 'admin');
});
after(() => svc.stop());
beforeEach(() => reset(svc.baseUrl));

function line(productId, quantity, unit) {
  return {
    product_id: productId,
    product_name: `P${productId}`,
    quantity,
    unit_price: unit,
    total_price: (Number(unit) * quantity).toFixed(2),
  };
}

const order = (createdAt, method, status, items) => ({
  created_at: createdAt,
  payment_method: method,
  payment_status: status,
  total_amount: items.reduce((s, i) => s + Number(i.total_price), 0).toFixed(2),
  order_items: items,
});

describe('monthly aggregate', () => {
  test('the sample December: settled cash and UPI per day, sales without cancelled orders', async () => {
    const res = await admin.get('orders/monthly/2025-12');
    assert.equal(res.body.status, true);
    assert.deepEqual(res.body.daily, [
      // 1 Dec: cash 220 paid, upi 270 paid, pg 300 paid, cash 220 pending.
      { order_date: '2025-12-01', cash_amount: '220.00', qr_amount: '270.00', total_amount: '1010.00' },
      // 2 Dec: cash 110 paid; the cancelled UPI order of 330 counts nowhere.
      { order_date: '2025-12-02', cash_amount: '110.00', qr_amount: '0.00', total_amount: '110.00' },
      // 15 Dec: upi 215 pending, cash 210 paid.
      { order_date: '2025-12-15', cash_amount: '210.00', qr_amount: '0.00', total_amount: '425.00' },
    ]);
    assert.deepEqual(res.body.summary, {
      total_monthly_cash: '540.00',
      total_monthly_qr_amount: '270.00',
      total_monthly_amount: '1545.00',
    });
    assert.equal(res.body.orders.length, 8, 'the cancelled order is still listed');
    assert.deepEqual(
      res.body.orders.map((o) => o.id),
      [8, 7, 6, 5, 4, 3, 2, 1],
    );
  });

  test('follows the orders it holds: new orders, payments and cancellations', async () => {
    const a = await admin.post(
      'orders/add',
      order('2026-01-31 11:59:59 PM', 'upi', 'pending', [line(1, 3, '40.00')]),
    );
    const b = await admin.post(
      'orders/add',
      order('2026-01-05 10:00:00', 'cash', 'paid', [line(12, 1, '30.50')]),
    );
    await admin.post('orders/add', order('2026-02-01 12:00:00 AM', 'cash', 'paid', [line(12, 1, '30.00')]));
    let month = (await admin.get('orders/monthly/2026-01')).body;
    assert.deepEqual(month.daily, [
      { order_date: '2026-01-05', cash_amount: '30.50', qr_amount: '0.00', total_amount: '30.50' },
      { order_date: '2026-01-31', cash_amount: '0.00', qr_amount: '0.00', total_amount: '120.00' },
    ]);

    await admin.post(`orders/order-status/${a.body.order_id}`, { new_status: 'paid', payment_method: 'upi' });
    await admin.del(`orders/${b.body.order_id}/cancel_order`);
    month = (await admin.get('orders/monthly/2026-01')).body;
    assert.deepEqual(month.daily, [
      { order_date: '2026-01-31', cash_amount: '0.00', qr_amount: '120.00', total_amount: '120.00' },
    ]);
    assert.deepEqual(month.summary, {
      total_monthly_cash: '0.00',
      total_monthly_qr_amount: '120.00',
      total_monthly_amount: '120.00',
    });
    const feb = (await admin.get('orders/monthly/2026-02')).body;
    assert.equal(feb.daily[0].order_date, '2026-02-01', 'midnight belongs to the new day');
  });

  test('a month without orders has no day rows and a summary of zeros', async () => {
    const res = await admin.get('orders/monthly/2024-02');
    assert.deepEqual(res.body.orders, []);
    assert.deepEqual(res.body.daily, []);
    assert.deepEqual(res.body.summary, {
      total_monthly_cash: '0.00',
      total_monthly_qr_amount: '0.00',
      total_monthly_amount: '0.00',
    });
  });
});

describe('monthly orders', () => {
  test('lists every order of the month with its items, cancelled ones included', async () => {
    const res = await admin.get('orders/monthly_report/2025-12');
    assert.equal(res.body.status, true);
    assert.equal(res.body.orders.length, 8);
    assert.ok(res.body.orders.every((o) => Array.isArray(o.items) && o.items.length > 0));
    assert.equal(res.body.orders.find((o) => o.id === 6).order_status, 'cancelled');
    assert.deepEqual((await admin.get('orders/monthly_report/2025-11')).body.orders, []);
  });

  for (const month of ['2025-13', '2025-1', 'december']) {
    test(`refuses the month ${month}`, async () => {
      for (const p of ['orders/monthly/', 'orders/monthly_report/']) {
        const res = await call(svc.baseUrl, 'GET', `morvenline-demo/${p}${month}`, { token: admin.token });
        assert.equal(res.status, 400);
        assert.deepEqual(res.body, { status: false, message: `Invalid month: ${month} (expected YYYY-MM)` });
      }
    });
  }
});

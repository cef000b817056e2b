import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { call, reset, session, startServiceProcess } from '../testing/service-process.js';

let svc;
let cashier;
before(async () => {
  svc = await startServiceProcess();
  cashier = await session(svc.baseUrl, 'cashier1');
});
after(() => svc.stop());
beforeEach(() => reset(svc.baseUrl));

// The body the order-entry screen posts: a dining order at table T2 (id 3) served by waiter 1.
function orderPayload(overrides = {}) {
  return {
    shop_name: 'Morvenline Demo Restaurant',
    address: '12 Temple Street, Mylapore, Chennai 600004, Ph: 044 2461 0000',
    upi_id: 'morvenlinedemo@okbank',
    order_number: null,
    order_type: 'dining',
    order_source: 'own',
    seating_table_id: 3,
    client_id: 2,
    waiter_id: 1,
    cashier_id: 'cashier1',
    customer_name: 'Priya Subramanian',
    customer_phone: '9884023456',
    third_party_name: '',
    subtotal: '241.00',
    tax_amount: '0.00',
    discount_amount: '0.00',
    total_amount: '241.00',
    payment_method: 'upi',
    qr_data: 'upi://pay?pa=morvenlinedemo@okbank&pn=Morvenline%20Demo%20Restaurant&am=241.00&cu=INR',
    payment_status: 'pending',
    order_status: 'new',
    created_at: '2026-03-14 07:05:09 PM',
    table_name: 'T2',
    waiter_name: 'Murugan',
    cashier_name: 'cashier1',
    is_reprint: false,
    order_items: [
      {
        product_id: 3,
        product_name: 'Masala Dosa',
        quantity: 2,
        unit_price: '80.00',
        gst_amount: '0.00',
        total_price: '160.00',
        item_status: 'pending',
        notes: null,
      },
      {
        product_id: 9,
        product_name: 'Lemon Rice',
        quantity: 1,
        unit_price: '81.00',
        gst_amount: '0.00',
        total_price: '81.00',
        item_status: 'pending',
        notes: null,
      },
    ],
    main_printer_ip: '127.0.0.1',
    main_printer_port: 9100,
    parcel_printer_ip: null,
    parcel_printer_port: null,
    kitchen_printer_ip: null,
    kitchen_printer_port: null,
    id: null,
    ...overrides,
  };
}

async function placeOrder(overrides) {
  const res = await cashier.post('orders/add', orderPayload(overrides));
  assert.equal(res.status, 200, JSON.stringify(res.body));
  assert.equal(res.body.status, true);
  return res.body;
}

describe('order lifecycle', () => {
  test('a placed order is listed on its day, found by id and number, marked paid and cancelled', async () => {
    const placed = await placeOrder();
    assert.equal(placed.order_id, 9, 'numbered after the eight sample orders');
    assert.equal(placed.order_number, 'ORD-0009');

    const day = await cashier.get('orders/2026-03-14');
    assert.equal(day.body.status, true);
    assert.equal(day.body.orders.length, 1);
    const order = day.body.orders[0];
    assert.equal(order.id, placed.order_id);
    assert.equal(order.created_at, '2026-03-14 19:05:09', 'kept in the 24-hour form the lists use');
    assert.equal(order.cashier_username, 'cashier1');
    assert.equal(order.payment_status, 'pending');
    assert.equal(order.total_amount, '241.00');
    assert.equal(order.table_name, 'T2');
    assert.equal(order.waiter_id, 1);
    assert.deepEqual(
      order.items.map((i) => [i.product_id, i.product_name, i.product_name_tamil, i.quantity, i.total_price]),
      [
        [3, 'Masala Dosa', 'மசாலா தோசை', 2, '160.00'],
        [9, 'Lemon Rice', 'எலுமிச்சை சாதம்', 1, '81.00'],
      ],
    );
    assert.deepEqual((await cashier.get('orders/2026-03-15')).body.orders, []);

    const expected = {
      id: 9,
      order_number: 'ORD-0009',
      order_status: 'new',
      payment_status: 'pending',
      payment_method: 'upi',
      total_amount: '241.00',
    };
    for (const query of ['9', 'ORD-0009', 'ord-0009', '%20ORD-0009%20']) {
      const found = await cashier.get(`orders/order-status/${query}`);
      assert.equal(found.status, 200, query);
      assert.deepEqual(found.body.order, expected, query);
    }

    const paid = await cashier.post('orders/order-status/9', { new_status: 'paid', payment_method: 'cash' });
    assert.deepEqual(paid.body, {
      status: true,
      message: 'Payment status updated successfully',
      payment_method: 'cash',
    });
    const afterPay = (await cashier.get('orders/order-status/9')).body.order;
    assert.equal(afterPay.payment_status, 'paid');
    assert.equal(afterPay.order_status, 'ready');
    assert.equal(afterPay.payment_method, 'cash');
    const again = await cashier.post('orders/order-status/9', { new_status: 'paid', payment_method: 'upi' });
    assert.equal(again.status, 409);
    assert.deepEqual(again.body, { status: false, message: 'Order is already paid' });

    const cancelled = await cashier.del('orders/9/cancel_order');
    assert.deepEqual(cancelled.body, { status: true, message: 'Order cancelled successfully' });
    assert.equal((await cashier.get('orders/2026-03-14')).body.orders[0].order_status, 'cancelled');
    assert.equal((await cashier.del('orders/9/cancel_order')).status, 409);
  });

  test('a cancelled order cannot be marked paid', async () => {
    const { order_id: id } = await placeOrder();
    await cashier.del(`orders/${id}/cancel_order`);
    const res = await cashier.post(`orders/order-status/${id}`, {
      new_status: 'paid',
      payment_method: 'upi',
    });
    assert.equal(res.status, 409);
    assert.equal(res.body.status, false);
  });

  test('orders of a day are listed newest first with their items', async () => {
    const first = await placeOrder({ created_at: '2026-03-14 09:00:00 AM' });
    const second = await placeOrder({ created_at: '2026-03-14 12:30:00 PM' });
    const day = (await cashier.get('orders/2026-03-14')).body.orders;
    assert.deepEqual(
      day.map((o) => o.id),
      [second.order_id, first.order_id],
    );
    assert.equal(day[1].created_at, '2026-03-14 09:00:00');
    assert.equal(day[0].created_at, '2026-03-14 12:30:00');
  });

  test('a walk-in order without table, waiter or client, and without a time stamp', async () => {
    const { order_id: id } = await placeOrder({
      seating_table_id: null,
      client_id: null,
      waiter_id: null,
      customer_name: 'Walk in',
      customer_phone: '',
      waiter_name: 'N/A',
      table_name: 'No Table',
      created_at: undefined,
    });
    const order = (await call(svc.baseUrl, 'GET', '__control/orders')).body.orders.find((o) => o.id === id);
    assert.equal(order.seating_table_id, null);
    assert.equal(order.client_id, null);
    assert.equal(order.customer_phone, null);
    assert.match(order.created_at, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    const listed = (await cashier.get(`orders/${order.created_at.slice(0, 10)}`)).body.orders;
    assert.ok(listed.some((o) => o.id === id));
  });
});

describe('order refusals', () => {
  for (const [what, overrides, message] of [
    ['no items', { order_items: [] }, 'Order must contain at least one item'],
    ['an unknown waiter', { waiter_id: 99 }, 'Unknown waiter: 99'],
    ['an unknown table', { seating_table_id: 42 }, 'Unknown table: 42'],
    ['an unknown payment method', { payment_method: 'cheque' }, 'Invalid payment_method: cheque'],
    ['an unreadable total', { total_amount: 'lots' }, 'Invalid total_amount: lots'],
    [
      'an impossible time stamp',
      { created_at: '2026-02-30 10:00:00' },
      'Invalid created_at: 2026-02-30 10:00:00',
    ],
    [
      'hour 13 with PM',
      { created_at: '2026-03-14 13:05:09 PM' },
      'Invalid created_at: 2026-03-14 13:05:09 PM',
    ],
    [
      'a line with quantity 0',
      {
        order_items: [
          { product_id: 1, product_name: 'Idli', quantity: 0, unit_price: '40.00', total_price: '0.00' },
        ],
      },
      'Invalid quantity in order_items[0]',
    ],
    [
      'an unknown product',
      {
        order_items: [
          { product_id: 404, product_name: 'X', quantity: 1, unit_price: '1.00', total_price: '1.00' },
        ],
      },
      'Unknown product: 404',
    ],
  ]) {
    test(`an order with ${what} is refused and not stored`, async () => {
      const res = await cashier.post('orders/add', orderPayload(overrides));
      assert.equal(res.status, 400);
      assert.deepEqual(res.body, { status: false, message });
      const next = await placeOrder();
      assert.equal(next.order_id, 9, 'the refused order took no number');
    });
  }

  for (const [what, method, p, body, status, message] of [
    ['an unknown order id', 'GET', 'orders/order-status/777', undefined, 404, 'Order not found'],
    ['an unknown order number', 'GET', 'orders/order-status/ORD-9999', undefined, 404, 'Order not found'],
    [
      'an empty lookup',
      'GET',
      'orders/order-status/%20',
      undefined,
      400,
      'Order ID or order number is required',
    ],
    [
      'a bad status',
      'POST',
      'orders/order-status/4',
      { new_status: 'free' },
      400,
      'Invalid new_status: free',
    ],
    [
      'paid without method',
      'POST',
      'orders/order-status/4',
      { new_status: 'paid' },
      400,
      'Invalid payment_method: ',
    ],
    [
      'paid to an unknown order',
      'POST',
      'orders/order-status/77',
      { new_status: 'paid', payment_method: 'cash' },
      404,
      'Order not found',
    ],
    ['cancel of an unknown order', 'DELETE', 'orders/77/cancel_order', undefined, 404, 'Order not found'],
    ['cancel of a bad id', 'DELETE', 'orders/abc/cancel_order', undefined, 400, 'Invalid order id: abc'],
    [
      'a day that is not a date',
      'GET',
      'orders/2025-13-01',
      undefined,
      400,
      'Invalid date: 2025-13-01 (expected YYYY-MM-DD)',
    ],
  ]) {
    test(`${what} is refused`, async () => {
      const res = await call(svc.baseUrl, method, `morvenline-demo/${p}`, { token: cashier.token, body });
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
    });
  }
});

describe('sample orders', () => {
  test('the first of December holds four orders, newest first, the pending one unpaid', async () => {
    const orders = (await cashier.get('orders/2025-12-01')).body.orders;
    assert.deepEqual(
      orders.map((o) => [o.id, o.payment_method, o.payment_status, o.order_status, o.total_amount]),
      [
        [4, 'cash', 'pending', 'new', '220.00'],
        [3, 'pg', 'paid', 'ready', '300.00'],
        [2, 'upi', 'paid', 'completed', '270.00'],
        [1, 'cash', 'paid', 'completed', '220.00'],
      ],
    );
  });
});

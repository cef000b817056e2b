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

const failNext = (failure) => call(svc.baseUrl, 'POST', '__control/fail-next', { body: failure });

describe('fail-next', () => {
  test('the next call answers the given status and JSON body, the one after is served again', async () => {
    const queued = await failNext({ status: 500, body: { status: false, message: 'Database unavailable' } });
    assert.equal(queued.body.status, true);
    const failed = await admin.get('categories/list');
    assert.equal(failed.status, 500);
    assert.deepEqual(failed.body, { status: false, message: 'Database unavailable' });
    const next = await admin.get('categories/list');
    assert.equal(next.status, 200);
    assert.equal(next.body.categories.length, 5);
  });

  test('applies to the open calls too and does nothing else: a failed order is not stored', async () => {
    await failNext({ status: 401, body: { status: false, message: 'Unauthorized' } });
    assert.equal((await call(svc.baseUrl, 'GET', 'opendata/restaurants')).status, 401);

    await failNext({ status: 200, body: { status: false, message: 'Kitchen closed' } });
    const res = await admin.post('orders/add', {
      total_amount: '40.00',
      order_items: [
        { product_id: 1, product_name: 'Idli', quantity: 1, unit_price: '40.00', total_price: '40.00' },
      ],
    });
    assert.deepEqual([res.status, res.body], [200, { status: false, message: 'Kitchen closed' }]);
    assert.equal((await call(svc.baseUrl, 'GET', '__control/orders')).body.orders.length, 8);
  });

  test('a text body is sent as it is, for answers that are not JSON', async () => {
    await failNext({ status: 502, body: '<html>Bad Gateway</html>' });
    const res = await admin.get('settings');
    assert.equal(res.status, 502);
    assert.equal(res.headers.get('content-type'), 'text/plain; charset=utf-8');
    assert.equal(res.body, '<html>Bad Gateway</html>');
  });

  test('without a body the answer is a failure envelope', async () => {
    await failNext({ status: 503 });
    const res = await admin.get('settings');
    assert.deepEqual([res.status, res.body], [503, { status: false, message: 'Injected failure' }]);
  });

  test('path, method and count pick which calls fail; control calls and preflights are never hit', async () => {
    await failNext({ status: 500, path: '/data', method: 'GET', count: 2 });
    await call(svc.baseUrl, 'GET', '__control/orders');
    await call(svc.baseUrl, 'OPTIONS', 'morvenline-demo/data', {
      headers: { Origin: 'http://127.0.0.1:5173' },
    });
    assert.equal((await admin.get('products/categorized')).status, 200);
    assert.equal((await admin.get('data')).status, 500);
    assert.equal((await admin.get('data')).status, 500);
    assert.equal((await admin.get('data')).status, 200);
  });

  test('can be withdrawn, and is dropped by a reset', async () => {
    await failNext({ status: 500 });
    await call(svc.baseUrl, 'DELETE', '__control/fail-next');
    assert.equal((await admin.get('settings')).status, 200);
    await failNext({ status: 500 });
    await reset(svc.baseUrl);
    assert.equal((await admin.get('settings')).status, 200);
  });

  for (const [what, failure] of [
    ['a status that is not HTTP', { status: 42 }],
    ['a count of 0', { status: 500, count: 0 }],
    ['no object', [500]],
  ]) {
    test(`refuses ${what}`, async () => {
      const res = await failNext(failure);
      assert.equal(res.status, 400);
      assert.equal(res.body.status, false);
      assert.equal((await admin.get('settings')).status, 200);
    });
  }
});

describe('reset and orders', () => {
  test('reset brings back the sample data and keeps signed-in sessions', async () => {
    await admin.post('categories/add', { name: 'Chaats' });
    await admin.post('settings', { shop_name: 'Changed' });
    await admin.del('orders/1/cancel_order');
    await reset(svc.baseUrl);
    assert.equal((await admin.get('categories/list')).body.categories.length, 5);
    assert.equal((await admin.get('settings')).body.settings.shop_name, 'Morvenline Demo Restaurant');
    assert.equal((await admin.get('orders/order-status/1')).body.order.order_status, 'completed');
  });

  test('GET orders lists every restaurant order, or those of one restaurant', async () => {
    const all = (await call(svc.baseUrl, 'GET', '__control/orders')).body.orders;
    assert.equal(all.length, 8);
    assert.ok(all.every((o) => o.restaurant === 'morvenline-demo' && Array.isArray(o.items)));
    const harbour = await call(svc.baseUrl, 'GET', '__control/orders?restaurant=morvenline-harbour');
    assert.deepEqual(harbour.body.orders, []);
  });

  test('POST orders inserts records as given, for screens that must show odd values', async () => {
    const res = await call(svc.baseUrl, 'POST', '__control/orders', {
      body: {
        orders: [
          {
            payment_status: 'PAID',
            payment_method: 'Cash',
            order_status: 'Cancelled',
            total_amount: 12.5,
            created_at: '2026-04-01 10:00:00',
          },
          { id: 40, total_amount: 'n/a', created_at: '2026-04-01 11:00:00' },
        ],
      },
    });
    assert.deepEqual(res.body.ids, [9, 40]);
    const day = (await admin.get('orders/2026-04-01')).body.orders;
    assert.deepEqual(
      day.map((o) => [o.id, o.order_number, o.payment_status, o.total_amount, o.items]),
      [
        [40, 'ORD-0040', undefined, 'n/a', undefined],
        [9, 'ORD-0009', 'PAID', 12.5, undefined],
      ],
    );
    const dup = await call(svc.baseUrl, 'POST', '__control/orders', { body: { orders: [{ id: 40 }] } });
    assert.equal(dup.status, 409);
  });
});

describe('rows', () => {
  const rows = (body) => call(svc.baseUrl, 'POST', '__control/rows', { body });

  test('appends numbered copies of the given clients, each with the next id', async () => {
    const before = (await admin.get('clients')).body.clients;
    const res = await rows({
      list: 'clients',
      rows: [
        { name: 'Guest {n}', phone: '70000{n}', address: 'Lane {n}, block {n}' },
        { name: 'Guest {n}', phone: '80000{n}', address: null },
      ],
      repeat: 3,
    });
    assert.deepEqual(res.body, { status: true, message: 'Rows inserted', count: 6 });
    const added = (await admin.get('clients')).body.clients.slice(before.length);
    const first = Math.max(...before.map((c) => c.id)) + 1;
    assert.deepEqual(
      added.map((c) => [c.id, c.name, c.phone, c.address]),
      [
        [first, 'Guest 1', '700001', 'Lane 1, block 1'],
        [first + 1, 'Guest 2', '800002', null],
        [first + 2, 'Guest 3', '700003', 'Lane 3, block 3'],
        [first + 3, 'Guest 4', '800004', null],
        [first + 4, 'Guest 5', '700005', 'Lane 5, block 5'],
        [first + 5, 'Guest 6', '800006', null],
      ],
    );
    // The next client added by the service's own call takes the id after them.
    await admin.post('clients', { name: 'After', phone: '9999' });
    assert.equal((await admin.get('clients')).body.clients.at(-1).id, first + 6);
  });

  test('puts products after those of their category, in the list order', async () => {
    await rows({
      list: 'products',
      rows: [{ name: 'Bulk {n}', category_id: 2, original_price: 10, current_price: 9, is_available: 1 }],
      repeat: 3,
    });
    const drinks = (await admin.get('products/list')).body.products.filter((p) => p.category_id === 2);
    assert.deepEqual(drinks.slice(-3).map((p) => p.name), ['Bulk 1', 'Bulk 2', 'Bulk 3']);
    assert.ok(drinks.slice(-4).every((p, i, all) => i === 0 || p.sort_order > all[i - 1].sort_order));
  });

  test('refuses an unknown list, rows that are not records and a bad count', async () => {
    for (const body of [
      { list: 'orders', rows: [{}] },
      { list: 'clients', rows: [1] },
      { list: 'clients', rows: [{}], repeat: 0 },
      { list: 'clients', rows: [{}, {}], repeat: 600_000 },
    ]) {
      assert.equal((await rows(body)).status, 400, JSON.stringify(body));
    }
    assert.equal((await admin.get('clients')).body.clients.length, 5);
  });
});

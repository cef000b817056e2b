import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { DEMO, HARBOUR, call, login, passwordOf, startServiceProcess } from '../testing/service-process.js';

let svc;
before(async () => (svc = await startServiceProcess(['--printer-port', '9333'])));
after(() => svc.stop());

describe('restaurant list', () => {
  test('is open and lists the sample restaurants', async () => {
    const res = await call(svc.baseUrl, 'GET', 'opendata/restaurants');
    assert.equal(res.status, 200);
    assert.equal(res.body.status, true);
    assert.deepEqual(res.body.data[0], { slug: DEMO, name: 'Morvenline Demo Restaurant' });
    assert.ok(res.body.data.some((r) => r.slug === HARBOUR));
  });
});

describe('sign-in', () => {
  for (const [username, role] of [
    ['admin', 'admin'],
    ['cashier1', 'cashier'],
    ['waiter1', 'waiter'],
  ]) {
    test(`${username} signs in as ${role} and receives the settings`, async () => {
      const res = await call(svc.baseUrl, 'POST', `${DEMO}/login`, {
        body: { username, password: passwordOf(username) },
      });
      assert.equal(res.status, 200);
      assert.equal(res.body.status, true);
      assert.equal(res.body.user_type, role);
      assert.match(res.body.token, /^[A-Za-z0-9_-]{20,}$/);
      assert.equal(res.body.settings.main_printer_ip, '127.0.0.1');
      assert.equal(res.body.settings.main_printer_port, 9333);
      assert.equal(res.body.settings.parcel_printer_ip, '');
      assert.equal(res.body.settings.kitchen_printer_port, null);
    });
  }

  test('each sign-in issues a new token', async () => {
    assert.notEqual(await login(svc.baseUrl, 'cashier1'), await login(svc.baseUrl, 'cashier1'));
  });

  for (const [what, body, status, message] of [
    ['wrong password', { username: 'admin', password: 'nope' }, 401, 'Invalid username or password'],
    ['unknown user', { username: 'ghost', password: 'x' }, 401, 'Invalid username or password'],
    [
      'password of another user',
      { username: 'admin', password: passwordOf('cashier1') },
      401,
      'Invalid username or password',
    ],
    ['no password', { username: 'admin' }, 400, 'Username and password are required'],
    ['no body', undefined, 400, 'Username and password are required'],
  ]) {
    test(`refuses a sign-in with ${what}`, async () => {
      const res = await call(svc.baseUrl, 'POST', `${DEMO}/login`, { body });
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
    });
  }

  test('refuses a body that is not JSON', async () => {
    const res = await call(svc.baseUrl, 'POST', `${DEMO}/login`, { body: '{"username":' });
    assert.equal(res.status, 400);
    assert.deepEqual(res.body, { status: false, message: 'Invalid JSON body' });
  });

  test('an unknown restaurant is not found', async () => {
    const res = await call(svc.baseUrl, 'POST', 'no-such-place/login', {
      body: { username: 'admin', password: passwordOf('admin') },
    });
    assert.equal(res.status, 404);
    assert.equal(res.body.status, false);
  });
});

describe('bearer tokens', () => {
  const guarded = [
    ['GET', 'products/categorized'],
    ['GET', 'data'],
    ['POST', 'orders/add'],
    ['GET', 'orders/order-status/1'],
    ['POST', 'orders/order-status/1'],
    ['GET', 'clients'],
    ['POST', 'clients'],
    ['GET', 'categories/list'],
    ['PUT', 'categories/list'],
    ['POST', 'categories/add'],
    ['GET', 'products/list'],
    ['PUT', 'products/list'],
    ['POST', 'products/add'],
    ['GET', 'waiters/list'],
    ['POST', 'waiters/add'],
    ['GET', 'users/list'],
    ['POST', 'users/add'],
    ['GET', 'settings'],
    ['POST', 'settings'],
    ['GET', 'orders/2025-12-01'],
    ['DELETE', 'orders/1/cancel_order'],
    ['GET', 'orders/monthly/2025-12'],
    ['GET', 'orders/monthly_report/2025-12'],
  ];

  test('every call but the list and sign-in answers 401 without a valid token', async () => {
    assert.equal(guarded.length + 2, 25);
    for (const [method, p] of guarded) {
      for (const token of [undefined, 'not-a-token']) {
        const res = await call(svc.baseUrl, method, `${DEMO}/${p}`, {
          token,
          body: method === 'GET' ? undefined : {},
        });
        assert.equal(res.status, 401, `${method} ${p} with ${token}`);
        assert.equal(res.body.status, false);
        assert.equal(typeof res.body.message, 'string');
      }
    }
    const before = await call(svc.baseUrl, 'GET', '__control/orders');
    assert.equal(
      before.body.orders.filter((o) => o.order_status === 'cancelled').length,
      1,
      'nothing was cancelled',
    );
  });

  test('a token of one restaurant is refused by another', async () => {
    const token = await login(svc.baseUrl, 'admin', DEMO);
    assert.equal((await call(svc.baseUrl, 'GET', `${DEMO}/settings`, { token })).status, 200);
    assert.equal((await call(svc.baseUrl, 'GET', `${HARBOUR}/settings`, { token })).status, 401);
  });

  test('calls that change the catalogue, staff or settings need an administrator', async () => {
    const token = await login(svc.baseUrl, 'cashier1');
    for (const [method, p] of [
      ['POST', 'settings'],
      ['POST', 'users/add'],
      ['GET', 'users/list'],
      ['POST', 'categories/add'],
      ['PUT', 'products/list'],
      ['POST', 'waiters/add'],
    ]) {
      const res = await call(svc.baseUrl, method, `${DEMO}/${p}`, {
        token,
        body: method === 'GET' ? undefined : {},
      });
      assert.equal(res.status, 403, `${method} ${p}`);
      assert.deepEqual(res.body, { status: false, message: 'Only administrators may do this' });
    }
  });
});

describe('--users', () => {
  test('replaces the accounts and their passwords', async () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'refsvc-'));
    const file = path.join(dir, 'users.json');
    writeFileSync(file, JSON.stringify({ boss: { password: 's3cret', role: 'admin' }, till: 'till-pass' }));
    const other = await startServiceProcess(['--users', file]);
    try {
      const boss = await call(other.baseUrl, 'POST', `${DEMO}/login`, {
        body: { username: 'boss', password: 's3cret' },
      });
      assert.equal(boss.body.user_type, 'admin');
      const till = await call(other.baseUrl, 'POST', `${DEMO}/login`, {
        body: { username: 'till', password: 'till-pass' },
      });
      assert.equal(till.body.user_type, 'cashier');
      const admin = await call(other.baseUrl, 'POST', `${DEMO}/login`, {
        body: { username: 'admin', password: passwordOf('admin') },
      });
      assert.equal(admin.status, 401);
    } finally {
      await other.stop();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});

describe('odd request paths', () => {
  // Raw requests: fetch would normalise these targets.
  const raw = (target) =>
    new Promise((resolve, reject) => {
      const req = http.request({ host: '127.0.0.1', port: svc.port, path: target, method: 'GET' }, (res) => {
        let text = '';
        res.on('data', (d) => (text += d));
        res.on('end', () => resolve({ status: res.statusCode, body: JSON.parse(text) }));
      });
      req.on('error', reject);
      req.end();
    });

  for (const [target, status] of [
    ['//morvenline-demo/data', 404],
    ['/%E0%A4%A/data', 400],
    ['/morvenline-demo', 404],
    ['/morvenline-demo/no/such/call', 404],
  ]) {
    test(`${target} answers ${status} in the envelope`, async () => {
      const res = await raw(target);
      assert.equal(res.status, status);
      assert.equal(res.body.status, false);
    });
  }

  test('a known path with another method answers 405 with the methods it takes', async () => {
    const res = await call(svc.baseUrl, 'DELETE', `${DEMO}/settings`);
    assert.equal(res.status, 405);
    assert.equal(res.headers.get('allow'), 'GET, POST');
  });
});

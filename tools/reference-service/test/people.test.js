import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, test } from 'node:test';
import { call, reset, session, startServiceProcess } from '../testing/service-process.js';

let svc;
let admin;
let cashier;
before(async () => {
  svc = await startServiceProcess();
  admin = await session(svc.baseUrl, 'admin');
  cashier = await session(svc.baseUrl, 'cashier1');
});
after(() => svc.stop());
beforeEach(() => reset(svc.baseUrl));

describe('data of the order-entry screen', () => {
  test('tables, the waiters on duty and the clients in short form', async () => {
    const { body } = await cashier.get('data');
    assert.equal(body.status, true);
    assert.deepEqual(body.seating_tables[0], { id: 1, name: 'No Table', status: 'Available' });
    assert.equal(body.seating_tables.length, 9);
    assert.deepEqual(body.waiters, [
      { id: 1, name: 'Murugan' },
      { id: 2, name: 'Lakshmi' },
      { id: 3, name: 'Senthil' },
    ]);
    assert.deepEqual(body.clients[0], { id: 1, name: 'Arun Kumar', phone: '9840012345' });
    assert.ok(body.clients.every((c) => Object.keys(c).join() === 'id,name,phone'));
  });
});

describe('clients', () => {
  test('an added client is listed, with the phone trimmed, and offered on the order-entry screen', async () => {
    const res = await cashier.post('clients', {
      name: 'Divya',
      phone: '  98400 77777 ',
      email: '',
      address: '5 Mount Road',
      district: 'Chennai',
      state: '',
    });
    assert.deepEqual(res.body, { status: true, message: 'Client created successfully' });
    const added = (await cashier.get('clients')).body.clients.at(-1);
    assert.deepEqual(
      { ...added, created_at: typeof added.created_at },
      {
        id: 6,
        name: 'Divya',
        phone: '98400 77777',
        email: null,
        address: '5 Mount Road',
        district: 'Chennai',
        state: null,
        loyalty_points: 0,
        created_at: 'string',
      },
    );
    assert.match(added.created_at, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    assert.deepEqual((await cashier.get('data')).body.clients.at(-1), {
      id: 6,
      name: 'Divya',
      phone: '98400 77777',
    });
  });

  for (const [what, body, status, message] of [
    ['no phone', { name: 'X', phone: '   ' }, 400, 'Phone number is required'],
    [
      'a phone already known',
      { name: 'X', phone: '9840012345' },
      409,
      'A client with this phone number already exists',
    ],
    ['a bad email', { phone: '9000000000', email: 'not-an-email' }, 400, 'Invalid email: not-an-email'],
  ]) {
    test(`a client with ${what} is refused`, async () => {
      const res = await cashier.post('clients', body);
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
      assert.equal((await cashier.get('clients')).body.clients.length, 5);
    });
  }
});

describe('waiters', () => {
  test('created, edited and switched inactive through waiters/add', async () => {
    const created = await admin.post('waiters/add', {
      id: null,
      name: 'Ganesh',
      phone: '9840100005',
      email: '',
      is_active: 1,
    });
    assert.deepEqual(created.body, { status: true, message: 'Waiter created successfully' });
    let ganesh = (await admin.get('waiters/list')).body.waiters.find((w) => w.name === 'Ganesh');
    assert.equal(ganesh.id, 5);
    assert.equal(ganesh.is_active, 1);
    assert.equal(ganesh.handled_table_count, 0);

    const edited = await admin.post('waiters/add', { ...ganesh, phone: '9840100055', is_active: false });
    assert.deepEqual(edited.body, { status: true, message: 'Waiter updated successfully' });
    ganesh = (await admin.get('waiters/list')).body.waiters.find((w) => w.id === 5);
    assert.equal(ganesh.phone, '9840100055');
    assert.equal(ganesh.is_active, 0);
    assert.ok(!(await cashier.get('data')).body.waiters.some((w) => w.id === 5), 'no longer on duty');

    await admin.post('waiters/add', {
      id: 5,
      name: 'Ganesh',
      phone: '9840100055',
      email: null,
      is_active: 1,
    });
    assert.ok((await cashier.get('data')).body.waiters.some((w) => w.id === 5));
  });

  test('the tables handled count orders taken at a table, not cancelled ones', async () => {
    const counts = Object.fromEntries(
      (await admin.get('waiters/list')).body.waiters.map((w) => [w.name, w.handled_table_count]),
    );
    // Murugan: orders 1 and 6 (6 cancelled); Lakshmi: 3 and 8; Senthil: 5.
    assert.deepEqual(counts, { Murugan: 1, Lakshmi: 2, Senthil: 1, Kavitha: 0 });
  });

  for (const [what, body, status, message] of [
    ['no name', { id: null, name: '', phone: '9840100009' }, 400, 'Waiter name is required'],
    ['an unknown id', { id: 99, name: 'X', phone: '1' }, 404, 'Waiter not found'],
    [
      'a bad flag',
      { id: null, name: 'X', phone: '1', is_active: 'maybe' },
      400,
      'is_active must be 1, 0, true or false',
    ],
  ]) {
    test(`a waiter with ${what} is refused`, async () => {
      const res = await admin.post('waiters/add', body);
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
    });
  }
});

describe('users', () => {
  test('the list shows no passwords; an added account signs in with its own password', async () => {
    const list = (await admin.get('users/list')).body.users;
    assert.deepEqual(
      list.map((u) => [u.username, u.user_role, u.is_active]),
      [
        ['admin', 'admin', 1],
        ['cashier1', 'cashier', 1],
        ['waiter1', 'waiter', 1],
      ],
    );
    assert.ok(list.every((u) => Object.keys(u).join() === 'username,user_role,created_at,is_active'));

    const add = await admin.post('users/add', {
      username: 'cashier2',
      password: 'till-2',
      user_role: 'cashier',
    });
    assert.deepEqual(add.body, { status: true, message: 'User created successfully' });
    const signIn = await call(svc.baseUrl, 'POST', 'morvenline-demo/login', {
      body: { username: 'cashier2', password: 'till-2' },
    });
    assert.equal(signIn.body.user_type, 'cashier');
    const wrong = await call(svc.baseUrl, 'POST', 'morvenline-demo/login', {
      body: { username: 'cashier2', password: 'till-3' },
    });
    assert.equal(wrong.status, 401);
  });

  test('an account added to one restaurant cannot sign in to another', async () => {
    await admin.post('users/add', { username: 'demo-only', password: 'pw', user_role: 'cashier' });
    const res = await call(svc.baseUrl, 'POST', 'morvenline-harbour/login', {
      body: { username: 'demo-only', password: 'pw' },
    });
    assert.equal(res.status, 401);
  });

  for (const [what, body, status, message] of [
    [
      'a taken name',
      { username: 'Admin', password: 'x', user_role: 'admin' },
      409,
      'Username already exists',
    ],
    ['no password', { username: 'new', password: '', user_role: 'admin' }, 400, 'Password is required'],
    [
      'an unknown role',
      { username: 'new', password: 'x', user_role: 'owner' },
      400,
      'user_role must be admin, waiter or cashier',
    ],
  ]) {
    test(`an account with ${what} is refused`, async () => {
      const res = await admin.post('users/add', body);
      assert.equal(res.status, status);
      assert.deepEqual(res.body, { status: false, message });
      assert.equal((await admin.get('users/list')).body.users.length, 3);
    });
  }
});

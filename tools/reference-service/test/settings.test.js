import assert from 'node:assert/strict';
import { after, before, beforeEach, test } from 'node:test';
import { call, passwordOf, reset, session, startServiceProcess } from '../testing/service-process.js';

let svc;
let admin;
before(async () => {
  svc = await startServiceProcess(['--printer-port', '9401']);
  admin = await session(svc.baseUrl, 'admin');
});
after(() => svc.stop());
beforeEach(() => reset(svc.baseUrl));

test('the settings point the main printer at the given port and hold all thirteen keys', async () => {
  const { body } = await admin.get('settings');
  assert.equal(body.status, true);
  assert.deepEqual(Object.keys(body.settings), [
    'shop_name',
    'shop_address',
    'upi_id',
    'default_print_lang',
    'main_printer_name',
    'main_printer_ip',
    'main_printer_port',
    'parcel_printer_name',
    'parcel_printer_ip',
    'parcel_printer_port',
    'kitchen_printer_name',
    'kitchen_printer_ip',
    'kitchen_printer_port',
  ]);
  assert.equal(body.settings.main_printer_ip, '127.0.0.1');
  assert.equal(body.settings.main_printer_port, 9401);
  assert.equal(body.settings.shop_address.split('\n').length, 3);
});

test('saved settings are kept whole, extra keys included, and reach the next sign-in', async () => {
  const current = (await admin.get('settings')).body.settings;
  const saved = {
    ...current,
    shop_name: 'Morvenline Demo Restaurant (Mylapore)',
    default_print_lang: 'uni',
    parcel_printer_ip: '127.0.0.1',
    parcel_printer_port: 9402,
    branch_code: 'MYL-01',
  };
  const res = await admin.post('settings', saved);
  assert.deepEqual(res.body, { status: true, message: 'Settings saved successfully' });
  assert.deepEqual((await admin.get('settings')).body.settings, saved);
  const signIn = await call(svc.baseUrl, 'POST', 'morvenline-demo/login', {
    body: { username: 'cashier1', password: passwordOf('cashier1') },
  });
  assert.deepEqual(signIn.body.settings, saved);
  const other = await session(svc.baseUrl, 'admin', 'morvenline-harbour');
  assert.equal(
    (await other.get('settings')).body.settings.shop_name,
    'Morvenline Harbour Cafe',
    'per restaurant',
  );
});

test('settings without a shop name or not an object are refused and change nothing', async () => {
  for (const body of [{ shop_name: '' }, [1, 2], 'text']) {
    const res = await admin.post('settings', body);
    assert.equal(res.status, 400, JSON.stringify(body));
    assert.equal(res.body.status, false);
  }
  assert.equal((await admin.get('settings')).body.settings.shop_name, 'Morvenline Demo Restaurant');
});

import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type InstalledDouble } from '$lib/native/double/install';
import { SETTINGS_FILE, SETTINGS_KEY } from '$lib/settings/settings-store';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { installWebStorage } from '$lib/testing/web-storage';
import { SIGN_IN_CRASHED, SIGN_IN_FAILED, capitaliseWords, signIn } from './sign-in';

const settings = { shop_name: 'Demo', main_printer_port: '9100' };
let next: Reply;
let service: Awaited<ReturnType<typeof startLoopbackService>>;
let double: InstalledDouble;
let storage: ReturnType<typeof installWebStorage>;

beforeAll(async () => {
  service = await startLoopbackService(() => next);
});
afterAll(() => service.close());
beforeEach(() => {
  double = installBridgeDouble();
  storage = installWebStorage();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  double.remove();
  vi.restoreAllMocks();
});

describe('sign-in', () => {
  it('stores the session and the settings, and names the role home', async () => {
    next = json(200, { status: true, token: 'T', user_type: 'cashier', settings });
    const outcome = await signIn(service.base, 'demo', 'cashier1', 'pw');
    expect(outcome).toEqual({ ok: true, home: '/dash/demo/cashier/home' });
    expect(service.seen.at(-1)).toMatchObject({ method: 'POST', url: '/demo/login' });
    expect(JSON.parse(service.seen.at(-1)!.body)).toEqual({ username: 'cashier1', password: 'pw' });
    expect(service.seen.at(-1)!.headers.authorization).toBeUndefined();
    expect(storage.session.getItem('bauth')).toBe('T');
    expect(storage.session.getItem('username')).toBe('cashier1');
    expect(storage.session.getItem('user_type')).toBe('cashier');
    expect(double.native.storeOptions.get(SETTINGS_FILE)).toEqual({ autoSave: false });
    expect(double.native.files.get(SETTINGS_FILE)).toEqual({ [SETTINGS_KEY]: settings });
  });

  it('leaves the store alone when the answer has no settings', async () => {
    double.native.files.set(SETTINGS_FILE, { [SETTINGS_KEY]: { shop_name: 'Old' } });
    next = json(200, { status: true, token: 'T', user_type: 'admin' });
    expect(await signIn(service.base, 'demo', 'admin', 'pw')).toMatchObject({ ok: true });
    expect(double.native.callsOf('plugin:store|set')).toEqual([]);
    expect(double.native.files.get(SETTINGS_FILE)).toEqual({
      [SETTINGS_KEY]: { shop_name: 'Old' },
    });
  });

  it('goes on when the store fails', async () => {
    double.native.failNext.set('plugin:store|load', 'disk full');
    next = json(200, { status: true, token: 'T', user_type: 'admin', settings });
    expect(await signIn(service.base, 'demo', 'admin', 'pw')).toMatchObject({ ok: true });
    expect(storage.session.getItem('user_type')).toBe('admin');
    expect(console.error).toHaveBeenCalledWith(
      expect.stringContaining('billing may use default or stale data'),
      'disk full',
    );
  });

  it.each([
    [
      'status false with a message',
      json(200, { status: false, message: 'Invalid password' }),
      'Invalid password',
    ],
    [
      'HTTP failure with a message',
      json(401, { status: false, message: 'Wrong user' }),
      'Wrong user',
    ],
    ['HTTP failure without a message', json(500, { status: false }), SIGN_IN_FAILED],
    [
      'HTTP failure without JSON',
      { status: 502, body: 'oops', contentType: 'text/plain' },
      SIGN_IN_CRASHED,
    ],
    [
      'success that is not JSON',
      { status: 200, body: 'oops', contentType: 'text/plain' },
      SIGN_IN_CRASHED,
    ],
  ])('%s', async (_name, reply, error) => {
    next = reply;
    expect(await signIn(service.base, 'demo', 'admin', 'pw')).toEqual({ ok: false, error });
    expect(storage.session.length).toBe(0);
  });

  it('reports a service that cannot be reached', async () => {
    const closed = await startLoopbackService(() => next);
    await closed.close();
    expect(await signIn(closed.base, 'demo', 'admin', 'pw')).toEqual({
      ok: false,
      error: SIGN_IN_CRASHED,
    });
    expect(console.error).toHaveBeenCalledWith('Error during login:', expect.anything());
  });
});

describe('greeting', () => {
  it.each([
    ['Welcome morvenline demo restaurant', 'Welcome Morvenline Demo Restaurant'],
    ['Welcome Morvenline', 'Welcome Morvenline'],
  ])('%s', (text, shown) => expect(capitaliseWords(text)).toBe(shown));
});

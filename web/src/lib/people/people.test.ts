import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { MISSING_API_DATA } from '$lib/api/service';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { installWebStorage } from '$lib/testing/web-storage';
import {
  add_client,
  admin_address,
  build_clients_url,
  cashier_location,
  joined_date,
  load_clients,
  name_badge,
} from './clients';
import { clients_screen } from './clients-screen.svelte';
import { add_user, load_users, role_label } from './users';
import { edit_waiter_form, switch_waiter, waiter_body } from './waiters';

describe('build_clients_url', () => {
  it.each([
    ['http://h/', 'demo', 'http://h/demo/clients'],
    ['http://h///', 'demo', 'http://h/demo/clients'],
    ['http://h/NaN/', 'demo', 'http://h/demo/clients'],
    ['http://h/NaN/NaN/api/NaN/', 'demo', 'http://h/api/demo/clients'],
    // Only whole "/NaN/" segments go.
    ['http://h/NaNa/', 'demo', 'http://h/NaNa/demo/clients'],
  ])('%s + %s', (base, restaurant, url) => {
    expect(build_clients_url({ public_url: base, restaurant })).toBe(url);
  });

  it.each([[null], [{ public_url: '', restaurant: 'demo' }], [{ public_url: 'http://h/' }]])(
    'warns and gives nothing for %j',
    (data) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      expect(build_clients_url(data)).toBe('');
      expect(warn).toHaveBeenCalledWith(MISSING_API_DATA);
      warn.mockRestore();
    },
  );
});

describe('client fields as shown', () => {
  it.each([
    [{ address: 'A', district: 'D', state: 'S' }, 'A, D, S', 'A, D'],
    [{ address: 'A', district: null, state: null }, 'A, , ', 'A'],
    [{ address: null, district: 'D', state: 'S' }, 'N/A', ', D'],
    [{ address: null, district: null, state: 'S' }, 'N/A', '-'],
  ])('%j: admin %j, cashier %j', (c, admin, cashier) => {
    expect(admin_address(c)).toBe(admin);
    expect(cashier_location(c)).toBe(cashier);
  });

  it('dates, badges and roles', () => {
    expect(joined_date('2025-06-02 10:15:00')).toBe('2025-06-02');
    expect(joined_date(undefined)).toBe('');
    expect([name_badge('arun'), name_badge(null), name_badge('')]).toEqual(['A', '?', '?']);
    expect([role_label('cashier'), role_label('admin'), role_label('')]).toEqual([
      'Cashier',
      'Admin',
      '',
    ]);
  });
});

describe('waiter bodies', () => {
  it('an edit copies the whole record and sends the five fields', () => {
    const listed = {
      id: 3,
      name: 'Senthil',
      phone: '98401',
      email: null,
      is_active: 1,
      handled_table_count: 2,
      created_at: '2025-03-15 09:30:00',
    };
    const form = edit_waiter_form(listed);
    expect(form).toEqual(listed);
    expect(waiter_body(form)).toEqual({
      id: 3,
      name: 'Senthil',
      phone: '98401',
      email: null,
      is_active: 1,
    });
  });
});

describe('people calls over HTTP', () => {
  let reply: () => Reply = () => json(200, { status: true });
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService(() => reply());
  });
  afterAll(() => service.close());
  const data = () => ({ public_url: service.base, restaurant: 'demo', auth_token: 'tok' });

  it('clients load with the session token read at call time', async () => {
    reply = () => json(200, { status: true, clients: [{ id: 1, phone: '1' }] });
    expect(await load_clients(data(), fetch, () => 'live')).toEqual({
      kind: 'loaded',
      clients: [{ id: 1, phone: '1' }],
    });
    expect(service.seen.at(-1)!.headers.authorization).toBe('Bearer live');
    reply = () => json(200, { status: true, clients: { not: 'a list' } });
    expect(await load_clients(data(), fetch, () => 'live')).toEqual({
      kind: 'loaded',
      clients: [],
    });
  });

  it.each([
    [json(500, { status: false }), 'Failed to load clients.'],
    [json(200, { status: false, message: 'No access' }), 'No access'],
  ])('a refused clients load: %j', async (answer, text) => {
    reply = () => answer;
    expect(await load_clients(data(), fetch, () => 't')).toEqual({ kind: 'failed', error: text });
  });

  it('no token: nothing is asked', async () => {
    const seen = service.seen.length;
    expect(await load_clients(data(), fetch, () => null)).toEqual({
      kind: 'failed',
      error: 'Session expired. Please log in again.',
    });
    expect(service.seen.length).toBe(seen);
  });

  it('a new client goes with the phone trimmed and a missing token as "null"', async () => {
    reply = () => json(200, { status: true });
    const form = { name: 'N', phone: '  98 40  ', email: '', address: '', district: '', state: '' };
    expect(await add_client(data(), form, fetch, () => null)).toEqual({
      kind: 'added',
      success: 'Client created successfully.',
    });
    const last = service.seen.at(-1)!;
    expect(JSON.parse(last.body)).toEqual({ ...form, phone: '98 40' });
    expect(last.headers.authorization).toBe('Bearer null');
  });

  it('a refused or broken client add', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const form = { name: '', phone: '1', email: '', address: '', district: '', state: '' };
    reply = () => json(409, { status: false, message: 'Exists' });
    expect(await add_client(data(), form, fetch, () => 't')).toEqual({
      kind: 'failed',
      error: 'Exists',
    });
    reply = () => ({ status: 200, body: '<html>', contentType: 'text/html' });
    expect(await add_client(data(), form, fetch, () => 't')).toEqual({
      kind: 'failed',
      error: 'Error connecting to the API.',
    });
    log.mockRestore();
  });

  it('the waiter switch sends the opposite state', async () => {
    reply = () => json(200, { status: true });
    const waiter = { id: 4, name: 'Kavitha', phone: '1', email: null, is_active: 0 };
    expect((await switch_waiter(data(), waiter)).toast).toEqual({
      kind: 'success',
      message: 'Waiter Kavitha successfully activated.',
    });
    expect(JSON.parse(service.seen.at(-1)!.body)).toEqual({ ...waiter, is_active: 1 });
    reply = () => json(500, { status: false });
    expect((await switch_waiter(data(), { ...waiter, is_active: 1 })).toast).toEqual({
      kind: 'error',
      message: 'Error toggling status: Deactivate failed.',
    });
  });

  it('users: an HTTP failure of the add fails with its message', async () => {
    reply = () => json(409, { status: false, message: 'Username already exists' });
    const form = { username: 'a', password: 'b', user_role: 'cashier' as const };
    expect(await add_user(data(), form)).toEqual({
      kind: 'failed',
      error: 'Error creating user: Username already exists',
    });
    reply = () => json(200, { status: false, message: 'Refused' });
    expect(await add_user(data(), form)).toEqual({ kind: 'refused', alert: 'Refused' });
    reply = () => json(403, { status: false, message: 'Only administrators may do this' });
    expect(await load_users(data())).toEqual({
      ok: false,
      alert: 'Only administrators may do this',
    });
  });
});

describe('clients screen banners', () => {
  it('the timer of an earlier add clears the banners of a later one early', async () => {
    installWebStorage().session.setItem('bauth', 'tok');
    vi.useFakeTimers({ toFake: ['setTimeout'] });
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const answers = [
      { status: false, message: 'Exists' },
      { status: true, clients: [] },
      { status: true },
      { status: true, clients: [{ id: 1, phone: '2' }] },
    ];
    // In-process answers, so that the fake clock governs the whole exchange.
    const fetcher = (async () =>
      new Response(JSON.stringify(answers.shift()), { status: 200 })) as typeof fetch;
    const screen = clients_screen(() => ({ public_url: 'http://h/', restaurant: 'demo' }), fetcher);
    const submit = { preventDefault() {} } as SubmitEvent;
    screen.state.form.phone = '1';
    await screen.add(submit);
    expect(screen.state.error).toBe('Exists');
    vi.advanceTimersByTime(3000);
    screen.state.form.phone = '2';
    await screen.load();
    await screen.add(submit);
    expect(screen.state.success).toBe('Client created successfully.');
    expect(screen.state.clients).toEqual([{ id: 1, phone: '2' }]);
    vi.advanceTimersByTime(2000);
    expect(screen.state.success).toBeNull();
    log.mockRestore();
    vi.useRealTimers();
  });
});

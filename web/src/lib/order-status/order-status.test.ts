import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { OrderStatusRecord } from '$lib/api/records';
import { json, startLoopbackService, type Reply } from '$lib/testing/loopback-service';
import { installWebStorage } from '$lib/testing/web-storage';
import {
  EMPTY_QUERY,
  FETCH_FAILED,
  FETCH_REFUSED,
  NOT_FOUND,
  NO_TOKEN,
  UPDATE_FAILED,
  UPDATE_REFUSED,
  lookup_order,
  mark_paid,
  method_text,
  preselected_method,
  take_url_token,
} from './order-status';

const order = (over: Partial<OrderStatusRecord> = {}): OrderStatusRecord => ({
  id: 42,
  order_number: 'ORD-0042',
  order_status: 'new',
  payment_status: 'pending',
  payment_method: 'upi',
  total_amount: '120.00',
  ...over,
});

let next: Reply;
let service: Awaited<ReturnType<typeof startLoopbackService>>;
let storage: ReturnType<typeof installWebStorage>;
const session = () => ({ public_url: service.base, restaurant: 'demo' });

beforeAll(async () => {
  service = await startLoopbackService(() => next);
});
afterAll(() => service.close());
beforeEach(() => {
  storage = installWebStorage();
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe('token in the address', () => {
  it('moves the token into the session', () => {
    expect(take_url_token(new URL('http://x/a?token=abc.def'), storage.session)).toBe(true);
    expect(storage.session.getItem('bauth')).toBe('abc.def');
    expect(take_url_token(new URL('http://x/a'), storage.session)).toBe(false);
    expect(storage.session.getItem('bauth')).toBe('abc.def');
  });
});

describe('method choice', () => {
  it.each<[Partial<OrderStatusRecord>, string]>([
    [{ payment_status: 'pending', payment_method: 'upi' }, 'cash'],
    [{ payment_status: 'pending', payment_method: 'cash' }, 'cash'],
    [{ payment_status: 'paid', payment_method: 'upi' }, 'qr'],
    [{ payment_status: 'paid', payment_method: 'pg' }, 'pg'],
    [{ payment_status: 'new', payment_method: 'upi' }, 'qr'],
  ])('%j preselects %s', (over, method) => {
    expect(preselected_method(order(over))).toBe(method);
  });

  it.each<[Partial<OrderStatusRecord>, string, string]>([
    [{ payment_status: 'paid', payment_method: 'upi' }, 'cash', 'UPI / QR'],
    [{ payment_status: 'paid', payment_method: 'cash' }, 'qr', 'Cash'],
    [{ payment_status: 'pending' }, 'qr', 'UPI / QR (Pending)'],
    [{ payment_status: 'pending' }, 'cash', 'Cash (Pending)'],
  ])('%j with %s shows %s', (over, chosen, text) => {
    expect(method_text(order(over), chosen)).toBe(text);
  });
});

describe('lookup', () => {
  it('asks for a query and a token before sending anything', async () => {
    const before = service.seen.length;
    expect(await lookup_order(session(), '')).toEqual({ ok: false, error: EMPTY_QUERY });
    expect(await lookup_order(session(), '42')).toEqual({ ok: false, error: NO_TOKEN });
    expect(service.seen.length).toBe(before);
  });

  it('finds the order with the window token, the query as typed', async () => {
    storage.session.setItem('bauth', 'T1');
    next = json(200, { status: true, order: order() });
    expect(await lookup_order(session(), ' 42')).toEqual({
      ok: true,
      order: order(),
      method: 'cash',
    });
    const seen = service.seen.at(-1)!;
    expect(seen).toMatchObject({ method: 'GET', url: '/demo/orders/order-status/%2042' });
    expect(seen.headers).toMatchObject({
      authorization: 'Bearer T1',
      'content-type': 'application/json',
    });
  });

  it.each([
    ['ORD-0042', '/demo/orders/order-status/ORD-0042'],
    ['../../users', '/demo/orders/order-status/..%2F..%2Fusers'],
    ['7?x=1#y', '/demo/orders/order-status/7%3Fx%3D1%23y'],
  ])('sends %j as one path segment', async (query, url) => {
    storage.session.setItem('bauth', 'T1');
    next = json(200, { status: true, order: order() });
    await lookup_order(session(), query);
    expect(service.seen.at(-1)!.url).toBe(url);
  });

  it.each<[string, Reply, string]>([
    [
      'refused with a message',
      json(404, { status: false, message: 'Order not found' }),
      'Order not found',
    ],
    ['refused without one', json(500, { status: false }), FETCH_REFUSED],
    ['without an order', json(200, { status: true }), NOT_FOUND],
    ['status false', json(200, { status: false, order: order() }), NOT_FOUND],
    ['unreadable', { status: 200, body: 'x', contentType: 'text/plain' }, FETCH_FAILED],
    ['refused and unreadable', { status: 502, body: 'x', contentType: 'text/plain' }, FETCH_FAILED],
  ])('%s', async (_name, reply, error) => {
    storage.session.setItem('bauth', 'T1');
    next = reply;
    expect(await lookup_order(session(), '42')).toEqual({ ok: false, error });
  });
});

describe('mark as paid', () => {
  it('sends "upi" for the QR choice and takes the answer\'s method', async () => {
    storage.session.setItem('bauth', 'T2');
    next = json(200, { status: true, payment_method: 'upi' });
    expect(await mark_paid(session(), order(), 'qr')).toEqual({
      ok: true,
      order: order({ payment_status: 'paid', order_status: 'ready', payment_method: 'upi' }),
    });
    const seen = service.seen.at(-1)!;
    expect(seen).toMatchObject({ method: 'POST', url: '/demo/orders/order-status/42' });
    expect(JSON.parse(seen.body)).toEqual({ new_status: 'paid', payment_method: 'upi' });
    expect(seen.headers.authorization).toBe('Bearer T2');
  });

  it('keeps the sent method when the answer names none', async () => {
    storage.session.setItem('bauth', 'T2');
    next = json(200, { status: true });
    const outcome = await mark_paid(session(), order(), 'pg');
    expect(outcome.ok && outcome.order.payment_method).toBe('pg');
  });

  it.each<[string, Reply | null, string]>([
    ['without a token', null, NO_TOKEN],
    [
      'refused with a message',
      json(409, { status: false, message: 'Order is already paid' }),
      'Order is already paid',
    ],
    ['status false without a message', json(200, { status: false }), UPDATE_REFUSED],
    ['unreadable', { status: 200, body: '', contentType: 'text/plain' }, UPDATE_FAILED],
  ])('%s', async (_name, reply, error) => {
    if (reply) {
      storage.session.setItem('bauth', 'T2');
      next = reply;
    }
    expect(await mark_paid(session(), order(), 'cash')).toEqual({ ok: false, error });
  });
});

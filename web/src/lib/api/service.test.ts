import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { json, startLoopbackService } from '$lib/testing/loopback-service';
import {
  callService,
  failureText,
  restaurantListUrl,
  serviceHeaders,
  serviceUrl,
  succeeded,
} from './service';

describe('service URLs', () => {
  it.each([
    ['https://pos.example/', 'demo', 'login', 'https://pos.example/demo/login'],
    [
      'http://127.0.0.1:8787/',
      'demo',
      'orders/2026-01-05',
      'http://127.0.0.1:8787/demo/orders/2026-01-05',
    ],
    // Joined as plain text: nothing is encoded.
    ['http://h/', 'a b', 'orders/order-status/ 7', 'http://h/a b/orders/order-status/ 7'],
  ])('%s + %s + %s', (base, slug, path, url) => {
    expect(serviceUrl(base, slug, path)).toBe(url);
  });

  it('addresses the restaurant list without a slug', () => {
    expect(restaurantListUrl('http://127.0.0.1:8787/')).toBe(
      'http://127.0.0.1:8787/opendata/restaurants',
    );
  });

  it('sends the JSON content type always and the bearer token when given', () => {
    expect(serviceHeaders()).toEqual({ 'Content-Type': 'application/json' });
    expect(serviceHeaders('t0k')).toEqual({
      'Content-Type': 'application/json',
      Authorization: 'Bearer t0k',
    });
  });
});

describe('reading answers', () => {
  let service: Awaited<ReturnType<typeof startLoopbackService>>;
  beforeAll(async () => {
    service = await startLoopbackService((req) => {
      switch (req.url) {
        case '/ok':
          return json(200, { status: true, data: [1] });
        case '/refused':
          return json(200, { status: false, message: 'No such order' });
        case '/denied':
          return json(403, { status: false, message: 'Forbidden here' });
        case '/bare-error':
          return { status: 502, body: '<html>bad gateway</html>', contentType: 'text/html' };
        case '/not-json':
          return { status: 200, body: 'hello', contentType: 'text/plain' };
        default:
          return json(200, { status: true, echo: JSON.parse(req.body || 'null') });
      }
    });
  });
  afterAll(() => service.close());

  it('reads a successful envelope', async () => {
    const answer = await callService<{ data: number[] }>(service.base + 'ok');
    expect(succeeded(answer)).toBe(true);
    expect(answer.body?.data).toEqual([1]);
  });

  it('tells an answer with status false from an HTTP failure, and reads both messages', async () => {
    const refused = await callService(service.base + 'refused');
    expect(refused.ok).toBe(true);
    expect(succeeded(refused)).toBe(false);
    expect(failureText(refused, 'fallback')).toBe('No such order');
    const denied = await callService(service.base + 'denied');
    expect(denied).toMatchObject({ ok: false, httpStatus: 403 });
    expect(failureText(denied, 'fallback')).toBe('Forbidden here');
  });

  it('throws for a failed answer that is not JSON, unless its body is optional', async () => {
    await expect(callService(service.base + 'bare-error')).rejects.toThrow(SyntaxError);
    const answer = await callService(service.base + 'bare-error', { failureBodyOptional: true });
    expect(answer).toMatchObject({ ok: false, httpStatus: 502, body: null });
    expect(failureText(answer, 'Failed to fetch order details.')).toBe(
      'Failed to fetch order details.',
    );
  });

  it('throws for a successful answer that is not JSON', async () => {
    await expect(callService(service.base + 'not-json')).rejects.toThrow();
  });

  it('sends the method, the headers and the JSON body', async () => {
    const answer = await callService<{ echo: unknown }>(service.base + 'demo/login', {
      method: 'POST',
      headers: serviceHeaders('abc'),
      body: { username: 'admin', password: 'x' },
    });
    expect(answer.body?.echo).toEqual({ username: 'admin', password: 'x' });
    const seen = service.seen.at(-1)!;
    expect(seen.method).toBe('POST');
    expect(seen.headers['content-type']).toBe('application/json');
    expect(seen.headers.authorization).toBe('Bearer abc');
  });
});

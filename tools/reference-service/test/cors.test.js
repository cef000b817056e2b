import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { call, startServiceProcess } from '../testing/service-process.js';

let svc;
before(async () => (svc = await startServiceProcess()));
after(() => svc.stop());

const preflight = (origin, method = 'POST') =>
  call(svc.baseUrl, 'OPTIONS', 'morvenline-demo/orders/add', {
    headers: {
      Origin: origin,
      'Access-Control-Request-Method': method,
      'Access-Control-Request-Headers': 'authorization,content-type',
    },
  });

describe('CORS', () => {
  for (const origin of [
    'morvenline://localhost',
    'http://morvenline.localhost',
    'http://127.0.0.1:5173',
    'http://localhost:4173',
    'http://localhost',
  ]) {
    test(`a preflight from ${origin} is answered and the origin reflected`, async () => {
      const res = await preflight(origin, 'DELETE');
      assert.equal(res.status, 204);
      assert.equal(res.headers.get('access-control-allow-origin'), origin);
      assert.equal(res.headers.get('access-control-allow-methods'), 'GET, POST, PUT, DELETE, OPTIONS');
      assert.equal(res.headers.get('access-control-allow-headers'), 'Content-Type, Authorization');
      assert.match(res.headers.get('vary'), /Origin/);
    });
  }

  for (const origin of [
    'http://example.com',
    'http://127.0.0.1.example.com',
    'https://localhost:5173',
    'morvenline://localhost.evil',
    'http://morvenline.localhost:8080',
    'https://morvenline.localhost',
    'http://morvenline.localhost.evil',
    'null',
  ]) {
    test(`the origin ${origin} is not allowed`, async () => {
      const res = await preflight(origin);
      assert.equal(res.status, 204);
      assert.equal(res.headers.get('access-control-allow-origin'), null);
      const get = await call(svc.baseUrl, 'GET', 'opendata/restaurants', { headers: { Origin: origin } });
      assert.equal(get.headers.get('access-control-allow-origin'), null);
    });
  }

  test('answers and failures carry the headers, so pages can read their messages', async () => {
    const origin = 'morvenline://localhost';
    const list = await call(svc.baseUrl, 'GET', 'opendata/restaurants', { headers: { Origin: origin } });
    assert.equal(list.headers.get('access-control-allow-origin'), origin);
    const denied = await call(svc.baseUrl, 'GET', 'morvenline-demo/data', { headers: { Origin: origin } });
    assert.equal(denied.status, 401);
    assert.equal(denied.headers.get('access-control-allow-origin'), origin);
    const missing = await call(svc.baseUrl, 'GET', 'nowhere/data', { headers: { Origin: origin } });
    assert.equal(missing.status, 404);
    assert.equal(missing.headers.get('access-control-allow-origin'), origin);
  });
});

import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { productSalesPage } from './sales-state.svelte';

// A loopback service whose answer for the first day comes late.
let base = '';
let close: () => Promise<void>;
beforeAll(async () => {
  const server = createServer((req, res) => {
    const day = req.url?.split('/').at(-1);
    const orders = [
      {
        id: 1,
        order_status: 'completed',
        items: [{ product_id: 1, product_name: day, quantity: 1, total_price: 1 }],
      },
    ];
    const answer = () => {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(JSON.stringify({ status: true, orders }));
    };
    if (day === '2031-01-01') setTimeout(answer, 400);
    else answer();
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
  close = () => new Promise((resolve) => server.close(() => resolve()));
});
afterAll(() => close());

describe('productSalesPage', () => {
  it('shows the answer of the latest load when an older one arrives after it', async () => {
    const page = productSalesPage(
      () => ({ public_url: base, restaurant: 'demo', auth_token: 't' }),
      'daily',
    );
    expect(page.state.loading).toBe(false);
    const slow = page.load('2031-01-01');
    expect(page.state.loading).toBe(true);
    const quick = page.load('2031-01-02');
    await quick;
    expect(page.state.rows.map((r) => r.name)).toEqual(['2031-01-02']);
    expect(page.state.loading).toBe(false);
    await slow;
    expect(page.state.rows.map((r) => r.name)).toEqual(['2031-01-02']);
    expect(page.state.loading).toBe(false);
  });

  it('a failed load ends loading with the error and nothing shown', async () => {
    const page = productSalesPage(
      () => ({ public_url: 'http://127.0.0.1:9/', restaurant: 'demo', auth_token: 't' }),
      'daily',
    );
    await page.load('2031-01-02');
    expect(page.state).toMatchObject({
      rows: [],
      loading: false,
      totals: { totalItems: 0, totalRevenue: 0 },
    });
    expect(page.state.error).toBeTruthy();
  });
});

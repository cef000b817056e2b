import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, inject, it } from 'vitest';
import { launchBrowser, openSession } from './support/browser';
import { control } from './support/reference-service';
import { DEMO, SETTINGS_FILE } from './support/pages';
import { cashierToken } from './pos-support';

// Time to interactive of the order-entry screen: from opening its address until the menu is drawn
// and the last system-wide key is registered, with the sample menu (5 products in the first
// category) and with 200 products in it. The screen waits 500 ms before it loads, by design.
// A measurement, not a test: it runs only with MORVENLINE_BENCH=1 and prints its figures.
// MORVENLINE_BENCH=1 npx vitest run --config vitest.pages.config.ts tests/pages/pos-interactive.test.ts

const site = inject('siteUrl');
const serviceUrl = inject('serviceUrl');
const passwords = inject('passwords');

let browser: Browser;
let token: string;

async function adminToken(): Promise<string> {
  const response = await fetch(`${serviceUrl}${DEMO}/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: passwords.admin }),
  });
  return ((await response.json()) as { token: string }).token;
}

async function addProducts(count: number): Promise<void> {
  const admin = await adminToken();
  for (let i = 0; i < count; i++) {
    await fetch(`${serviceUrl}${DEMO}/products/add`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${admin}` },
      body: JSON.stringify({
        name: `Bench Item ${i}`,
        name_unicode: `பொருள் ${i}`,
        category_id: 1,
        original_price: '50.00',
        current_price: '45.50',
        is_available: 1,
      }),
    });
  }
}

const timings: Record<string, number[]> = {};

async function interactive(name: string, products: number): Promise<void> {
  const s = await openSession(browser);
  try {
    s.native.files.set(SETTINGS_FILE, { restaurant_settings: { main_printer_ip: '127.0.0.1' } });
    await s.page.goto(`${site}/splashscreen`);
    await s.page.evaluate((t) => {
      localStorage.setItem('restaurant', 'morvenline-demo');
      sessionStorage.setItem('user_type', 'cashier');
      sessionStorage.setItem('username', 'cashier1');
      sessionStorage.setItem('bauth', t);
    }, token);
    const start = Date.now();
    await s.page.goto(`${site}/dash/${DEMO}/cashier/home`);
    await s.page.getByText(`${products} Products`).waitFor({ timeout: 30_000 });
    (timings[`${name}, menu drawn`] ??= []).push(Date.now() - start);
    while (!s.native.shortcuts.has('Escape')) await new Promise((r) => setTimeout(r, 2));
    (timings[`${name}, keys registered`] ??= []).push(Date.now() - start);
  } finally {
    await s.close();
  }
}

describe.skipIf(!process.env.MORVENLINE_BENCH)('order-entry screen, time to interactive', () => {
  beforeAll(async () => {
    browser = await launchBrowser();
    await control(serviceUrl, 'reset');
    token = await cashierToken(serviceUrl, passwords.cashier1);
  });
  afterAll(async () => {
    for (const [name, ms] of Object.entries(timings)) {
      const sorted = [...ms].sort((a, b) => a - b);
      console.log(
        `${name}: median ${sorted[Math.floor(sorted.length / 2)]} ms, min ${sorted[0]} ms (n=${ms.length}; includes the screen's 500 ms start delay)`,
      );
    }
    await browser?.close();
    await control(serviceUrl, 'reset');
  });

  const ROUNDS = 8;

  it('sample menu (5 products shown)', async () => {
    await interactive('5 products', 5);
    for (let i = 0; i < ROUNDS; i++) await interactive('5 products', 5);
    for (const key of Object.keys(timings)) if (key.startsWith('5 ')) timings[key].shift();
  });

  it('200 more products in the first category', async () => {
    await addProducts(200);
    token = await cashierToken(serviceUrl, passwords.cashier1);
    await interactive('205 products', 205);
    for (let i = 0; i < ROUNDS; i++) await interactive('205 products', 205);
    for (const key of Object.keys(timings)) if (key.startsWith('205 ')) timings[key].shift();
  });
});

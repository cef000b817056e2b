import { afterAll, describe, it } from 'vitest';
import { openSession } from './support/browser';
import { pageSession, service, site, type PageSession } from './support/page-session';
import { serviceCall } from './support/service-calls';
import { DEMO, SETTINGS_FILE, seedStorage, sessionSeed } from './support/pages';

// Time to interactive of the order-entry screen: from opening its address until the menu is drawn
// and the last system-wide key is registered, with the sample menu (5 products in the first
// category) and with 200 products in it. The screen waits 500 ms before it loads, by design.
// A measurement, not a test: it runs only with MORVENLINE_BENCH=1 and prints its figures.
// MORVENLINE_BENCH=1 npx vitest run --config vitest.pages.config.ts tests/pages/pos-interactive.test.ts

// The block's browser and sign-ins, there while the measurement runs.
let kit: PageSession<'admin' | 'cashier1'>;

async function addProducts(count: number): Promise<void> {
  for (let i = 0; i < count; i++) {
    await serviceCall(service, kit.tokens.admin, 'POST', 'products/add', {
      name: `Bench Item ${i}`,
      name_unicode: `பொருள் ${i}`,
      category_id: 1,
      original_price: '50.00',
      current_price: '45.50',
      is_available: 1,
    });
  }
}

const timings: Record<string, number[]> = {};

async function interactive(name: string, products: number): Promise<void> {
  const s = await openSession(kit.browser);
  try {
    s.native.files.set(SETTINGS_FILE, { restaurant_settings: { main_printer_ip: '127.0.0.1' } });
    await seedStorage(s.page, site, sessionSeed('cashier', 'cashier1', kit.tokens.cashier1));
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

const notAsked = !process.env.MORVENLINE_BENCH;
// Nine openings of the screen a test: on a busy machine more than a test's minute.
const MEASURING = { timeout: 180_000 };

describe.skipIf(notAsked)('order-entry screen, time to interactive', MEASURING, () => {
  kit = pageSession({ reset: 'block', signIn: ['admin', 'cashier1'], session: 'none' });
  afterAll(async () => {
    for (const [name, ms] of Object.entries(timings)) {
      const sorted = [...ms].sort((a, b) => a - b);
      console.log(
        `${name}: median ${sorted[Math.floor(sorted.length / 2)]} ms, min ${sorted[0]} ms (n=${ms.length}; includes the screen's 500 ms start delay)`,
      );
    }
  });

  const ROUNDS = 8;

  it('sample menu (5 products shown)', async () => {
    await interactive('5 products', 5);
    for (let i = 0; i < ROUNDS; i++) await interactive('5 products', 5);
    for (const key of Object.keys(timings)) if (key.startsWith('5 ')) timings[key].shift();
  });

  it('200 more products in the first category', async () => {
    await addProducts(200);
    await interactive('205 products', 205);
    for (let i = 0; i < ROUNDS; i++) await interactive('205 products', 205);
    for (const key of Object.keys(timings)) if (key.startsWith('205 ')) timings[key].shift();
  });
});

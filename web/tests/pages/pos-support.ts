import type { Page } from 'playwright-core';
import { expect, vi } from 'vitest';
import type { Session } from './support/browser';
import { DEMO, SETTINGS_FILE, openWith } from './support/pages';

// Opening the order-entry screen as a signed-in cashier of the demo restaurant.

/** Polls wait long enough for a busy machine; a condition that holds ends them at once. */
export function patientPolls(): void {
  vi.setConfig({ expect: { poll: { timeout: 15_000, interval: 50 } } });
}

export const POS_KEYS = ['F1', 'F2', 'F3', 'F4', 'F5', 'F7', 'F8', 'F9', 'F10', 'F11', 'Escape'];

export async function cashierToken(serviceUrl: string, password: string): Promise<string> {
  const response = await fetch(`${serviceUrl}${DEMO}/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'cashier1', password }),
  });
  const body = (await response.json()) as { token: string };
  return body.token;
}

export interface StoredOrder {
  id: number;
  restaurant: string;
  order_type: string;
  payment_method: string;
  payment_status: string;
  total_amount: string;
  seating_table_id: number | null;
  client_id: number | null;
  created_at: string;
  items: { product_id: number; quantity: number; total_price: string }[];
}

export async function storedOrders(serviceUrl: string): Promise<StoredOrder[]> {
  const response = await fetch(`${serviceUrl}__control/orders?restaurant=${DEMO}`);
  return ((await response.json()) as { orders: StoredOrder[] }).orders;
}

export async function openPos(
  s: Session,
  site: string,
  token: string,
  settings: Record<string, unknown> = {},
): Promise<void> {
  s.native.files.set(SETTINGS_FILE, {
    restaurant_settings: {
      shop_name: 'Morvenline Demo Restaurant',
      shop_address: '12 Temple Street\nMylapore, Chennai 600004',
      upi_id: 'morvenlinedemo@okbank',
      default_print_lang: 'en',
      main_printer_name: 'Main Printer',
      main_printer_ip: '127.0.0.1',
      main_printer_port: '9100',
      ...settings,
    },
  });
  await s.page.addInitScript(recordToasts);
  await openWith(s.page, site, `/dash/${DEMO}/cashier/home`, {
    local: { restaurant: DEMO },
    session: { user_type: 'cashier', username: 'cashier1', bauth: token },
  });
  await s.page.getByTestId('product-grid').waitFor({ timeout: 20_000 });
  await expect.poll(() => s.native.shortcuts.has('Escape'), { timeout: 10_000 }).toBe(true);
}

export const card = (page: Page, name: string) =>
  page.getByTestId('product-card').filter({ hasText: name });

/** Every notification the page has shown so far, trimmed; they vanish on their own. */
export const toastTexts = (page: Page): Promise<string[]> =>
  page.evaluate(() => (window as unknown as { __toasts?: string[] }).__toasts ?? []);

// Records each notification as it appears.
function recordToasts() {
  const seen: string[] = [];
  (window as unknown as { __toasts: string[] }).__toasts = seen;
  const known = new WeakSet<Element>();
  new MutationObserver(() => {
    for (const el of document.querySelectorAll('[data-sonner-toast]')) {
      if (known.has(el)) continue;
      const text = (el.textContent ?? '').trim();
      if (text === '') continue;
      known.add(el);
      seen.push(text);
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

export const pressed = (page: Page, name: string) =>
  page.getByRole('button', { name, exact: true }).getAttribute('aria-pressed');

/**
 * A category of `count` available products put before the others through the admin calls, so the
 * screen opens on it; gives the products' ids in the order the service lists them.
 */
export async function seedLongCategory(
  serviceUrl: string,
  adminPassword: string,
  count: number,
): Promise<number[]> {
  const login = await fetch(`${serviceUrl}${DEMO}/login`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: 'admin', password: adminPassword }),
  });
  const { token } = (await login.json()) as { token: string };
  const call = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(`${serviceUrl}${DEMO}/${path}`, {
      method,
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path}: ${await response.text()}`);
    return response.json();
  };
  await call('POST', 'categories/add', { name: 'Long Menu' });
  const { categories } = (await call('GET', 'categories/list')) as {
    categories: { id: number; name: string }[];
  };
  const long = categories.find((c) => c.name === 'Long Menu')!;
  for (let i = 1; i <= count; i++) {
    await call('POST', 'products/add', {
      name: `Item ${i}`,
      category_id: long.id,
      original_price: 50,
      current_price: 40,
      image_url: '',
    });
  }
  await call('PUT', 'categories/list', { action: 'reorder', items: [{ id: long.id }] });
  const { products } = (await call('GET', 'products/list')) as {
    products: { id: number; category_id: number }[];
  };
  return products.filter((p) => p.category_id === long.id).map((p) => p.id);
}

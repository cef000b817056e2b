import type { Locator, Page } from 'playwright-core';
import { expect } from 'vitest';
import type { Session } from './support/browser';
import { DEMO, SETTINGS_FILE, openWith, sessionSeed } from './support/pages';
import { control } from './support/reference-service';
import { addCategory, serviceCall, tokenFor } from './support/service-calls';

// Opening the order-entry screen as a signed-in cashier of the demo restaurant.

export const POS_KEYS = ['F1', 'F2', 'F3', 'F4', 'F5', 'F7', 'F8', 'F9', 'F10', 'F11', 'Escape'];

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

const POS_PATH = `/dash/${DEMO}/cashier/home`;

/**
 * Opens the order-entry screen as the signed-in cashier, no settings stored, with the service
 * refusing its menu with `message`; gives the error banner once it shows.
 */
export async function openPosMenuRefused(
  s: Session,
  site: string,
  serviceUrl: string,
  token: string,
  message: string,
): Promise<Locator> {
  await control(serviceUrl, 'fail-next', {
    status: 200,
    body: { status: false, message },
    path: 'products/categorized',
  });
  s.native.files.set(SETTINGS_FILE, {});
  await openWith(s.page, site, POS_PATH, sessionSeed('cashier', 'cashier1', token));
  const banner = s.page.getByTestId('error-banner');
  await banner.waitFor();
  return banner;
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
  await openWith(s.page, site, POS_PATH, sessionSeed('cashier', 'cashier1', token));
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
  const token = await tokenFor(serviceUrl, 'admin', adminPassword);
  const call = (method: string, path: string, body?: unknown) =>
    serviceCall(serviceUrl, token, method, path, body);
  const long = await addCategory(serviceUrl, token, { name: 'Long Menu' });
  for (let i = 1; i <= count; i++) {
    await call('POST', 'products/add', {
      name: `Item ${i}`,
      category_id: long,
      original_price: 50,
      current_price: 40,
      image_url: '',
    });
  }
  await call('PUT', 'categories/list', { action: 'reorder', items: [{ id: long }] });
  const { products } = (await call('GET', 'products/list')) as {
    products: { id: number; category_id: number }[];
  };
  return products.filter((p) => p.category_id === long).map((p) => p.id);
}

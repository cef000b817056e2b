import type { Page } from 'playwright-core';
import { DEMO, openWith, sessionSeed } from './pages';

// Orders for the report pages, inserted through the service's control endpoint, and a signed-in
// session to open the pages with.

export interface OrderSeed {
  created_at: string;
  total_amount?: string | number;
  order_status?: string;
  order_type?: string;
  payment_method?: string;
  payment_status?: string;
  items?: Record<string, unknown>[];
  [key: string]: unknown;
}

export function orderOf(seed: OrderSeed): Record<string, unknown> {
  return {
    order_status: 'completed',
    order_type: 'dining',
    order_source: 'own',
    payment_method: 'cash',
    payment_status: 'paid',
    total_amount: '100.00',
    subtotal: '100.00',
    tax_amount: '0.00',
    discount_amount: '0.00',
    cashier_username: 'cashier1',
    items: [],
    ...seed,
  };
}

export function itemOf(
  product_id: number | null,
  product_name: string,
  quantity: number,
  total_price: string,
  product_name_tamil: string | null = null,
): Record<string, unknown> {
  return {
    product_id,
    product_name,
    product_name_tamil,
    quantity,
    unit_price: total_price,
    gst_amount: '0.00',
    total_price,
  };
}

export async function insertOrders(
  serviceUrl: string,
  orders: OrderSeed[],
  restaurant = DEMO,
): Promise<number[]> {
  const response = await fetch(`${serviceUrl}__control/orders`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ restaurant, orders: orders.map(orderOf) }),
  });
  if (!response.ok) throw new Error(`inserting orders: ${await response.text()}`);
  return ((await response.json()) as { ids: number[] }).ids;
}

/** Opens a dashboard path with a stored restaurant and a signed-in session. */
export async function openSignedIn(
  page: Page,
  site: string,
  path: string,
  role: 'admin' | 'cashier',
  token: string,
  restaurant = DEMO,
): Promise<void> {
  const username = role === 'admin' ? 'admin' : 'cashier1';
  await openWith(page, site, path, sessionSeed(role, username, token, restaurant));
}

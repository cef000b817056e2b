import type { Category, Client, Product, SeatingTable } from '$lib/api/records';

// The order-entry screen's choices as plain functions over its state.

export type PaymentMethod = 'cash' | 'upi' | 'pg';
export interface Payment {
  method: string;
  status: string;
}

/** Choosing a method marks the order paid. */
export function set_payment_method(_payment: Payment, method: string): Payment {
  return { method, status: 'paid' };
}

/** Pending is a credit sale, settled later in cash; other statuses keep the method. */
export function set_payment_status(payment: Payment, status: string): Payment {
  if (status === 'pending') return { method: 'cash', status };
  return { method: payment.method || 'cash', status };
}

/** The waiter after the current one, wrapping; the first when none is chosen; null without any. */
export function next_waiter<W extends { id: unknown }>(waiters: W[], current: unknown): W | null {
  if (waiters.length === 0) return null;
  const at = waiters.findIndex((w) => current !== null && String(w.id) === String(current));
  return waiters[(at + 1) % waiters.length];
}

/** dining -> delivery -> pickup -> dining; anything else starts again at dining. */
export function cycle_order_type(type: string): string {
  const t = type.trim().toLowerCase() || 'dining';
  if (t === 'dining') return 'delivery';
  if (t === 'delivery') return 'pickup';
  return 'dining';
}

/** Categories whose is_active is the number 1, in the service's order. */
export function activeCategories(categories: Category[]): Category[] {
  return categories.filter((c) => c.is_active === 1);
}

/** The available products of the first category with the active name. */
export function productsShown(categories: Category[], active: string): Product[] {
  const category = categories.find((c) => c.name === active);
  return (category?.products ?? []).filter((p) => p.is_available === 1);
}

export function displayName(
  product: Pick<Product, 'name' | 'name_unicode'>,
  language: string,
): string {
  return language === 'uni' && product.name_unicode ? product.name_unicode : product.name;
}

type ClientEntry = Pick<Client, 'id' | 'name'> & { phone?: string | number | null };

export function searchClients<C extends ClientEntry>(clients: C[], search: string): C[] {
  if (search.trim() === '') return clients;
  const lower = search.toLowerCase();
  return clients.filter(
    (c) =>
      (c.name ?? '').toLowerCase().includes(lower) ||
      (c.phone === null || c.phone === undefined ? '' : String(c.phone)).includes(search),
  );
}

export function searchTables(tables: SeatingTable[], search: string): SeatingTable[] {
  if (search.trim() === '') return tables;
  const lower = search.toLowerCase();
  return tables.filter((t) => (t.name ?? '').toLowerCase().includes(lower));
}

/** Accepts a call at most once per `ms`, counted from the previous accepted one. */
export function throttle(ms: number, now: () => number = () => Date.now()): () => boolean {
  let last = -Infinity;
  return () => {
    const t = now();
    if (t - last < ms) return false;
    last = t;
    return true;
  };
}

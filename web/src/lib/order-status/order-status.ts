import type { OrderStatusRecord, PaymentMethod } from '$lib/api/records';
import { serviceHeaders, serviceUrl } from '$lib/api/service';
import { currentToken, SessionKeys } from '$lib/session/storage';

// The order-status window: find an order by id or number, and mark a pending one paid. The
// window starts with an empty session; its token comes in the address and is read from session
// storage at each request.

export const EMPTY_QUERY = 'Please enter an Order ID or Order Number.';
export const NO_TOKEN = 'Authentication token missing. Please log in again.';
export const FETCH_REFUSED = 'Failed to fetch order details.';
export const NOT_FOUND = 'Order not found or invalid response.';
export const FETCH_FAILED = 'An error occurred while fetching the order.';
export const UPDATE_REFUSED = 'Failed to update payment status.';
export const UPDATE_FAILED = 'An error occurred while updating the payment status.';
export const UPDATED = 'Payment status updated successfully! Closing window...';
export const CLOSE_AFTER_MS = 500;

/** The screen's choice: "qr" is the service's "upi". */
export type MethodChoice = 'cash' | 'qr' | 'pg';

export const METHOD_CHOICES: readonly { value: MethodChoice; label: string }[] = [
  { value: 'cash', label: 'Cash' },
  { value: 'qr', label: 'UPI / QR' },
  { value: 'pg', label: 'Card / PG' },
];

export interface StatusSession {
  public_url: string;
  restaurant: string | null;
}

/**
 * Moves a token that came in the address into this window's session. Gives true when there was
 * one, so the page can drop the query from its address.
 */
export function take_url_token(url: URL, session: Storage = sessionStorage): boolean {
  const token = url.searchParams.get('token');
  if (token === null) return false;
  session.setItem(SessionKeys.token, token);
  return true;
}

/** The method to preselect for a found order. */
export function preselected_method(order: OrderStatusRecord): MethodChoice | string {
  if (order.payment_status === 'pending') return 'cash';
  return order.payment_method === 'upi' ? 'qr' : order.payment_method;
}

/** The method the service is sent for a choice. */
export function service_method(choice: MethodChoice | string): PaymentMethod | string {
  return choice === 'qr' ? 'upi' : choice;
}

const firstCapital = (text: string) => text.charAt(0).toUpperCase() + text.slice(1);

/** "Payment Method" of the order card. */
export function method_text(order: OrderStatusRecord, chosen: MethodChoice | string): string {
  if (is_paid(order)) {
    const method = String(order.payment_method ?? '');
    return method === 'upi' ? 'UPI / QR' : firstCapital(method);
  }
  return `${chosen === 'qr' ? 'UPI / QR' : firstCapital(String(chosen))} (Pending)`;
}

export function is_paid(order: Pick<OrderStatusRecord, 'payment_status'>): boolean {
  return order.payment_status === 'paid';
}

export type LookupOutcome =
  | { ok: true; order: OrderStatusRecord; method: MethodChoice | string }
  | { ok: false; error: string };

function statusUrl(session: StatusSession, rest: string): string {
  return serviceUrl(session.public_url, session.restaurant ?? '', `orders/order-status/${rest}`);
}

function messageOr(body: unknown, fallback: string): string {
  const message = (body as { message?: unknown } | null)?.message;
  return typeof message === 'string' && message !== '' ? message : fallback;
}

/**
 * GET {restaurant}/orders/order-status/{query}. The query is sent as typed, untrimmed, as one path
 * segment: "/", "?", "#" and ".." in it cannot reach another path of the service.
 */
export async function lookup_order(
  session: StatusSession,
  query: string,
  fetcher: typeof fetch = fetch,
): Promise<LookupOutcome> {
  if (query === '') return { ok: false, error: EMPTY_QUERY };
  const token = currentToken();
  if (!token) return { ok: false, error: NO_TOKEN };
  try {
    const response = await fetcher(statusUrl(session, encodeURIComponent(query)), {
      method: 'GET',
      headers: serviceHeaders(token),
    });
    const body = (await response.json()) as {
      status?: unknown;
      message?: unknown;
      order?: OrderStatusRecord | null;
    };
    if (!response.ok) return { ok: false, error: messageOr(body, FETCH_REFUSED) };
    if (body?.status === true && body.order && typeof body.order === 'object')
      return { ok: true, order: body.order, method: preselected_method(body.order) };
    return { ok: false, error: NOT_FOUND };
  } catch (err) {
    console.error('Error fetching order:', err);
    return { ok: false, error: FETCH_FAILED };
  }
}

export type UpdateOutcome = { ok: true; order: OrderStatusRecord } | { ok: false; error: string };

/** POST {restaurant}/orders/order-status/{id} with the new status "paid" and the method. */
export async function mark_paid(
  session: StatusSession,
  order: OrderStatusRecord,
  chosen: MethodChoice | string,
  fetcher: typeof fetch = fetch,
): Promise<UpdateOutcome> {
  const method = service_method(chosen);
  const token = currentToken();
  if (!token) return { ok: false, error: NO_TOKEN };
  try {
    const response = await fetcher(statusUrl(session, String(order.id)), {
      method: 'POST',
      headers: serviceHeaders(token),
      body: JSON.stringify({ new_status: 'paid', payment_method: method }),
    });
    const body = (await response.json()) as {
      status?: unknown;
      message?: unknown;
      payment_method?: unknown;
    };
    if (!response.ok || body?.status !== true)
      return { ok: false, error: messageOr(body, UPDATE_REFUSED) };
    const answered = body.payment_method;
    return {
      ok: true,
      order: {
        ...order,
        payment_status: 'paid',
        order_status: 'ready',
        payment_method: typeof answered === 'string' && answered !== '' ? answered : String(method),
      },
    };
  } catch (err) {
    console.error('Error updating payment status:', err);
    return { ok: false, error: UPDATE_FAILED };
  }
}

import type { OrderRecord, OrdersPayload } from '$lib/api/records';
import { callService, failureText, serviceHeaders, serviceUrl } from '$lib/api/service';
import { errorText } from '$lib/billing/money';
import { first_of_each_id } from '$lib/api/unique-ids';
import { confirm } from '$lib/native/dialog';
import type { SessionData } from '$lib/session/session-data';

// The daily report's calls to the cloud service: the orders of one day, and cancelling a bill.
// Both carry the session's bearer token.

export const LOAD_FAILED = 'Failed to load bills.';
export const CANCEL_REFUSED = 'Failed to cancel order.';
export const CANCEL_FAILED = 'Failed to cancel bill.';
export const CANCEL_QUESTION = 'Are you sure you want to cancel this order?';

export type ServiceSession = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

export type BillsOutcome = { ok: true; orders: OrderRecord[] } | { ok: false; error: string };

function urlOf(session: ServiceSession, path: string): string {
  return serviceUrl(session.public_url, session.restaurant ?? '', path);
}

/** GET {restaurant}/orders/{date}: the day's orders, each with a list of items. */
export async function fetch_bills(
  session: ServiceSession,
  date: string,
  fetcher: typeof fetch = fetch,
): Promise<BillsOutcome> {
  try {
    const answer = await callService<OrdersPayload>(
      urlOf(session, `orders/${date}`),
      { headers: serviceHeaders(session.auth_token) },
      fetcher,
    );
    if (!answer.ok) return { ok: false, error: failureText(answer, LOAD_FAILED) };
    if (!answer.body?.status) return { ok: false, error: failureText(answer, LOAD_FAILED) };
    const orders = Array.isArray(answer.body.orders) ? answer.body.orders : [];
    // Each bill once: the bill list is keyed by id.
    return {
      ok: true,
      orders: first_of_each_id(orders, 'Bills').map((o) => ({ ...o, items: o.items ?? [] })),
    };
  } catch (err) {
    return { ok: false, error: `Error fetching bills: ${errorText(err)}` };
  }
}

export type CancelOutcome =
  { outcome: 'declined' } | { outcome: 'cancelled' } | { outcome: 'failed'; error: string };

/** Asks first; on yes, DELETE {restaurant}/orders/{id}/cancel_order. */
export async function cancel_bill(
  session: ServiceSession,
  id: number | string,
  fetcher: typeof fetch = fetch,
): Promise<CancelOutcome> {
  const yes = await confirm(CANCEL_QUESTION, {
    title: 'Cancel Order',
    kind: 'warning',
    defaultButton: 'cancel',
  });
  if (!yes) return { outcome: 'declined' };
  try {
    const answer = await callService(
      urlOf(session, `orders/${id}/cancel_order`),
      { method: 'DELETE', headers: serviceHeaders(session.auth_token) },
      fetcher,
    );
    if (!answer.ok) return { outcome: 'failed', error: failureText(answer, CANCEL_REFUSED) };
    if (!answer.body?.status)
      return { outcome: 'failed', error: failureText(answer, CANCEL_FAILED) };
    console.log('Order Cancelled successfully');
    return { outcome: 'cancelled' };
  } catch (err) {
    return { outcome: 'failed', error: `Error canceling bill: ${errorText(err)}` };
  }
}

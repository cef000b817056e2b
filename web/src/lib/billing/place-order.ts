import { callService, serviceHeaders, serviceUrl } from '$lib/api/service';
import type { OrderAddedPayload } from '$lib/api/records';
import { currentToken } from '$lib/session/storage';
import {
  completed_bill,
  order_draft,
  order_payload,
  type OrderDraft,
  type ScreenOrder,
} from './new-order';
import type { PrinterTarget } from './printer-choice';
import type { BillData, OrderPayload } from './records';

// Posting a new order to the service and completing its bill with the id the service gave.

export const SESSION_EXPIRED = 'Session expired. Please log in again.';
export const ORDER_FAILED = 'Something went wrong while placing the order.';

export interface OrderContext {
  public_url: string;
  restaurant: string | null;
  /** The error banner; null clears it. */
  setError(text: string | null): void;
  fetcher?: typeof fetch;
}

/**
 * Gives the completed bill, or null after putting the reason in the banner. `target`: the printer
 * already chosen for the bill (else the order's own choice).
 */
export async function place_order(
  order: ScreenOrder,
  context: OrderContext,
  target?: PrinterTarget,
): Promise<BillData | null> {
  const draft = order_draft(order, target);
  return post_order(draft, order_payload(draft, order.settings), context);
}

/** `place_order` for a bill and body already built from the screen's state. */
export async function post_order(
  draft: OrderDraft,
  payload: OrderPayload,
  context: OrderContext,
): Promise<BillData | null> {
  context.setError(null);
  const token = currentToken();
  if (!token) {
    context.setError(SESSION_EXPIRED);
    return null;
  }
  try {
    const answer = await callService<OrderAddedPayload>(
      serviceUrl(context.public_url, context.restaurant ?? '', 'orders/add'),
      { method: 'POST', headers: serviceHeaders(token), body: payload },
      context.fetcher,
    );
    if (answer.body === null) throw new Error(`HTTP ${answer.httpStatus} without a JSON answer`);
    if (!answer.ok || answer.body.status !== true) {
      const message = answer.body.message;
      context.setError(`Order API Error: ${message ? message : 'Submission failed'}`);
      console.error('Order submission failed:', answer.body);
      return null;
    }
    return completed_bill(draft, answer.body.order_id);
  } catch (err) {
    console.error('Order API error:', err);
    context.setError(ORDER_FAILED);
    return null;
  }
}

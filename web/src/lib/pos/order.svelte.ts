import { ist_order_stamp } from '$lib/billing/order-stamp';
import type { ServiceId } from '$lib/billing/records';
import { subtotal_of, type CartLine } from './cart';
import { next_waiter, set_payment_method, set_payment_status } from './choices';

// The order being taken on the order-entry screen: its cart and subtotal, type, table, waiter,
// customer and payment, and the stamp it will be stored under.

export const WALK_IN = { id: null, name: 'Walk in' } as { id: ServiceId | null; name: string };

export function pos_order() {
  const o = $state({
    cart: [] as CartLine[],
    subtotal: 0,
    orderType: 'dining',
    tableId: 1 as ServiceId,
    waiterId: null as ServiceId | null,
    clientId: null as ServiceId | null,
    customer: { ...WALK_IN },
    paymentMethod: 'cash',
    paymentStatus: 'paid',
    orderStamp: ist_order_stamp(),
  });

  function setCart(next: CartLine[]) {
    o.cart = next;
    o.subtotal = subtotal_of(next);
  }
  function choosePayment(method: string) {
    ({ method: o.paymentMethod, status: o.paymentStatus } = set_payment_method(
      { method: o.paymentMethod, status: o.paymentStatus },
      method,
    ));
  }
  function chooseStatus(status: string) {
    ({ method: o.paymentMethod, status: o.paymentStatus } = set_payment_status(
      { method: o.paymentMethod, status: o.paymentStatus },
      status,
    ));
  }
  /** Gives the chosen waiter's name, or null when there are no waiters. */
  function nextWaiter(waiters: { id: ServiceId; name: string }[]): string | null {
    const next = next_waiter(waiters, o.waiterId);
    if (!next) return null;
    o.waiterId = next.id;
    return next.name;
  }
  /** The screen after an order is done: an empty cart, table 1, walk-in customer, paid in cash. */
  function reset() {
    setCart([]);
    o.tableId = 1;
    o.waiterId = null;
    o.clientId = null;
    o.customer = { ...WALK_IN };
    o.paymentMethod = 'cash';
    o.paymentStatus = 'paid';
    o.orderStamp = ist_order_stamp();
  }

  /** The order's own part of what a submission sends, detached from the screen's state. */
  function snapshot() {
    return {
      cart: $state.snapshot(o.cart) as CartLine[],
      subtotal: o.subtotal,
      order_type: o.orderType,
      table_id: o.tableId,
      waiter_id: o.waiterId,
      client_id: o.clientId,
      payment_method: o.paymentMethod,
      payment_status: o.paymentStatus,
      order_stamp: o.orderStamp,
    };
  }

  return { o, setCart, choosePayment, chooseStatus, nextWaiter, reset, snapshot };
}

import type { OrderRecord } from '$lib/api/records';
import { amountOf } from '$lib/billing/money';

// The day's payment totals and the bill list each total card filters to. Both follow the same
// rules, so a filtered list holds exactly the bills that make up its card's value.

export type BillFilter = 'all' | 'cash' | 'upi' | 'pg' | 'pending';

export const BILL_FILTERS: readonly BillFilter[] = ['all', 'cash', 'upi', 'pg', 'pending'];

/** Texts with two decimals once computed; the number 0 before the first successful load. */
export interface PaymentTotals {
  total: string | number;
  cash: string | number;
  upi: string | number;
  pg: string | number;
  pending: string | number;
}

export function zero_totals(): PaymentTotals {
  return { total: 0, cash: 0, upi: 0, pg: 0, pending: 0 };
}

/** Only the exact word counts: "Cancelled" is an ordinary bill on these screens. */
export function is_cancelled(bill: Pick<OrderRecord, 'order_status'>): boolean {
  return bill.order_status === 'cancelled';
}

const lower = (value: unknown) => (typeof value === 'string' ? value.toLowerCase() : '');

function isSettled(bill: Pick<OrderRecord, 'payment_status'>): boolean {
  const status = lower(bill.payment_status);
  return status === 'paid' || status === 'completed';
}

function isOutstanding(bill: Pick<OrderRecord, 'payment_status'>): boolean {
  const status = lower(bill.payment_status);
  return status === 'pending' || status === 'new';
}

export function compute_payment_totals(bills: readonly OrderRecord[]): PaymentTotals {
  const sums = { total: 0, cash: 0, upi: 0, pg: 0, pending: 0 };
  for (const bill of bills) {
    if (is_cancelled(bill)) continue;
    const amount = amountOf(bill.total_amount);
    sums.total += amount;
    const method = lower(bill.payment_method);
    if (isSettled(bill)) {
      if (method === 'cash' || method === 'upi' || method === 'pg') sums[method] += amount;
    } else if (isOutstanding(bill)) {
      sums.pending += amount;
    }
  }
  return {
    total: sums.total.toFixed(2),
    cash: sums.cash.toFixed(2),
    upi: sums.upi.toFixed(2),
    pg: sums.pg.toFixed(2),
    pending: sums.pending.toFixed(2),
  };
}

function matches(bill: OrderRecord, filter: BillFilter): boolean {
  if (filter === 'all') return true;
  if (is_cancelled(bill)) return false;
  if (filter === 'pending') return isOutstanding(bill);
  return isSettled(bill) && lower(bill.payment_method) === filter;
}

/** The bills of the active filter, highest id first. */
export function visible_bills(bills: readonly OrderRecord[], filter: BillFilter): OrderRecord[] {
  return bills.filter((bill) => matches(bill, filter)).sort((a, b) => Number(b.id) - Number(a.id));
}

export type StatusTone = 'green' | 'yellow' | 'red' | 'grey';

const TONES: Record<string, StatusTone> = {
  paid: 'green',
  completed: 'green',
  ready: 'green',
  pending: 'yellow',
  new: 'yellow',
  preparing: 'yellow',
  failed: 'red',
  cancelled: 'red',
};

export function status_tone(paymentStatus: unknown): StatusTone {
  return TONES[lower(paymentStatus)] ?? 'grey';
}

const CLASSES: Record<StatusTone, string> = {
  green: 'text-green-600 font-semibold',
  yellow: 'text-yellow-600 font-semibold',
  red: 'text-red-600 font-semibold',
  grey: 'text-gray-500',
};

/** The colour of a payment status on the bill lists. */
export function payment_status_class(paymentStatus: unknown): string {
  return CLASSES[status_tone(paymentStatus)];
}

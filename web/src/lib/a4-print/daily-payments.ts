import type { OrderRecord, OrdersPayload } from '$lib/api/records';
import { callService, serviceHeaders, serviceUrl } from '$lib/api/service';
import { numberOf } from '$lib/product-sales/numbers';
import type { ServiceAccess } from '$lib/product-sales/load';

// Every bill of one date for the A4 payments report.

export const DAILY_STATE = {
  loading: 'Loading...',
  none: 'No Bills Found Today',
  error: 'Error fetching data',
} as const;

export interface CollectionTotals {
  total: number;
  cash: number;
  qr: number;
}

export type DailyPayments =
  | { kind: 'bills'; bills: OrderRecord[]; totals: CollectionTotals }
  | { kind: 'state'; text: string };

const isCancelled = (bill: OrderRecord) => bill.order_status === 'cancelled';

/**
 * What the day collected: every bill that is not cancelled counts in `total` whatever its payment
 * status; cash bills in `cash`, QR and UPI bills in `qr`, card bills in `total` only.
 */
export function collection_totals(bills: readonly OrderRecord[]): CollectionTotals {
  const totals: CollectionTotals = { total: 0, cash: 0, qr: 0 };
  for (const bill of bills) {
    if (isCancelled(bill)) continue;
    const amount = numberOf(bill.total_amount);
    totals.total += amount;
    if (bill.payment_method === 'cash') totals.cash += amount;
    if (bill.payment_method === 'qr' || bill.payment_method === 'upi') totals.qr += amount;
  }
  return totals;
}

export interface BillRow {
  position: number;
  billId: string;
  status: 'Cancelled' | 'Fullfilled';
  type: string;
  amount: string;
  createdAt: string;
  cancelled: boolean;
}

/** The cells of a bill at `position` (from 1). */
export function bill_row(bill: OrderRecord, position: number): BillRow {
  const cancelled = isCancelled(bill);
  return {
    position,
    billId: `QBN-${bill.id}`,
    status: cancelled ? 'Cancelled' : 'Fullfilled',
    type: bill.order_type || 'N/A',
    amount: `₹ ${bill.total_amount} - ${bill.payment_method}`,
    createdAt: String(bill.created_at ?? ''),
    cancelled,
  };
}

/** The date's bills, oldest first (the service lists them newest first), and their totals. */
export async function load_daily_payments(
  access: ServiceAccess,
  date: string,
  fetcher: typeof fetch = fetch,
): Promise<DailyPayments> {
  try {
    const answer = await callService<OrdersPayload>(
      serviceUrl(access.public_url, access.restaurant ?? '', `orders/${date}`),
      { headers: serviceHeaders(access.auth_token) },
      fetcher,
    );
    const orders = answer.body?.orders;
    if (!answer.ok || !Array.isArray(orders)) return { kind: 'state', text: DAILY_STATE.error };
    const bills = [...orders].reverse();
    if (bills.length === 0) return { kind: 'state', text: DAILY_STATE.none };
    return { kind: 'bills', bills, totals: collection_totals(bills) };
  } catch {
    return { kind: 'state', text: DAILY_STATE.error };
  }
}

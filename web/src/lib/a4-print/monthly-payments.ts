import type { MonthlyDayRow, MonthlyPayload, MonthlySummary } from '$lib/api/records';
import { callService, serviceHeaders, serviceUrl } from '$lib/api/service';
import { monthlyPath } from '$lib/monthly/load';
import { numberOf, twoDecimals } from '$lib/product-sales/numbers';
import type { ServiceAccess } from '$lib/product-sales/load';

// Every day of one month for the A4 payments report.

export const MONTHLY_STATE = {
  loading: 'Loading...',
  none: 'No Data Found',
  error: 'Error fetching data',
} as const;

export interface PaymentDay {
  order_date: string;
  cash: number;
  qr: number;
  /** Cash and QR added up; the service's day total is not used. */
  total: number;
}

/** Day cells: cash and QR in their shortest decimal form, the total with two decimals. */
export function day_cells(day: PaymentDay): {
  date: string;
  cash: string;
  qr: string;
  total: string;
} {
  return {
    date: day.order_date,
    cash: String(day.cash),
    qr: String(day.qr),
    total: twoDecimals(day.total),
  };
}

export function payment_day(row: MonthlyDayRow): PaymentDay {
  const cash = numberOf(row.cash_amount);
  const qr = numberOf(row.qr_amount);
  return { order_date: String(row.order_date ?? ''), cash, qr, total: cash + qr };
}

/** The summary as sent; without one, the sums over the days with two decimals. */
export function summary_of(
  days: readonly PaymentDay[],
  sent: MonthlySummary | null | undefined,
): MonthlySummary {
  if (sent) return sent;
  const sum = (pick: (d: PaymentDay) => number) =>
    twoDecimals(days.reduce((s, d) => s + pick(d), 0));
  return {
    total_monthly_cash: sum((d) => d.cash),
    total_monthly_qr_amount: sum((d) => d.qr),
    total_monthly_amount: sum((d) => d.total),
  };
}

export type MonthlyPayments =
  { kind: 'days'; days: PaymentDay[]; summary: MonthlySummary } | { kind: 'state'; text: string };

export async function load_monthly_payments(
  access: ServiceAccess,
  month: string,
  fetcher: typeof fetch = fetch,
): Promise<MonthlyPayments> {
  try {
    const answer = await callService<MonthlyPayload>(
      serviceUrl(access.public_url, access.restaurant ?? '', monthlyPath(month)),
      { headers: serviceHeaders(access.auth_token) },
      fetcher,
    );
    const daily = answer.body?.daily;
    if (!answer.ok || !Array.isArray(daily)) return { kind: 'state', text: MONTHLY_STATE.error };
    const days = daily.map(payment_day);
    if (days.length === 0) return { kind: 'state', text: MONTHLY_STATE.none };
    return { kind: 'days', days, summary: summary_of(days, answer.body?.summary) };
  } catch {
    return { kind: 'state', text: MONTHLY_STATE.error };
  }
}

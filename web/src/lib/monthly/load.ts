import type { MonthlyDayRow, MonthlyPayload, MonthlySummary } from '$lib/api/records';
import { callService, failureText, serviceHeaders, serviceUrl } from '$lib/api/service';
import { failureMessage } from '$lib/product-sales/numbers';
import type { ServiceAccess } from '$lib/product-sales/load';

export const LOAD_FAILED = 'Failed to load monthly data.';
export const BILLS_FAILED = 'Failed to load bills';
export const FETCH_ERROR_PREFIX = 'Error fetching bills: ';

export function zeroSummary(): MonthlySummary {
  return { total_monthly_cash: 0, total_monthly_qr_amount: 0, total_monthly_amount: 0 };
}

export type MonthlyReportLoad =
  { ok: true; daily: MonthlyDayRow[]; summary: MonthlySummary } | { ok: false; error: string };

export function monthlyPath(month: string): string {
  return `orders/monthly/${month}`;
}

/** The month's day rows and summary, or the text of the failure. */
export async function load_monthly_report(
  access: ServiceAccess,
  month: string,
  fetcher: typeof fetch = fetch,
): Promise<MonthlyReportLoad> {
  try {
    const answer = await callService<MonthlyPayload>(
      serviceUrl(access.public_url, access.restaurant ?? '', monthlyPath(month)),
      { headers: serviceHeaders(access.auth_token) },
      fetcher,
    );
    if (!answer.ok) return { ok: false, error: failureText(answer, LOAD_FAILED) };
    const body = answer.body;
    if (!body?.status) return { ok: false, error: failureText(answer, BILLS_FAILED) };
    return {
      ok: true,
      daily: Array.isArray(body.daily) ? body.daily : [],
      summary: body.summary ?? zeroSummary(),
    };
  } catch (err) {
    return { ok: false, error: FETCH_ERROR_PREFIX + failureMessage(err) };
  }
}

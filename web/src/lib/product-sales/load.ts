import type { OrdersPayload } from '$lib/api/records';
import { callService, failureText, serviceHeaders, serviceUrl } from '$lib/api/service';
import type { SessionData } from '$lib/session/session-data';
import {
  aggregate_product_sales,
  emptyTotals,
  type ProductSales,
  type ProductSalesPeriod,
} from './aggregate';
import { failureMessage } from './numbers';

export const FETCH_FAILED = 'Failed to fetch sales data.';
export const NO_DATA: Record<ProductSalesPeriod, string> = {
  daily: 'No data found.',
  monthly: 'No data found for this month.',
};

export type ServiceAccess = Pick<SessionData, 'public_url' | 'restaurant' | 'auth_token'>;

export interface ProductSalesLoad extends ProductSales {
  error: string | null;
}

/** The call of a period: the day's orders, or the month's orders. */
export function productSalesPath(period: ProductSalesPeriod, value: string): string {
  return period === 'daily' ? `orders/${value}` : `orders/monthly_report/${value}`;
}

/**
 * Fetches the orders of the date or month and adds them up. A failure gives no rows, zero totals
 * and its text.
 */
export async function load_product_sales(
  access: ServiceAccess,
  period: ProductSalesPeriod,
  value: string,
  fetcher: typeof fetch = fetch,
): Promise<ProductSalesLoad> {
  const failed = (error: string): ProductSalesLoad => ({ rows: [], totals: emptyTotals(), error });
  try {
    const answer = await callService<OrdersPayload>(
      serviceUrl(access.public_url, access.restaurant ?? '', productSalesPath(period, value)),
      // The daily pages give one fixed text for every HTTP failure; the monthly page reads the
      // failed answer's message.
      { headers: serviceHeaders(access.auth_token), failureBodyOptional: period === 'daily' },
      fetcher,
    );
    if (!answer.ok) {
      return failed(period === 'daily' ? FETCH_FAILED : failureText(answer, FETCH_FAILED));
    }
    const body = answer.body;
    if (body?.status && Array.isArray(body.orders)) {
      return { ...aggregate_product_sales(body.orders, period), error: null };
    }
    return failed(failureText(answer, NO_DATA[period]));
  } catch (err) {
    return failed(failureMessage(err));
  }
}

import type { OrderRecord } from '$lib/api/records';
import { numberOf } from './numbers';

// Adds up the items of a period's orders per product and lists the products by quantity sold.

export interface ProductSalesRow {
  /** The item's `product_id` as the service sends it; null for items without one. */
  id: unknown;
  name: string;
  name_tamil: string;
  quantity: number;
  revenue: number;
}

export interface ProductSalesTotals {
  totalItems: number;
  totalRevenue: number;
}

/** Which page adds up: the daily pages or the monthly page. */
export type ProductSalesPeriod = 'daily' | 'monthly';

export interface ProductSales {
  rows: ProductSalesRow[];
  totals: ProductSalesTotals;
}

export const UNKNOWN_ITEM = 'Unknown Item';

export function emptyTotals(): ProductSalesTotals {
  return { totalItems: 0, totalRevenue: 0 };
}

/** Empty, zero and missing product ids. */
function hasProductId(id: unknown): boolean {
  if (id === undefined || id === null) return false;
  if (typeof id === 'string') return id.trim() !== '' && Number(id.trim()) !== 0;
  return Number(id) !== 0;
}

/**
 * The rows and totals of the orders, in the order the service lists them. Cancelled orders count
 * nowhere; the monthly page leaves out items without a product id, the daily pages add those up
 * in one row of their own.
 */
export function aggregate_product_sales(
  orders: readonly OrderRecord[],
  period: ProductSalesPeriod,
): ProductSales {
  const byProduct = new Map<unknown, ProductSalesRow>();
  for (const order of orders) {
    if (order.order_status === 'cancelled') continue;
    for (const item of order.items ?? []) {
      if (period === 'monthly' && !hasProductId(item.product_id)) continue;
      const key = item.product_id ?? null;
      let row = byProduct.get(key);
      if (!row) {
        const name = item.product_name ?? '';
        row = {
          id: key,
          name: period === 'monthly' && name === '' ? UNKNOWN_ITEM : name,
          name_tamil: item.product_name_tamil ?? '',
          quantity: 0,
          revenue: 0,
        };
        byProduct.set(key, row);
      }
      row.quantity += numberOf(item.quantity);
      row.revenue += numberOf(item.total_price);
    }
  }
  // Array.prototype.sort is stable: equal quantities keep the order of first mention.
  const rows = [...byProduct.values()].sort((a, b) => b.quantity - a.quantity);
  return {
    rows,
    totals: {
      totalItems: rows.reduce((sum, row) => sum + row.quantity, 0),
      totalRevenue: rows.reduce((sum, row) => sum + row.revenue, 0),
    },
  };
}

import { untrack } from 'svelte';
import { local_date, utc_month } from '$lib/monthly/periods';
import { emptyTotals, type ProductSalesPeriod, type ProductSalesRow } from './aggregate';
import { load_product_sales, type ServiceAccess } from './load';

export interface ProductSalesState {
  rows: ProductSalesRow[];
  totals: ReturnType<typeof emptyTotals>;
  /** False until the first load starts. */
  loading: boolean;
  error: string | null;
}

/**
 * The state of a product-sales page and its load. A load empties what is shown when it starts;
 * only the answer of the latest load is shown, so a quick change of the period cannot leave an
 * older period's figures on screen.
 */
export function productSalesPage(access: () => ServiceAccess, period: ProductSalesPeriod) {
  const state = $state<ProductSalesState>({
    rows: [],
    totals: emptyTotals(),
    loading: false,
    error: null,
  });
  let latest = 0;

  async function load(value: string): Promise<void> {
    const mine = ++latest;
    state.loading = true;
    state.error = null;
    state.rows = [];
    state.totals = emptyTotals();
    const result = await load_product_sales(access(), period, value);
    if (mine !== latest) return;
    state.rows = result.rows;
    state.totals = result.totals;
    state.error = result.error;
    state.loading = false;
  }

  return { state, load };
}

/**
 * A product-sales screen: its period (today on the daily screens, this month on the monthly one)
 * and its figures, loaded again each time the period changes. Called while a screen starts.
 */
export function productSalesScreen(access: () => ServiceAccess, period: ProductSalesPeriod) {
  const sales = productSalesPage(access, period);
  const picked = $state({ value: period === 'daily' ? local_date() : utc_month() });

  $effect(() => {
    const value = picked.value;
    untrack(() => void sales.load(value));
  });

  return { ...sales, picked, refresh: () => sales.load(picked.value) };
}

import type { OrderRecordItem } from '$lib/api/records';

// How the bill lists name a product.

/** Admin details: the English name for print language "en", else the Tamil one. */
export function admin_item_name(item: OrderRecordItem, printLanguage: string): string {
  return String((printLanguage === 'en' ? item.product_name : item.product_name_tamil) ?? '');
}

/** Cashier details: "Tamil (English)" when the Tamil name is there, else the English name. */
export function cashier_item_name(item: OrderRecordItem): string {
  return item.product_name_tamil
    ? `${item.product_name_tamil} (${item.product_name})`
    : String(item.product_name ?? '');
}

/** A detail value, "N/A" when empty. */
export function or_na(value: unknown): string {
  return value === null || value === undefined || value === '' ? 'N/A' : String(value);
}

import type { OrderRecord, OrderRecordItem, RestaurantSettings } from '$lib/api/records';
import { portNumber } from '$lib/pos/settings';
import { addressLines } from './new-order';
import { amountOf, twoDecimals } from './money';
import { reprint_qr_data } from './qr-data';
import type { BillData, OrderItem } from './records';

// The bill of a stored order, for a reprint from the daily reports. Always for the main printer.

/** The restaurant's own postal lines and payee, used when the settings hold none. */
export const REPRINT_FALLBACK_ADDRESS: readonly string[] = [];
export const REPRINT_FALLBACK_PAYEE = '';

export type ReprintSettings = Partial<RestaurantSettings> | null | undefined;

const present = (v: unknown) => v !== null && v !== undefined && v !== '';
const text = (v: unknown, fallback: string): string => (present(v) ? String(v) : fallback);
const textOrNull = (v: unknown): string | null => (present(v) ? String(v) : null);
const orNull = <T>(v: T | null | undefined): T | null => (v === undefined ? null : v);

function isTamilLanguage(language: string): boolean {
  const l = language.toLowerCase();
  return l === 'uni' || l === 'tamil';
}

function reprintItem(item: OrderRecordItem, language: string): OrderItem {
  const tamil = present(item.product_name_tamil) ? String(item.product_name_tamil) : null;
  const quantity = Number.parseInt(String(item.quantity), 10);
  return {
    product_id: textOrNull(item.product_id),
    product_name:
      isTamilLanguage(language) && tamil ? tamil : text(item.product_name, 'Unknown Item'),
    product_name_unicode: tamil,
    quantity: Number.isNaN(quantity) ? 1 : quantity,
    unit_price: twoDecimals(item.unit_price),
    gst_amount: twoDecimals(item.gst_amount),
    total_price: twoDecimals(item.total_price),
    item_status: text(item.item_status, 'completed'),
    notes: textOrNull(item.notes),
  };
}

export function build_reprint_bill(
  record: OrderRecord,
  settings: ReprintSettings,
  username: string | null = null,
): BillData {
  const s = settings ?? {};
  const shopName = text(s.shop_name, 'Morvenline Restaurant');
  const language = text(s.default_print_lang, 'en');
  const id = String(record.id);
  const subtotal = amountOf(record.subtotal) !== 0 ? record.subtotal : record.total_amount;
  const total = twoDecimals(record.total_amount);
  const address = addressLines(s.shop_address);
  const upi = present(s.upi_id) ? String(s.upi_id) : null;
  return {
    shop_name: shopName,
    address:
      address.length > 0 || present(s.shop_address) ? address : [...REPRINT_FALLBACK_ADDRESS],
    upi_id: upi,
    default_print_lang: language,
    target_printer_ip: s.main_printer_ip ?? '',
    target_printer_port: portNumber(s.main_printer_port) ?? 0,
    order_number: id,
    order_type: text(record.order_type, 'dining'),
    order_source: text(record.order_source, 'own'),
    seating_table_id: textOrNull(record.seating_table_id),
    client_id: textOrNull(record.client_id),
    waiter_id: textOrNull(record.waiter_id),
    cashier_id: text(record.cashier_id, '0'),
    customer_name: text(record.customer_name, 'Walk-in Customer'),
    customer_phone: text(record.customer_phone, ''),
    third_party_name: text(record.third_party_name, ''),
    subtotal: twoDecimals(subtotal),
    tax_amount: twoDecimals(record.tax_amount),
    discount_amount: twoDecimals(record.discount_amount),
    total_amount: total,
    payment_method: text(record.payment_method, 'cash'),
    qr_data: reprint_qr_data(upi ?? REPRINT_FALLBACK_PAYEE, shopName, total, id),
    payment_status: text(record.payment_status, 'paid'),
    order_status: text(record.order_status, 'completed'),
    created_at: text(record.created_at, new Date().toISOString()),
    table_name: text(record.table_name, 'Walk-in'),
    waiter_name: text(record.waiter_name, 'N/A'),
    cashier_name: text(record.cashier_username, text(username, 'Cashier')),
    is_reprint: true,
    order_items: (record.items ?? []).map((item) => reprintItem(item, language)),
    main_printer_ip: orNull(s.main_printer_ip),
    main_printer_port: portNumber(s.main_printer_port),
    parcel_printer_ip: orNull(s.parcel_printer_ip),
    parcel_printer_port: portNumber(s.parcel_printer_port),
    kitchen_printer_ip: orNull(s.kitchen_printer_ip),
    kitchen_printer_port: portNumber(s.kitchen_printer_port),
    id,
  };
}

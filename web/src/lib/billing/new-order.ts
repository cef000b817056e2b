import type { SeatingTable } from '$lib/api/records';
import type { CartLine } from '$lib/pos/cart';
import type { PosSettings } from '$lib/pos/settings';
import { twoDecimals } from './money';
import { choose_printer, type PrinterTarget } from './printer-choice';
import { order_qr_data, payload_qr_data } from './qr-data';
import type { BillData, OrderItem, OrderPayload, OrderPayloadItem, ServiceId } from './records';

// The bill of a new order, built from the order-entry screen's state, and the order body derived
// from it.

export const NO_TABLE_ID = 1;
export const WALK_IN = 'Walk in';

export interface ScreenOrder {
  settings: PosSettings;
  cart: CartLine[];
  subtotal: number;
  order_type: string;
  table_id: ServiceId;
  waiter_id: ServiceId | null;
  client_id: ServiceId | null;
  payment_method: string;
  payment_status: string;
  order_stamp: string;
  tables: SeatingTable[];
  waiters: { id: ServiceId; name: string }[];
  clients: { id: ServiceId; name?: string | null; phone?: string | number | null }[];
  /** The signed-in user. */
  username: string | null;
}

/** A new order's bill before the service has numbered it, with the ids as the service gave them. */
export interface OrderDraft {
  bill: Omit<BillData, 'seating_table_id' | 'client_id' | 'waiter_id' | 'order_items'>;
  seating_table_id: ServiceId | null;
  client_id: ServiceId | null;
  waiter_id: ServiceId | null;
  items: { product_id: ServiceId | null; item: Omit<OrderItem, 'product_id'> }[];
}

const same = (a: unknown, b: unknown) => a !== null && a !== undefined && String(a) === String(b);
const asText = (id: ServiceId | null | undefined) =>
  id === null || id === undefined ? null : String(id);

/** Address lines: split at line breaks, blank lines dropped. */
export function addressLines(address: string | null | undefined): string[] {
  return (address ?? '').split(/\r?\n/).filter((line) => line.trim() !== '');
}

/** The body's one-text address: line breaks become ", "; null without an address. */
export function addressText(address: string | null | undefined): string | null {
  if (!address) return null;
  return address.replace(/\r?\n/g, ', ');
}

/** `target`: the printer the bill goes to, when the caller has chosen it already. */
export function order_draft(
  order: ScreenOrder,
  target: PrinterTarget = choose_printer(order.order_type, order.settings),
): OrderDraft {
  const { settings } = order;
  const client =
    order.client_id === null ? undefined : order.clients.find((c) => same(c.id, order.client_id));
  const table = order.tables.find((t) => same(t.id, order.table_id));
  const waiter =
    order.waiter_id === null ? undefined : order.waiters.find((w) => same(w.id, order.waiter_id));
  const orderStatus = order.payment_status === 'paid' ? 'ready' : 'new';
  const total = twoDecimals(order.subtotal);
  const upi = settings.upi_id ? settings.upi_id : null;
  const shopName = settings.shop_name ?? '';
  return {
    bill: {
      shop_name: shopName,
      address: addressLines(settings.shop_address),
      upi_id: upi,
      default_print_lang: settings.default_print_lang ?? 'en',
      target_printer_ip: target.ip,
      target_printer_port: target.port,
      order_number: '',
      order_type: order.order_type,
      order_source: 'own',
      cashier_id: order.username ?? '',
      customer_name: client ? client.name || WALK_IN : WALK_IN,
      customer_phone:
        client && client.phone !== null && client.phone !== undefined ? String(client.phone) : '',
      third_party_name: '',
      subtotal: total,
      tax_amount: '0.00',
      discount_amount: '0.00',
      total_amount: total,
      payment_method: order.payment_method.toLowerCase(),
      qr_data: payload_qr_data(upi, shopName, total),
      payment_status: order.payment_status,
      order_status: orderStatus,
      created_at: order.order_stamp,
      table_name: table?.name ?? WALK_IN,
      waiter_name: waiter?.name || 'N/A',
      cashier_name: order.username || 'Cashier',
      is_reprint: false,
      main_printer_ip: settings.main_printer_ip ?? null,
      main_printer_port: settings.main_printer_port ?? null,
      parcel_printer_ip: settings.parcel_printer_ip ?? null,
      parcel_printer_port: settings.parcel_printer_port ?? null,
      kitchen_printer_ip: settings.kitchen_printer_ip ?? null,
      kitchen_printer_port: settings.kitchen_printer_port ?? null,
      id: null,
    },
    seating_table_id: same(order.table_id, NO_TABLE_ID) ? null : order.table_id,
    client_id: order.client_id,
    waiter_id: order.waiter_id,
    items: order.cart.map((line) => {
      const quantity = Number.parseInt(String(line.quantity), 10);
      const count = Number.isNaN(quantity) ? 1 : quantity;
      return {
        product_id: line.id ?? null,
        item: {
          product_name: line.name || 'Unknown Product',
          product_name_unicode: line.name_unicode || null,
          quantity: count,
          unit_price: twoDecimals(line.current_price),
          gst_amount: '0.00',
          total_price: twoDecimals(Number(line.current_price) * count),
          item_status: orderStatus === 'ready' ? 'ready' : 'pending',
          notes: null,
        },
      };
    }),
  };
}

/** The order body: one-text address, no printer target or language, ids as given. */
export function order_payload(draft: OrderDraft, settings: PosSettings): OrderPayload {
  const {
    target_printer_ip: _ip,
    target_printer_port: _port,
    default_print_lang: _language,
    address: _lines,
    ...rest
  } = draft.bill;
  return {
    ...rest,
    address: addressText(settings.shop_address),
    upi_id: settings.upi_id,
    order_number: null,
    seating_table_id: draft.seating_table_id,
    client_id: draft.client_id,
    waiter_id: draft.waiter_id,
    is_reprint: false,
    order_items: draft.items.map(({ product_id, item }): OrderPayloadItem => ({
      product_id,
      product_name: item.product_name,
      quantity: item.quantity,
      unit_price: item.unit_price,
      gst_amount: item.gst_amount,
      total_price: item.total_price,
      item_status: item.item_status,
      notes: item.notes,
    })),
    id: null,
  };
}

/**
 * What makes two submissions one order: the body that would be posted (`order_payload`). Any
 * change to the cart or the order's choices changes it; the order stamp stays until the screen
 * resets.
 */
export function order_key(payload: OrderPayload): string {
  return JSON.stringify(payload);
}

/** The bill once the service has given the order its id ("0" when the answer has none). */
export function completed_bill(draft: OrderDraft, orderId: ServiceId | null | undefined): BillData {
  const id = orderId === null || orderId === undefined ? '0' : String(orderId);
  const { bill } = draft;
  return {
    ...bill,
    order_number: id,
    qr_data: order_qr_data(bill.upi_id, bill.shop_name, bill.total_amount, id),
    seating_table_id: asText(draft.seating_table_id),
    client_id: asText(draft.client_id),
    waiter_id: asText(draft.waiter_id),
    order_items: draft.items.map(({ product_id, item }) => ({
      product_id: asText(product_id),
      ...item,
    })),
    id,
  };
}

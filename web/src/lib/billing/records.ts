// The bill records the pages hand to the print commands, field for field in the order the native
// side declares them, and the body of a new order.

/** One bill line. Amounts are texts with two decimals. */
export interface OrderItem {
  product_id: string | null;
  product_name: string;
  product_name_unicode: string | null;
  quantity: number;
  unit_price: string;
  gst_amount: string;
  total_price: string;
  item_status: string;
  notes: string | null;
}

/** One bill, as `print_restaurant_bill` reads it and the receipts draw it. */
export interface BillData {
  shop_name: string;
  address: string[];
  upi_id: string | null;
  default_print_lang: string;
  target_printer_ip: string;
  target_printer_port: number;
  order_number: string;
  order_type: string;
  order_source: string;
  seating_table_id: string | null;
  client_id: string | null;
  waiter_id: string | null;
  cashier_id: string;
  customer_name: string;
  customer_phone: string;
  third_party_name: string;
  subtotal: string;
  tax_amount: string;
  discount_amount: string;
  total_amount: string;
  payment_method: string;
  qr_data: string;
  payment_status: string;
  order_status: string;
  created_at: string;
  table_name: string;
  waiter_name: string;
  cashier_name: string;
  is_reprint: boolean;
  order_items: OrderItem[];
  main_printer_ip: string | null;
  main_printer_port: number | null;
  parcel_printer_ip: string | null;
  parcel_printer_port: number | null;
  kitchen_printer_ip: string | null;
  kitchen_printer_port: number | null;
  id: string | null;
}

/** Service ids travel as the service gave them. */
export type ServiceId = number | string;

export interface OrderPayloadItem {
  product_id: ServiceId | null;
  product_name: string;
  quantity: number;
  unit_price: string;
  gst_amount: string;
  total_price: string;
  item_status: string;
  notes: string | null;
}

/** Body of POST {restaurant}/orders/add. */
export interface OrderPayload {
  shop_name: string;
  address: string | null;
  upi_id: string | null;
  order_number: null;
  order_type: string;
  order_source: string;
  seating_table_id: ServiceId | null;
  client_id: ServiceId | null;
  waiter_id: ServiceId | null;
  cashier_id: string;
  customer_name: string;
  customer_phone: string;
  third_party_name: string;
  subtotal: string;
  tax_amount: string;
  discount_amount: string;
  total_amount: string;
  payment_method: string;
  qr_data: string;
  payment_status: string;
  order_status: string;
  created_at: string;
  table_name: string;
  waiter_name: string;
  cashier_name: string;
  is_reprint: false;
  order_items: OrderPayloadItem[];
  main_printer_ip: string | null;
  main_printer_port: number | null;
  parcel_printer_ip: string | null;
  parcel_printer_port: number | null;
  kitchen_printer_ip: string | null;
  kitchen_printer_port: number | null;
  id: null;
}

// Records exchanged with the cloud point-of-sale service. Field names are the JSON keys.

/** A decimal amount in rupees: the service sends numbers or decimal texts. */
export type Amount = number | string;
/** Service flags are 1 and 0; some screens write booleans. */
export type Flag = number | boolean;
/** YYYY-MM-DD HH:MM:SS, local time. */
export type DateTimeText = string;

/** The envelope of every answer: `status`, an optional `message` and the call's payload keys. */
export type ApiResponse<T extends object = Record<string, never>> = {
  status: boolean;
  message?: string | null;
} & Partial<T>;

export interface Restaurant {
  slug: string;
  name: string;
}

export interface Product {
  id: number;
  name: string;
  category_id: number;
  name_unicode?: string | null;
  original_price: Amount;
  gst_percentage: number | string;
  current_price: Amount;
  is_veg: Flag;
  is_available: Flag;
  image_url?: string | null;
  preparation_time: string;
}

export interface Category {
  id: number;
  name: string;
  description?: string | null;
  image_url: string;
  sort_order?: number | null;
  is_active?: Flag | string;
  products?: Product[];
}

export interface SeatingTable {
  id: number;
  name: string;
  status?: string | null;
}

export interface Client {
  id: number;
  name?: string | null;
  phone: string;
  email?: string | null;
  address?: string | null;
  district?: string | null;
  state?: string | null;
  loyalty_points?: number | null;
  created_at?: DateTimeText;
}

export interface Waiter {
  id: number;
  name: string;
  phone?: string;
  email?: string | null;
  is_active?: Flag;
  handled_table_count?: number;
  created_at?: DateTimeText;
}

export type UserRole = 'admin' | 'waiter' | 'cashier';

export interface User {
  username: string;
  user_role: UserRole | string;
  created_at: string;
  is_active: Flag;
}

export type OrderStatus = 'new' | 'preparing' | 'ready' | 'completed' | 'cancelled';
export type OrderType = 'dining' | 'delivery' | 'pickup';
export type PaymentMethod = 'cash' | 'upi' | 'pg';
export type PaymentStatus = 'paid' | 'pending' | 'new' | 'completed' | 'failed';

export interface OrderRecordItem {
  id: number;
  product_id?: number | null;
  product_name: string;
  product_name_tamil?: string | null;
  quantity: number | string;
  unit_price: Amount;
  gst_amount: Amount;
  total_price: Amount;
  item_status?: string | null;
  notes?: string | null;
}

export interface OrderRecord {
  id: number;
  order_number: string | number;
  order_status: OrderStatus | string;
  order_type: OrderType | string;
  order_source: string;
  payment_method: PaymentMethod | string;
  payment_status: PaymentStatus | string;
  total_amount: Amount;
  subtotal: Amount;
  tax_amount: Amount;
  discount_amount: Amount;
  customer_name?: string | null;
  customer_phone?: string | null;
  third_party_name?: string | null;
  cashier_username?: string | null;
  cashier_id?: string | number | null;
  waiter_id?: number | null;
  seating_table_id?: number | null;
  client_id?: number | null;
  waiter_name?: string | null;
  table_name?: string | null;
  created_at: DateTimeText;
  items?: OrderRecordItem[] | null;
}

export type OrderStatusRecord = Pick<
  OrderRecord,
  'id' | 'order_number' | 'order_status' | 'payment_status' | 'payment_method' | 'total_amount'
>;

export interface MonthlyDayRow {
  order_date: string;
  cash_amount: Amount;
  qr_amount: Amount;
  total_amount: Amount;
}

export interface MonthlySummary {
  total_monthly_cash: Amount;
  total_monthly_qr_amount: Amount;
  total_monthly_amount: Amount;
}

export type PrintLanguage = 'en' | 'uni';

export interface RestaurantSettings {
  shop_name: string;
  shop_address: string;
  upi_id: string;
  default_print_lang: PrintLanguage | string;
  main_printer_name: string;
  main_printer_ip: string;
  main_printer_port: number | string;
  parcel_printer_name: string;
  parcel_printer_ip: string | null;
  parcel_printer_port: number | string | null;
  kitchen_printer_name: string;
  kitchen_printer_ip: string | null;
  kitchen_printer_port: number | string | null;
}

/** The starting values that reading screens lay the stored copy over. */
export const DEFAULT_RESTAURANT_SETTINGS: Readonly<RestaurantSettings> = Object.freeze({
  shop_name: 'Morvenline Restaurant',
  shop_address: '',
  upi_id: '',
  default_print_lang: 'en',
  main_printer_name: 'Main Printer',
  main_printer_ip: '192.168.0.200',
  main_printer_port: 9100,
  parcel_printer_name: '',
  parcel_printer_ip: null,
  parcel_printer_port: null,
  kitchen_printer_name: '',
  kitchen_printer_ip: null,
  kitchen_printer_port: null,
});

// Request bodies.

export interface LoginRequest {
  username: string;
  password: string;
}

export interface OrderStatusUpdate {
  new_status: 'paid';
  payment_method: PaymentMethod;
}

export interface NewClient {
  name: string;
  phone: string;
  email: string;
  address: string;
  district: string;
  state: string;
}

export interface NewCategory {
  name: string;
  description: string;
  image_url: string;
}

export interface ReorderRequest {
  action: 'reorder';
  items: { id: number }[];
}

export interface WaiterSave {
  id: number | null;
  name: string;
  phone: string;
  email: string;
  is_active: Flag;
}

export interface NewUser {
  username: string;
  password: string;
  user_role: UserRole | '';
}

// Answers: the payload keys of each call.

export interface RestaurantListPayload {
  data: Restaurant[];
}
export interface LoginPayload {
  token: string;
  user_type: string;
  settings: RestaurantSettings;
}
export interface CategorizedPayload {
  categories: Category[];
}
export interface DataPayload {
  seating_tables: SeatingTable[];
  waiters: Pick<Waiter, 'id' | 'name'>[];
  clients: Pick<Client, 'id' | 'name' | 'phone'>[];
}
export interface OrderAddedPayload {
  order_id: number;
  order_number: string | number;
}
export interface OrderStatusPayload {
  order: OrderStatusRecord;
}
export interface OrderStatusUpdatedPayload {
  payment_method: PaymentMethod | string;
}
export interface ClientsPayload {
  clients: Client[];
}
export interface CategoriesPayload {
  categories: Category[];
}
export interface ProductsPayload {
  products: Product[];
}
export interface WaitersPayload {
  waiters: Waiter[];
}
export interface UsersPayload {
  users: User[];
}
export interface SettingsPayload {
  settings: RestaurantSettings;
}
export interface OrdersPayload {
  orders: OrderRecord[];
}
export interface MonthlyPayload {
  orders: OrderRecord[];
  daily: MonthlyDayRow[];
  summary: MonthlySummary;
}

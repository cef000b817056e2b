// Orders: from the body the order-entry screen posts to the record the order lists return.
import { fail, isPlainObject } from './http.js';
import { isBlank, money, optionalText, parseAmount, parseId, parseStamp, restaurantNow } from './values.js';

export const ORDER_TYPES = ['dining', 'delivery', 'pickup'];
export const PAYMENT_METHODS = ['cash', 'upi', 'pg'];
export const PAYMENT_STATUSES = ['paid', 'pending', 'new', 'completed', 'failed'];
export const ORDER_STATUSES = ['new', 'preparing', 'ready', 'completed', 'cancelled'];

export function orderNumberFor(id) {
  return `ORD-${String(id).padStart(4, '0')}`;
}

function choice(value, allowed, fallback, field) {
  if (isBlank(value)) return fallback;
  const text = String(value).trim().toLowerCase();
  if (!allowed.includes(text)) throw fail(400, `Invalid ${field}: ${value}`);
  return text;
}

function amount(value, field, { required = false } = {}) {
  if (isBlank(value)) {
    if (required) throw fail(400, `${field} is required`);
    return money(0);
  }
  const n = parseAmount(value);
  if (Number.isNaN(n) || n < 0) throw fail(400, `Invalid ${field}: ${value}`);
  return money(n);
}

// An optional reference to one of the restaurant's records: null, or the id of one that exists.
function reference(list, value, field, what) {
  if (value === undefined || value === null || value === '') return null;
  const id = parseId(value);
  const record = id === undefined ? undefined : list.find((x) => x.id === id);
  if (!record) throw fail(400, `Unknown ${what}: ${value}`);
  return record;
}

function buildItem(r, raw, index, id) {
  if (!isPlainObject(raw)) throw fail(400, `order_items[${index}] must be an object`);
  const product = reference(r.products, raw.product_id, 'product_id', 'product');
  const quantity = typeof raw.quantity === 'string' ? Number(raw.quantity.trim()) : raw.quantity;
  if (!Number.isInteger(quantity) || quantity < 1)
    throw fail(400, `Invalid quantity in order_items[${index}]`);
  const name = optionalText(raw.product_name) ?? product?.name;
  if (!name) throw fail(400, `order_items[${index}] needs a product_name`);
  return {
    id,
    product_id: product ? product.id : null,
    product_name: name,
    product_name_tamil: optionalText(raw.product_name_unicode) ?? product?.name_unicode ?? null,
    quantity,
    unit_price: amount(raw.unit_price, `unit_price of order_items[${index}]`, { required: true }),
    gst_amount: amount(raw.gst_amount, `gst_amount of order_items[${index}]`),
    total_price: amount(raw.total_price, `total_price of order_items[${index}]`, { required: true }),
    item_status: optionalText(raw.item_status) ?? 'pending',
    notes: optionalText(raw.notes),
  };
}

// Checks an order body and builds the kept record. `nextItemId` hands out item ids (defaults to
// numbering the lines from 1 within the order). Throws an ApiError naming the first bad field.
export function buildOrder(r, payload, { id, cashierUsername, nextItemId }) {
  if (!isPlainObject(payload)) throw fail(400, 'Order body must be a JSON object');
  const lines = payload.order_items;
  if (!Array.isArray(lines) || lines.length === 0) throw fail(400, 'Order must contain at least one item');

  let createdAt = restaurantNow();
  if (!isBlank(payload.created_at)) {
    createdAt = parseStamp(payload.created_at);
    if (!createdAt) throw fail(400, `Invalid created_at: ${payload.created_at}`);
  }
  const table = reference(r.seating_tables, payload.seating_table_id, 'seating_table_id', 'table');
  const waiter = reference(r.waiters, payload.waiter_id, 'waiter_id', 'waiter');
  const client = reference(r.clients, payload.client_id, 'client_id', 'client');
  const items = lines.map((raw, index) => buildItem(r, raw, index, nextItemId ? nextItemId() : index + 1));

  return {
    id,
    order_number: orderNumberFor(id),
    order_status: choice(payload.order_status, ORDER_STATUSES, 'new', 'order_status'),
    order_type: choice(payload.order_type, ORDER_TYPES, 'dining', 'order_type'),
    order_source: optionalText(payload.order_source) ?? 'own',
    payment_method: choice(payload.payment_method, PAYMENT_METHODS, 'cash', 'payment_method'),
    payment_status: choice(payload.payment_status, PAYMENT_STATUSES, 'pending', 'payment_status'),
    total_amount: amount(payload.total_amount, 'total_amount', { required: true }),
    subtotal: amount(payload.subtotal, 'subtotal'),
    tax_amount: amount(payload.tax_amount, 'tax_amount'),
    discount_amount: amount(payload.discount_amount, 'discount_amount'),
    customer_name: optionalText(payload.customer_name) ?? client?.name ?? null,
    customer_phone: optionalText(payload.customer_phone) ?? client?.phone ?? null,
    third_party_name: optionalText(payload.third_party_name),
    cashier_username: cashierUsername,
    cashier_id: isBlank(payload.cashier_id) ? cashierUsername : payload.cashier_id,
    waiter_id: waiter ? waiter.id : null,
    waiter_name: optionalText(payload.waiter_name) ?? waiter?.name ?? null,
    seating_table_id: table ? table.id : null,
    table_name: optionalText(payload.table_name) ?? table?.name ?? null,
    client_id: client ? client.id : null,
    created_at: createdAt,
    items,
  };
}

// The order-status lookup's view of an order.
export function statusView(order) {
  const { id, order_number, order_status, payment_status, payment_method, total_amount } = order;
  return { id, order_number, order_status, payment_status, payment_method, total_amount };
}

// Newest first, as the order lists are served.
export function newestFirst(orders) {
  return [...orders].sort((a, b) => Number(b.id) - Number(a.id));
}

export function ordersOn(r, prefix) {
  return newestFirst(
    r.orders.filter((o) => typeof o.created_at === 'string' && o.created_at.startsWith(prefix)),
  );
}

// By id when the text is a whole number, else by order number (case and surrounding blanks ignored).
export function findOrder(r, query) {
  const text = query.trim();
  if (/^\d+$/.test(text)) {
    const byId = r.orders.find((o) => Number(o.id) === Number(text));
    if (byId) return byId;
  }
  const wanted = text.toLowerCase();
  return r.orders.find((o) => String(o.order_number ?? '').toLowerCase() === wanted) ?? null;
}

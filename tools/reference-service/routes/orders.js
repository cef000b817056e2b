// Orders: placing, the day's list, the order-status lookup, marking paid and cancelling.
import { ok } from '../lib/envelope.js';
import { fail, isPlainObject } from '../lib/http.js';
import {
  PAYMENT_METHODS,
  PAYMENT_STATUSES,
  buildOrder,
  findOrder,
  ordersOn,
  statusView,
} from '../lib/orders.js';
import { isDate, parseId } from '../lib/values.js';

function orderById(r, text) {
  const id = parseId(text);
  if (id === undefined) throw fail(400, `Invalid order id: ${text}`);
  const order = r.orders.find((o) => Number(o.id) === id);
  if (!order) throw fail(404, 'Order not found');
  return order;
}

export const orderRoutes = [
  {
    method: 'POST',
    pattern: /^orders\/add$/,
    handler: ({ r, user, body }) => {
      let itemId = r.nextIds.items;
      const order = buildOrder(r, body, {
        id: r.nextIds.orders,
        cashierUsername: user.username,
        nextItemId: () => itemId++,
      });
      r.nextIds.orders++;
      r.nextIds.items = itemId;
      r.orders.push(order);
      return ok('Order placed successfully', { order_id: order.id, order_number: order.order_number });
    },
  },
  {
    // The typed text is an order id or an order number.
    method: 'GET',
    pattern: /^orders\/order-status\/(?<query>.*)$/,
    handler: ({ r, params }) => {
      let query;
      try {
        query = decodeURIComponent(params.query);
      } catch {
        throw fail(400, 'Invalid order id or number');
      }
      if (query.trim() === '') throw fail(400, 'Order ID or order number is required');
      const order = findOrder(r, query);
      if (!order) throw fail(404, 'Order not found');
      return ok('Order fetched successfully', { order: statusView(order) });
    },
  },
  {
    method: 'POST',
    pattern: /^orders\/order-status\/(?<id>[^/]+)$/,
    handler: ({ r, params, body }) => {
      const order = orderById(r, params.id);
      const { new_status: status, payment_method: method } = isPlainObject(body) ? body : {};
      if (!PAYMENT_STATUSES.includes(status)) throw fail(400, `Invalid new_status: ${status ?? ''}`);
      if (order.order_status === 'cancelled') throw fail(409, 'Cannot update a cancelled order');
      if (status === 'paid') {
        if (!PAYMENT_METHODS.includes(method)) throw fail(400, `Invalid payment_method: ${method ?? ''}`);
        if (['paid', 'completed'].includes(order.payment_status)) throw fail(409, 'Order is already paid');
        order.payment_method = method;
        if (order.order_status === 'new' || order.order_status === 'preparing') order.order_status = 'ready';
      } else if (method !== undefined) {
        if (!PAYMENT_METHODS.includes(method)) throw fail(400, `Invalid payment_method: ${method}`);
        order.payment_method = method;
      }
      order.payment_status = status;
      return ok('Payment status updated successfully', { payment_method: order.payment_method });
    },
  },
  {
    method: 'DELETE',
    pattern: /^orders\/(?<id>[^/]+)\/cancel_order$/,
    handler: ({ r, params }) => {
      const order = orderById(r, params.id);
      if (order.order_status === 'cancelled') throw fail(409, 'Order is already cancelled');
      order.order_status = 'cancelled';
      return ok('Order cancelled successfully');
    },
  },
  {
    method: 'GET',
    pattern: /^orders\/(?<date>[^/]+)$/,
    handler: ({ r, params }) => {
      if (!isDate(params.date)) throw fail(400, `Invalid date: ${params.date} (expected YYYY-MM-DD)`);
      return ok('Orders fetched successfully', { orders: ordersOn(r, `${params.date} `) });
    },
  },
];

// A month's orders and its day-by-day payment totals.
import { ok } from '../lib/envelope.js';
import { fail } from '../lib/http.js';
import { ordersOn } from '../lib/orders.js';
import { isMonth, money, parseAmount } from '../lib/values.js';

const settled = (o) => ['paid', 'completed'].includes(String(o.payment_status ?? '').toLowerCase());

// Per day with orders, oldest day first: cash and UPI received (settled orders paid that way) and
// the day's sales (every order that is not cancelled). The summary adds the days up.
export function monthlyAggregate(orders) {
  const days = new Map();
  for (const o of orders) {
    if (o.order_status === 'cancelled') continue;
    const day = o.created_at.slice(0, 10);
    const row = days.get(day) ?? { cash: 0, qr: 0, total: 0 };
    const amount = parseAmount(o.total_amount) || 0;
    const method = String(o.payment_method ?? '').toLowerCase();
    row.total += amount;
    if (settled(o) && method === 'cash') row.cash += amount;
    if (settled(o) && method === 'upi') row.qr += amount;
    days.set(day, row);
  }
  const rows = [...days.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
  const sum = (key) => rows.reduce((s, [, row]) => s + row[key], 0);
  return {
    daily: rows.map(([day, row]) => ({
      order_date: day,
      cash_amount: money(row.cash),
      qr_amount: money(row.qr),
      total_amount: money(row.total),
    })),
    summary: {
      total_monthly_cash: money(sum('cash')),
      total_monthly_qr_amount: money(sum('qr')),
      total_monthly_amount: money(sum('total')),
    },
  };
}

function monthOrders(r, month) {
  if (!isMonth(month)) throw fail(400, `Invalid month: ${month} (expected YYYY-MM)`);
  return ordersOn(r, `${month}-`);
}

export const reportRoutes = [
  {
    method: 'GET',
    pattern: /^orders\/monthly\/(?<month>[^/]+)$/,
    handler: ({ r, params }) => {
      const orders = monthOrders(r, params.month);
      return ok('Monthly report fetched successfully', { orders, ...monthlyAggregate(orders) });
    },
  },
  {
    method: 'GET',
    pattern: /^orders\/monthly_report\/(?<month>[^/]+)$/,
    handler: ({ r, params }) =>
      ok('Monthly orders fetched successfully', { orders: monthOrders(r, params.month) }),
  },
];

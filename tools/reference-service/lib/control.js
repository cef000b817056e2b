// The control endpoint for tests: /__control/...  It takes no token; the service listens on
// loopback only.
import { fail, isPlainObject } from './http.js';
import { orderNumberFor } from './orders.js';

// The failure queued by POST /__control/fail-next: does it apply to this request?
export function failureFor(store, req, pathname) {
  const f = store.failNext;
  if (!f) return null;
  if (f.method && f.method !== req.method) return null;
  if (f.path && !pathname.includes(f.path)) return null;
  if (--f.remaining <= 0) store.failNext = null;
  return f;
}

function restaurantOf(store, slug) {
  const r = store.restaurant(slug ?? 'morvenline-demo');
  if (!r) throw fail(404, `Restaurant not found: ${slug}`);
  return r;
}

function parseFailure(body) {
  if (!isPlainObject(body)) throw fail(400, 'Expected { status, body }');
  const status = body.status ?? 500;
  if (!Number.isInteger(status) || status < 200 || status > 599)
    throw fail(400, 'status must be an HTTP status from 200 to 599');
  const count = body.count ?? 1;
  if (!Number.isInteger(count) || count < 1) throw fail(400, 'count must be a positive integer');
  for (const key of ['path', 'method']) {
    if (body[key] !== undefined && typeof body[key] !== 'string') throw fail(400, `${key} must be a text`);
  }
  return {
    status,
    hasBody: 'body' in body,
    body: body.body,
    path: body.path,
    method: body.method?.toUpperCase(),
    remaining: count,
  };
}

// Orders inserted as given (odd values included), for pages that must show them; a missing id
// or order number is filled in.
function insertOrders(store, body) {
  if (!isPlainObject(body) || !Array.isArray(body.orders))
    throw fail(400, 'Expected { restaurant?, orders: [...] }');
  const r = restaurantOf(store, body.restaurant);
  const ids = [];
  for (const given of body.orders) {
    if (!isPlainObject(given)) throw fail(400, 'Each order must be an object');
    const id = given.id ?? r.nextIds.orders;
    if (r.orders.some((o) => o.id === id)) throw fail(409, `Order ${id} exists already`);
    r.orders.push({ order_number: orderNumberFor(id), ...given, id });
    if (typeof id === 'number' && id >= r.nextIds.orders) r.nextIds.orders = id + 1;
    ids.push(id);
  }
  return ids;
}

// The lists that POST /__control/rows fills, and the most rows one call may add.
const ROW_LISTS = ['clients', 'products'];
const MAX_ROWS = 1_000_000;

// Every "{n}" in the texts of a record replaced by `n`.
function numbered(record, n) {
  const out = {};
  for (const [key, value] of Object.entries(record))
    out[key] = typeof value === 'string' ? value.replaceAll('{n}', String(n)) : value;
  return out;
}

// Long lists in one call, for screens that must show many rows: the given records appended
// `repeat` times over, copy n (from 1) with "{n}" in its texts replaced by n, each with the next
// id of its list; a product without a `sort_order` takes the next place in its category.
function insertRows(store, body) {
  if (!isPlainObject(body) || !ROW_LISTS.includes(body.list) || !Array.isArray(body.rows))
    throw fail(400, `Expected { restaurant?, list: ${ROW_LISTS.join(' | ')}, rows: [...], repeat? }`);
  if (!body.rows.every(isPlainObject)) throw fail(400, 'Each row must be an object');
  const repeat = body.repeat ?? 1;
  if (!Number.isInteger(repeat) || repeat < 1) throw fail(400, 'repeat must be a positive integer');
  if (body.rows.length * repeat > MAX_ROWS) throw fail(400, `At most ${MAX_ROWS} rows at a time`);
  const r = restaurantOf(store, body.restaurant);
  const list = r[body.list];
  const places = new Map();
  if (body.list === 'products') {
    for (const p of list) places.set(p.category_id, Math.max(places.get(p.category_id) ?? 0, p.sort_order ?? 0));
  }
  let n = 0;
  for (let round = 0; round < repeat; round++) {
    for (const row of body.rows) {
      const record = { ...numbered(row, ++n), id: store.takeId(r, body.list) };
      if (body.list === 'products' && record.sort_order === undefined) {
        record.sort_order = (places.get(record.category_id) ?? 0) + 1;
        places.set(record.category_id, record.sort_order);
      }
      list.push(record);
    }
  }
  return n;
}

// Gives [httpStatus, answer] for a control request.
export function control(store, method, pathname, query, body) {
  const route = `${method} ${pathname}`;
  switch (route) {
    case 'POST /__control/reset':
      store.reset();
      return [200, { status: true, message: 'Reset to sample data' }];
    case 'POST /__control/fail-next':
      store.failNext = parseFailure(body);
      return [200, { status: true, message: 'The next call will fail' }];
    case 'DELETE /__control/fail-next':
      store.failNext = null;
      return [200, { status: true, message: 'No failure queued' }];
    case 'GET /__control/orders': {
      const slug = query.get('restaurant');
      const restaurants = slug ? [restaurantOf(store, slug)] : [...store.restaurants.values()];
      const orders = restaurants.flatMap((r) => r.orders.map((o) => ({ restaurant: r.slug, ...o })));
      return [200, { status: true, message: 'All orders', orders }];
    }
    case 'POST /__control/orders':
      return [200, { status: true, message: 'Orders inserted', ids: insertOrders(store, body) }];
    case 'POST /__control/rows':
      return [200, { status: true, message: 'Rows inserted', count: insertRows(store, body) }];
    default:
      throw fail(404, `Unknown control call: ${route}`);
  }
}

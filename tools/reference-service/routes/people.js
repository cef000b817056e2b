// Tables, waiters, clients and sign-in accounts.
import { ROLES, hashPassword } from '../lib/auth.js';
import { ok } from '../lib/envelope.js';
import { fail, isPlainObject } from '../lib/http.js';
import { isBlank, optionalText, parseFlag, parseId, restaurantNow } from '../lib/values.js';

function objectBody(body) {
  if (!isPlainObject(body)) throw fail(400, 'Body must be a JSON object');
  return body;
}

// A required text; a number (a phone typed as one) is taken as its text.
function requiredText(value, message) {
  const text = typeof value === 'number' ? String(value) : value;
  if (typeof text !== 'string' || isBlank(text)) throw fail(400, message);
  return text.trim();
}

function email(value) {
  const text = optionalText(value);
  if (text !== null && !/^[^\s@]+@[^\s@]+$/.test(text.trim())) throw fail(400, `Invalid email: ${text}`);
  return text === null ? null : text.trim();
}

// Orders taken at a table by this waiter, cancelled ones left out.
function handledTables(r, waiterId) {
  return r.orders.filter(
    (o) => o.waiter_id === waiterId && o.seating_table_id !== null && o.order_status !== 'cancelled',
  ).length;
}

function waiterView(r, w) {
  return {
    id: w.id,
    name: w.name,
    phone: w.phone,
    email: w.email,
    is_active: w.is_active,
    handled_table_count: handledTables(r, w.id),
    created_at: w.created_at,
  };
}

export const peopleRoutes = [
  {
    // What the order-entry screen needs besides the menu: tables, and short forms of the
    // waiters on duty and of the clients.
    method: 'GET',
    pattern: /^data$/,
    handler: ({ r }) =>
      ok('Data fetched successfully', {
        seating_tables: r.seating_tables,
        waiters: r.waiters.filter((w) => w.is_active === 1).map(({ id, name }) => ({ id, name })),
        clients: r.clients.map(({ id, name, phone }) => ({ id, name, phone })),
      }),
  },
  {
    method: 'GET',
    pattern: /^clients$/,
    handler: ({ r }) => ok('Clients fetched successfully', { clients: r.clients }),
  },
  {
    method: 'POST',
    pattern: /^clients$/,
    handler: ({ r, store, body }) => {
      objectBody(body);
      const phone =
        typeof body.phone === 'string' || typeof body.phone === 'number' ? String(body.phone).trim() : '';
      if (phone === '') throw fail(400, 'Phone number is required');
      if (r.clients.some((c) => c.phone === phone))
        throw fail(409, 'A client with this phone number already exists');
      r.clients.push({
        id: store.takeId(r, 'clients'),
        name: optionalText(body.name)?.trim() ?? null,
        phone,
        email: email(body.email),
        address: optionalText(body.address),
        district: optionalText(body.district),
        state: optionalText(body.state),
        loyalty_points: 0,
        created_at: restaurantNow(),
      });
      return ok('Client created successfully');
    },
  },
  {
    method: 'GET',
    pattern: /^waiters\/list$/,
    handler: ({ r }) =>
      ok('Waiters fetched successfully', { waiters: r.waiters.map((w) => waiterView(r, w)) }),
  },
  {
    // Creates a waiter when `id` is null or absent, else updates that waiter.
    method: 'POST',
    pattern: /^waiters\/add$/,
    admin: true,
    handler: ({ r, store, body }) => {
      objectBody(body);
      const isActive = body.is_active === undefined ? 1 : parseFlag(body.is_active);
      if (isActive === undefined) throw fail(400, 'is_active must be 1, 0, true or false');
      if (body.id === undefined || body.id === null || body.id === '') {
        r.waiters.push({
          id: store.takeId(r, 'waiters'),
          name: requiredText(body.name, 'Waiter name is required'),
          phone: requiredText(body.phone, 'Phone number is required'),
          email: email(body.email),
          is_active: isActive,
          created_at: restaurantNow(),
        });
        return ok('Waiter created successfully');
      }
      const id = parseId(body.id);
      const waiter = id === undefined ? undefined : r.waiters.find((w) => w.id === id);
      if (!waiter) throw fail(404, 'Waiter not found');
      const changes = { is_active: isActive };
      if ('name' in body) changes.name = requiredText(body.name, 'Waiter name is required');
      if ('phone' in body) changes.phone = requiredText(body.phone, 'Phone number is required');
      if ('email' in body) changes.email = email(body.email);
      if (body.is_active === undefined) delete changes.is_active;
      Object.assign(waiter, changes);
      return ok('Waiter updated successfully');
    },
  },
  {
    method: 'GET',
    pattern: /^users\/list$/,
    admin: true,
    handler: ({ r }) =>
      ok('Users fetched successfully', {
        users: r.users.map(({ username, user_role, created_at, is_active }) => ({
          username,
          user_role,
          created_at,
          is_active,
        })),
      }),
  },
  {
    method: 'POST',
    pattern: /^users\/add$/,
    admin: true,
    handler: ({ r, body }) => {
      objectBody(body);
      const username = requiredText(body.username, 'Username is required');
      if (typeof body.password !== 'string' || body.password === '') throw fail(400, 'Password is required');
      if (!ROLES.includes(body.user_role)) throw fail(400, 'user_role must be admin, waiter or cashier');
      if (r.users.some((u) => u.username.toLowerCase() === username.toLowerCase())) {
        throw fail(409, 'Username already exists');
      }
      r.users.push({
        username,
        user_role: body.user_role,
        password: hashPassword(body.password),
        created_at: restaurantNow(),
        is_active: 1,
      });
      return ok('User created successfully');
    },
  },
];

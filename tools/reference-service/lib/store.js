// The service's state, in memory: one record set per restaurant, the issued tokens, and the
// failure queued by the control endpoint. `reset` brings every restaurant back to its sample data.
import { accountCreatedAt, sampleRestaurants } from './sample-data.js';
import { buildOrder } from './orders.js';

const clone = (value) => structuredClone(value);

function nextIdOf(list) {
  return list.reduce((max, item) => Math.max(max, Number(item.id) || 0), 0) + 1;
}

function buildRestaurant(sample, accounts) {
  const r = {
    slug: sample.slug,
    name: sample.name,
    categories: clone(sample.categories),
    products: clone(sample.products),
    seating_tables: clone(sample.seating_tables),
    waiters: clone(sample.waiters),
    clients: clone(sample.clients),
    settings: clone(sample.settings),
    // Password hashes are shared with the accounts list; they are never changed in place.
    users: accounts.map((a) => ({
      username: a.username,
      user_role: a.role,
      password: a.password,
      created_at: accountCreatedAt(a.username),
      is_active: 1,
    })),
    orders: [],
    nextIds: {},
  };
  let itemId = 1;
  for (const [
    createdAt,
    type,
    table,
    waiter,
    client,
    lines,
    method,
    payStatus,
    orderStatus,
  ] of sample.orders) {
    const payload = samplePayload(r, {
      createdAt,
      type,
      table,
      waiter,
      client,
      lines,
      method,
      payStatus,
      orderStatus,
    });
    r.orders.push(
      buildOrder(r, payload, {
        id: r.orders.length + 1,
        cashierUsername: 'cashier1',
        nextItemId: () => itemId++,
      }),
    );
  }
  for (const kind of ['categories', 'products', 'waiters', 'clients', 'orders'])
    r.nextIds[kind] = nextIdOf(r[kind]);
  r.nextIds.items = itemId;
  return r;
}

// The body the order-entry screen would have sent for a seeded order.
function samplePayload(r, { createdAt, type, table, waiter, client, lines, method, payStatus, orderStatus }) {
  const items = lines.map(([productId, quantity]) => {
    const p = r.products.find((x) => x.id === productId);
    const total = Number(p.current_price) * quantity;
    return {
      product_id: p.id,
      product_name: p.name,
      quantity,
      unit_price: p.current_price,
      gst_amount: '0.00',
      total_price: total.toFixed(2),
      item_status: orderStatus === 'new' ? 'pending' : 'ready',
      notes: null,
    };
  });
  const total = items.reduce((sum, i) => sum + Number(i.total_price), 0).toFixed(2);
  const c = r.clients.find((x) => x.id === client);
  return {
    order_type: type,
    order_source: 'own',
    seating_table_id: table,
    client_id: client,
    waiter_id: waiter,
    cashier_id: 'cashier1',
    customer_name: c ? c.name : 'Walk in',
    customer_phone: c ? c.phone : '',
    third_party_name: '',
    subtotal: total,
    tax_amount: '0.00',
    discount_amount: '0.00',
    total_amount: total,
    payment_method: method,
    payment_status: payStatus,
    order_status: orderStatus,
    created_at: createdAt,
    order_items: items,
  };
}

// `accounts`: [{ username, role, password: hash }]; `picture(name)`: address of a sample picture.
export function createStore({ accounts, printerPort, picture }) {
  const store = {
    restaurants: new Map(),
    tokens: new Map(),
    failNext: null,
    reset() {
      this.restaurants = new Map();
      for (const sample of sampleRestaurants({ picture, printerPort })) {
        this.restaurants.set(sample.slug, buildRestaurant(sample, accounts));
      }
      this.failNext = null;
    },
    restaurant(slug) {
      return this.restaurants.get(slug) ?? null;
    },
    takeId(r, kind) {
      return r.nextIds[kind]++;
    },
    // The signed-in user behind a token on this restaurant, or null. A token stays valid across
    // resets as long as its account still exists and is active.
    userForToken(token, r) {
      const session = token ? this.tokens.get(token) : undefined;
      if (!session || session.slug !== r.slug) return null;
      const user = r.users.find((u) => u.username === session.username);
      return user && user.is_active === 1 ? user : null;
    },
  };
  store.reset();
  return store;
}

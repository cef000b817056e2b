// The restaurant list and sign-in.
import { newToken, verifyPassword } from '../lib/auth.js';
import { ok } from '../lib/envelope.js';
import { fail, isPlainObject } from '../lib/http.js';

// Calls outside any restaurant.
export const openRoutes = [
  {
    method: 'GET',
    pattern: /^opendata\/restaurants$/,
    handler: ({ store }) =>
      ok('Restaurants fetched successfully', {
        data: [...store.restaurants.values()].map((r) => ({ slug: r.slug, name: r.name })),
      }),
  },
];

export const authRoutes = [
  {
    method: 'POST',
    pattern: /^login$/,
    open: true,
    handler: ({ store, r, body }) => {
      const { username, password } = isPlainObject(body) ? body : {};
      if (
        typeof username !== 'string' ||
        username === '' ||
        typeof password !== 'string' ||
        password === ''
      ) {
        throw fail(400, 'Username and password are required');
      }
      const user = r.users.find((u) => u.username === username);
      if (!user || !verifyPassword(password, user.password)) throw fail(401, 'Invalid username or password');
      if (user.is_active !== 1) throw fail(403, 'This account is inactive');
      const token = newToken();
      store.tokens.set(token, { slug: r.slug, username: user.username });
      return ok('Login successful', {
        token,
        user_type: user.user_role,
        username: user.username,
        settings: structuredClone(r.settings),
      });
    },
  },
];

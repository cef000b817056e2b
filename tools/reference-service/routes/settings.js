// The restaurant's settings record.
import { ok } from '../lib/envelope.js';
import { fail, isPlainObject } from '../lib/http.js';

export const settingsRoutes = [
  {
    method: 'GET',
    pattern: /^settings$/,
    handler: ({ r }) => ok('Settings fetched successfully', { settings: structuredClone(r.settings) }),
  },
  {
    // The record is kept whole, as sent: keys beyond the known ones stay with it.
    method: 'POST',
    pattern: /^settings$/,
    admin: true,
    handler: ({ r, body }) => {
      if (!isPlainObject(body)) throw fail(400, 'Settings must be a JSON object');
      if (typeof body.shop_name !== 'string' || body.shop_name === '')
        throw fail(400, 'shop_name is required');
      r.settings = structuredClone(body);
      return ok('Settings saved successfully');
    },
  },
];

// The request handler: CORS, the control endpoint, pictures, then the service's calls with their
// token checks.
import { control, failureFor } from './control.js';
import {
  ApiError,
  bearerToken,
  fail,
  readJsonBody,
  sendFailure,
  sendJson,
  sendPreflight,
  sendRaw,
} from './http.js';
import { pictureFor } from './images.js';
import { authRoutes, openRoutes } from '../routes/auth.js';
import { catalogueRoutes } from '../routes/catalogue.js';
import { orderRoutes } from '../routes/orders.js';
import { peopleRoutes } from '../routes/people.js';
import { reportRoutes } from '../routes/reports.js';
import { settingsRoutes } from '../routes/settings.js';

const restaurantRoutes = [
  ...authRoutes,
  ...catalogueRoutes,
  ...reportRoutes,
  ...orderRoutes,
  ...peopleRoutes,
  ...settingsRoutes,
];

function match(routes, method, path) {
  const candidates = routes
    .map((route) => ({ route, m: route.pattern.exec(path) }))
    .filter(({ m }) => m !== null);
  if (candidates.length === 0) throw fail(404, `Not found: ${path}`);
  const hit = candidates.find(({ route }) => route.method === method);
  if (!hit) {
    const allow = [...new Set(candidates.map(({ route }) => route.method))].join(', ');
    throw Object.assign(fail(405, `Method ${method} not allowed`), { allow });
  }
  return { route: hit.route, params: hit.m.groups ?? {} };
}

function decodeSegment(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    throw fail(400, `Invalid path segment: ${text}`);
  }
}

const WITH_BODY = new Set(['POST', 'PUT', 'DELETE']);

function sendInjected(req, res, f) {
  if (!f.hasBody) return sendFailure(req, res, f.status, 'Injected failure');
  if (typeof f.body === 'string') return sendRaw(req, res, f.status, 'text/plain; charset=utf-8', f.body);
  return sendJson(req, res, f.status, f.body ?? null);
}

async function serve(store, req, res) {
  // The request target is always a path here; a leading "//" must not read as a host name.
  const url = new URL(`http://127.0.0.1${req.url.startsWith('/') ? '' : '/'}${req.url}`);
  const { pathname } = url;

  if (req.method === 'OPTIONS') return sendPreflight(req, res);

  if (pathname.startsWith('/__control/')) {
    const body = WITH_BODY.has(req.method) ? await readJsonBody(req) : undefined;
    const [status, answer] = control(store, req.method, pathname, url.searchParams, body);
    return sendJson(req, res, status, answer);
  }

  if (req.method === 'GET' && pathname.startsWith('/images/')) {
    const svg = pictureFor(pathname);
    if (!svg) throw fail(404, 'No such picture');
    return sendRaw(req, res, 200, 'image/svg+xml', svg, { 'Cache-Control': 'public, max-age=3600' });
  }

  if (req.method === 'GET' && pathname === '/') {
    return sendJson(req, res, 200, { status: true, message: 'Morvenline reference service' });
  }

  const injected = failureFor(store, req, pathname);
  if (injected) return sendInjected(req, res, injected);

  const path = pathname.slice(1);
  let route;
  let params;
  let r = null;
  if (path.startsWith('opendata/')) {
    ({ route, params } = match(openRoutes, req.method, path));
  } else {
    const slash = path.indexOf('/');
    const slug = decodeSegment(slash < 0 ? path : path.slice(0, slash));
    r = store.restaurant(slug);
    if (!r) throw fail(404, `Restaurant not found: ${slug}`);
    ({ route, params } = match(restaurantRoutes, req.method, slash < 0 ? '' : path.slice(slash + 1)));
  }

  let user = null;
  if (r && !route.open) {
    const token = bearerToken(req);
    if (!token) throw fail(401, 'Authorization token is required');
    user = store.userForToken(token, r);
    if (!user) throw fail(401, 'Invalid or expired token');
    if (route.admin && user.user_role !== 'admin') throw fail(403, 'Only administrators may do this');
  }

  const body = WITH_BODY.has(req.method) ? await readJsonBody(req) : undefined;
  return sendJson(req, res, 200, route.handler({ store, r, user, params, body, query: url.searchParams }));
}

export function createHandler(store, { log = () => {} } = {}) {
  return async (req, res) => {
    const started = Date.now();
    try {
      await serve(store, req, res);
    } catch (err) {
      if (err instanceof ApiError) {
        sendFailure(req, res, err.httpStatus, err.message, err.allow ? { Allow: err.allow } : undefined);
      } else {
        console.error(`reference-service: ${req.method} ${req.url} failed:`, err);
        if (!res.headersSent) sendFailure(req, res, 500, 'Internal server error');
        else res.destroy();
      }
    }
    log(
      `${req.method} ${new URL(req.url, 'http://127.0.0.1').pathname} -> ${res.statusCode} (${Date.now() - started} ms)`,
    );
  };
}

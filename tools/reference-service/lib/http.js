// HTTP plumbing: JSON answers in the service's envelope, request bodies, CORS.

export const MAX_BODY_BYTES = 1024 * 1024;

// A refusal carried to the answer: HTTP status and the envelope's message.
export class ApiError extends Error {
  constructor(httpStatus, message) {
    super(message);
    this.httpStatus = httpStatus;
  }
}

export const fail = (httpStatus, message) => new ApiError(httpStatus, message);

// The application's own origins (morvenline://localhost on Linux, http://morvenline.localhost on
// Windows), and any loopback page origin (page tests, dev servers).
const ALLOWED_ORIGIN =
  /^(morvenline:\/\/localhost|http:\/\/morvenline\.localhost|http:\/\/(127\.0\.0\.1|localhost)(:\d{1,5})?)$/;

export function isAllowedOrigin(origin) {
  return typeof origin === 'string' && ALLOWED_ORIGIN.test(origin);
}

export function corsHeaders(req) {
  const origin = req.headers.origin;
  const headers = { Vary: 'Origin' };
  if (isAllowedOrigin(origin)) {
    headers['Access-Control-Allow-Origin'] = origin;
    headers['Access-Control-Allow-Headers'] = 'Content-Type, Authorization';
    headers['Access-Control-Allow-Methods'] = 'GET, POST, PUT, DELETE, OPTIONS';
    headers['Access-Control-Max-Age'] = '600';
    if (req.headers['access-control-request-private-network'] === 'true') {
      headers['Access-Control-Allow-Private-Network'] = 'true';
    }
  }
  return headers;
}

export function sendRaw(req, res, httpStatus, contentType, text, extraHeaders = {}) {
  const body = Buffer.from(text ?? '', 'utf8');
  res.writeHead(httpStatus, {
    ...corsHeaders(req),
    'Content-Type': contentType,
    'Content-Length': body.length,
    'Cache-Control': 'no-store',
    ...extraHeaders,
  });
  res.end(req.method === 'HEAD' ? undefined : body);
}

export function sendJson(req, res, httpStatus, value, extraHeaders) {
  sendRaw(req, res, httpStatus, 'application/json; charset=utf-8', JSON.stringify(value), extraHeaders);
}

// A failure in the envelope every page reads.
export function sendFailure(req, res, httpStatus, message, extraHeaders) {
  sendJson(req, res, httpStatus, { status: false, message }, extraHeaders);
}

export function sendPreflight(req, res) {
  res.writeHead(204, corsHeaders(req));
  res.end();
}

// Reads the request body: undefined when empty, else the parsed JSON. Refuses bodies that are
// too large or not JSON.
export function readJsonBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let refused = false;
    req.on('data', (chunk) => {
      if (refused) return;
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        refused = true;
        reject(fail(413, 'Request body too large'));
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => {
      if (refused) return;
      const text = Buffer.concat(chunks).toString('utf8');
      if (text.trim() === '') return resolve(undefined);
      try {
        resolve(JSON.parse(text));
      } catch {
        reject(fail(400, 'Invalid JSON body'));
      }
    });
    req.on('error', reject);
  });
}

export function bearerToken(req) {
  const header = req.headers.authorization;
  if (typeof header !== 'string') return null;
  const m = /^Bearer\s+(\S+)\s*$/i.exec(header);
  return m ? m[1] : null;
}

export function isPlainObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Starts the service as its own process on a free loopback port, as the pages and scripts do,
// and talks to it over real HTTP.
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

export const serviceDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
export const DEMO = 'morvenline-demo';
export const HARBOUR = 'morvenline-harbour';

const accounts = JSON.parse(readFileSync(path.join(serviceDir, 'users.json'), 'utf8'));
export const passwordOf = (username) => accounts[username].password;

// Spawns `node <entry> --port 0 ...args` and waits for its "listening on" line.
export async function startServiceProcess(args = [], { entry = path.join(serviceDir, 'server.js') } = {}) {
  const child = spawn(process.execPath, [entry, '--port', '0', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let stderr = '';
  child.stderr.on('data', (d) => (stderr += d));
  const lines = createInterface({ input: child.stdout });
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => done(new Error('service did not start in 20 s')), 20000);
    const onExit = (code) => done(new Error(`service exited with ${code} before listening: ${stderr}`));
    function done(err, line) {
      clearTimeout(timer);
      child.off('exit', onExit);
      lines.off('line', onLine);
      if (err) {
        child.kill('SIGKILL');
        reject(err);
      } else resolve(line);
    }
    function onLine(line) {
      done(null, line);
    }
    lines.on('line', onLine);
    child.on('exit', onExit);
  });
  const m = /^listening on (http:\/\/127\.0\.0\.1:(\d+)\/)$/.exec(first);
  if (!m) throw new Error(`unexpected first line: ${first}`);
  const exited = once(child, 'exit');
  return {
    baseUrl: m[1],
    port: Number(m[2]),
    child,
    stderr: () => stderr,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
    },
  };
}

// One call: gives { status, headers, body } with the body parsed as JSON when it is JSON.
export async function call(baseUrl, method, urlPath, { token, body, headers = {} } = {}) {
  const init = { method, headers: { ...headers } };
  if (token) init.headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) {
    init.headers['Content-Type'] = 'application/json';
    init.body = typeof body === 'string' ? body : JSON.stringify(body);
  }
  const res = await fetch(new URL(urlPath, baseUrl), init);
  const text = await res.text();
  let parsed = text;
  if ((res.headers.get('content-type') ?? '').includes('application/json')) parsed = JSON.parse(text);
  return { status: res.status, headers: res.headers, body: parsed };
}

export async function login(baseUrl, username, slug = DEMO, password = passwordOf(username)) {
  const res = await call(baseUrl, 'POST', `${slug}/login`, { body: { username, password } });
  if (res.status !== 200) throw new Error(`login of ${username} failed: ${JSON.stringify(res.body)}`);
  return res.body.token;
}

// A client bound to one restaurant and one signed-in user.
export async function session(baseUrl, username, slug = DEMO) {
  const token = await login(baseUrl, username, slug);
  const go = (method) => (p, body) => call(baseUrl, method, `${slug}/${p}`, { token, body });
  return { token, get: go('GET'), post: go('POST'), put: go('PUT'), del: go('DELETE') };
}

export const reset = (baseUrl) => call(baseUrl, 'POST', '__control/reset');

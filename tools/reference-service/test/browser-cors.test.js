// A real browser calling the service from page origins: what the pages will meet.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { passwordOf, reset, startServiceProcess } from '../testing/service-process.js';

const CHROMIUM = '/usr/bin/chromium';
const skip = existsSync(CHROMIUM) ? false : 'no Chromium on this machine';

// The page script: signs in, reads with the token, cancels an order, calls without a token, and
// posts what it saw to the page server.
function pageScript(serviceUrl, reportUrl) {
  return `(async () => {
    const out = {};
    const json = { 'Content-Type': 'application/json' };
    try {
      const login = await fetch(${JSON.stringify(serviceUrl)} + 'morvenline-demo/login', {
        method: 'POST', headers: json,
        body: JSON.stringify({ username: 'cashier1', password: ${JSON.stringify(passwordOf('cashier1'))} }),
      });
      const { token, user_type } = await login.json();
      out.login = [login.status, user_type];
      const auth = { ...json, Authorization: 'Bearer ' + token };
      const data = await fetch(${JSON.stringify(serviceUrl)} + 'morvenline-demo/data', { headers: auth });
      out.tables = (await data.json()).seating_tables.length;
      const cancel = await fetch(${JSON.stringify(serviceUrl)} + 'morvenline-demo/orders/1/cancel_order', {
        method: 'DELETE', headers: auth,
      });
      out.cancel = (await cancel.json()).message;
      const denied = await fetch(${JSON.stringify(serviceUrl)} + 'morvenline-demo/settings', { headers: json });
      out.denied = [denied.status, (await denied.json()).message];
    } catch (err) {
      out.error = err.name + ': ' + err.message;
    }
    await fetch(${JSON.stringify(reportUrl)}, { method: 'POST', mode: 'no-cors', body: JSON.stringify(out) });
  })();`;
}

let svc;
let pages;
let pageUrl;
const reports = [];
const waiting = [];

before(async () => {
  svc = await startServiceProcess();
  pages = http.createServer((req, res) => {
    if (req.method === 'POST' && req.url === '/report') {
      let body = '';
      req.on('data', (d) => (body += d));
      req.on('end', () => {
        res.end();
        const report = JSON.parse(body);
        const next = waiting.shift();
        if (next) next(report);
        else reports.push(report);
      });
      return;
    }
    const script = pageScript(svc.baseUrl, `http://${req.headers.host}/report`);
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end(`<!doctype html><title>page</title><script>${script}</script>`);
  });
  pages.listen(0, '127.0.0.1');
  await once(pages, 'listening');
  pageUrl = `http://127.0.0.1:${pages.address().port}/`;
});

after(async () => {
  pages?.close();
  await svc?.stop();
});

const nextReport = () =>
  reports.length ? Promise.resolve(reports.shift()) : new Promise((resolve) => waiting.push(resolve));

// Opens one URL in a headless Chromium of its own and gives the page's report.
async function visit(url, extraArgs = []) {
  const profile = mkdtempSync(path.join(tmpdir(), 'refsvc-chromium-'));
  const browser = spawn(
    CHROMIUM,
    [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      `--user-data-dir=${profile}`,
      ...extraArgs,
      url,
    ],
    { stdio: 'ignore', detached: true },
  );
  const exited = once(browser, 'exit');
  let timer;
  try {
    return await Promise.race([
      nextReport(),
      new Promise((_, reject) => {
        timer = setTimeout(() => reject(new Error('no report from the page within 90 s')), 90000);
      }),
    ]);
  } finally {
    clearTimeout(timer);
    try {
      process.kill(-browser.pid, 'SIGKILL');
    } catch {
      // already gone
    }
    await exited;
    rmSync(profile, { recursive: true, force: true });
  }
}

test(
  'a loopback page origin signs in, reads and cancels with its token',
  { skip, timeout: 120000 },
  async () => {
    await reset(svc.baseUrl);
    const report = await visit(pageUrl);
    assert.deepEqual(report, {
      login: [200, 'cashier'],
      tables: 9,
      cancel: 'Order cancelled successfully',
      denied: [401, 'Authorization token is required'],
    });
  },
);

test('a page of another origin is refused by the browser', { skip, timeout: 120000 }, async () => {
  // The page comes from the same loopback server under a name the service does not allow.
  const foreign = pageUrl.replace('127.0.0.1', 'pos.example.test');
  const report = await visit(foreign, ['--host-resolver-rules=MAP pos.example.test 127.0.0.1']);
  assert.deepEqual(report, { error: 'TypeError: Failed to fetch' });
});

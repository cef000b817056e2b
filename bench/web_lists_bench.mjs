#!/usr/bin/env node
// The long lists of the administration and cashier screens in headless Chromium against the
// reference service: the admin products table, its rearrange view (one category holding every
// product), the cashier's clients and the admin's clients, each with an empty list, 1,000 rows
// and 10,000 rows, measured side by side in one run (rounds interleaved, medians printed).
//
// For each case:
// - drawn: the page's own clock at the frame after the list's first row (or its empty text)
//   appears, in milliseconds since the navigation started (the rearrange view: since the click on
//   "Rearrange");
// - frozen: the summed long tasks (main-thread tasks of 50 ms or more) up to that frame and the
//   second after it;
// - heap: the page's JS heap after a garbage collection, a second after the frame;
// - elements: the page's element count then.
// Ratios are against the empty list of the same screen and the same build.
//
// The service holds 10,000 products (in a category of their own) and 10,000 clients beside its
// sample data, added through its own calls; the empty and the 1,000-row lists are the next answer
// of the list call (the control endpoint's fail-next), the 1,000 rows being the first of the real
// list, so every list comes over HTTP from the service.
//
// Usage: node bench/web_lists_bench.mjs [--web DIR] [--before DIR] [--rounds N] [--rows N]
//   --web: the web folder to build and measure (default: this tree's web/; its node_modules must
//   exist). --before: a second web folder (for example an older checkout's web/, with
//   node_modules or a link to them) built and measured in the same run, beside --web.
//   --rows: the long list's length (default 10000). Everything runs on 127.0.0.1.

import {
  DEMO,
  buildSite,
  launchChromium,
  median,
  options,
  repoRoot,
  serveSite,
  signedInContext,
  startService,
  tokenFor,
  call as serviceCall,
} from "./web_bench_support.mjs";
import { join } from "node:path";

const opt = options({
  web: join(repoRoot, "web"),
  before: "",
  rounds: 3,
  rows: 10000,
});
const MIDDLE = 1000;

/** `count` products in a category of their own and `count` clients, 100 calls at a time. */
async function seed(service, adminToken, count) {
  await serviceCall(service.url, "POST", `${DEMO}/categories/add`, adminToken, {
    name: "Bench list",
  });
  const { categories } = await serviceCall(
    service.url,
    "GET",
    `${DEMO}/categories/list`,
    adminToken,
  );
  const category = categories.find((c) => c.name === "Bench list");
  for (let i = 0; i < count; i += 100) {
    await Promise.all(
      Array.from({ length: Math.min(100, count - i) }, (_, k) =>
        serviceCall(service.url, "POST", `${DEMO}/products/add`, adminToken, {
          name: `Product ${i + k + 1}`,
          name_unicode: `பொருள் ${i + k + 1}`,
          category_id: category.id,
          original_price: 120,
          current_price: 100 + ((i + k) % 40),
          is_available: (i + k) % 9 !== 0,
        }),
      ),
    );
  }
  for (let i = 0; i < count; i += 100) {
    await Promise.all(
      Array.from({ length: Math.min(100, count - i) }, (_, k) =>
        serviceCall(service.url, "POST", `${DEMO}/clients`, adminToken, {
          name: `Client ${i + k + 1}`,
          phone: String(7000000000 + i + k),
          email: `client${i + k + 1}@example.com`,
          address: `${1 + ((i + k) % 90)} Market Road`,
          district: "Madurai",
          state: "Tamil Nadu",
        }),
      ),
    );
  }
  const { products } = await serviceCall(
    service.url,
    "GET",
    `${DEMO}/products/list`,
    adminToken,
  );
  const { clients } = await serviceCall(
    service.url,
    "GET",
    `${DEMO}/clients`,
    adminToken,
  );
  // The sample menu's products first, then the long category: the rearrange view of the middle
  // list still has one long group.
  return { products, clients, category };
}

// Long tasks from the start of the page, on window.__long.
function longTaskProbe() {
  window.__long = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      window.__long.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: "longtask", buffered: true });
}

// window.__frameAfter([selector, text]) resolves with the page time of the frame after
// `selector` (holding `text`, when given) is in the page; with `first` set, window.__first waits
// so from the page's start.
function frameProbe(first) {
  window.__frameAfter = ([selector, text]) =>
    new Promise((done) => {
      const seen = () =>
        [...document.querySelectorAll(selector)].some(
          (el) => !text || (el.textContent ?? "").includes(text),
        );
      const settle = () =>
        requestAnimationFrame(() => setTimeout(() => done(performance.now())));
      if (seen()) return settle();
      const observer = new MutationObserver(() => {
        if (!seen()) return;
        observer.disconnect();
        settle();
      });
      observer.observe(document, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    });
  if (first) window.__first = window.__frameAfter(first);
}

// Five minutes for a list to be drawn.
const within = (promise) =>
  Promise.race([
    promise,
    new Promise((_, fail) =>
      setTimeout(
        () => fail(new Error("not drawn in 5 minutes")),
        300_000,
      ).unref(),
    ),
  ]);

async function measure(browser, site, token, c, size) {
  const context = await signedInContext(browser, c.role, token);
  try {
    const target = size === 0 ? c.empty : [c.row, null];
    const loaded = c.rearrange
      ? size === 0
        ? c.loaded.empty
        : [c.loaded.row, null]
      : target;
    await context.addInitScript(longTaskProbe);
    await context.addInitScript(frameProbe, loaded);
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    await c.answer(size);
    await page.goto(`${site}/dash/${DEMO}/${c.path}`);
    let from = 0;
    let drawn = await within(page.evaluate(() => window.__first));
    if (c.rearrange) {
      // Clicked from inside the page, so that the click's time is the page's own.
      const clicked = page.evaluate((t) => {
        const started = performance.now();
        const done = window.__frameAfter(t);
        [...document.querySelectorAll("button")]
          .find((b) => b.textContent?.trim() === "Rearrange")
          .click();
        return done.then((at) => ({ started, at }));
      }, target);
      const r = await within(clicked);
      from = r.started;
      drawn = r.at;
    }
    await page.waitForTimeout(1000);
    const frozen = await page.evaluate(
      ([a, b]) =>
        window.__long
          .filter((t) => t.start + t.ms >= a && t.start <= b)
          .reduce((sum, t) => sum + t.ms, 0),
      [from, drawn + 1000],
    );
    await cdp.send("HeapProfiler.collectGarbage");
    const heap = (await cdp.send("Runtime.getHeapUsage")).usedSize;
    const elements = await page.evaluate(
      () => document.getElementsByTagName("*").length,
    );
    return { drawn: drawn - from, frozen, heap, elements };
  } finally {
    await context.close();
  }
}

function cases(service, lists) {
  const answer = (path, key, list) => async (size) => {
    if (size === list.length) return;
    await serviceCall(service.url, "POST", "__control/fail-next", null, {
      path,
      method: "GET",
      status: 200,
      body: { status: true, message: "listed", [key]: list.slice(0, size) },
    });
  };
  const products = answer("/products/list", "products", lists.products);
  const clients = answer("/clients", "clients", lists.clients);
  return [
    {
      name: "admin products table",
      role: "admin",
      path: "admin/products",
      answer: products,
      row: '[data-testid="product-row"]',
      empty: ["td", "No products found"],
      rows: lists.products.length,
    },
    {
      name: "admin products rearrange",
      role: "admin",
      path: "admin/products",
      answer: products,
      rearrange: true,
      loaded: {
        row: '[data-testid="product-row"]',
        empty: ["td", "No products found"],
      },
      row: '[data-testid="product-item"]',
      empty: ["p", "Drag items within their categories"],
      rows: lists.products.length,
    },
    {
      name: "cashier clients",
      role: "cashier",
      path: "cashier/clients",
      answer: clients,
      row: '[data-testid="client-row"]',
      empty: ["p", "No Clients Found"],
      rows: lists.clients.length,
    },
    {
      name: "admin clients",
      role: "admin",
      path: "admin/clients",
      answer: clients,
      row: '[data-testid="client-row"]',
      empty: ["p", "No clients found."],
      rows: lists.clients.length,
    },
  ];
}

const service = await startService();
const built = [];
let browser;
try {
  const folders = [
    ...(opt.before ? [{ label: "before", web: opt.before }] : []),
    { label: opt.before ? "after" : "this build", web: opt.web },
  ];
  for (const f of folders) {
    console.log(`building ${f.web} ...`);
    const site = buildSite(f.web, service.url);
    built.push({ ...f, site, server: await serveSite(site.out) });
  }
  browser = await launchChromium();
  const tokens = {
    admin: await tokenFor(service, "admin"),
    cashier: await tokenFor(service, "cashier1"),
  };
  console.log(`seeding ${opt.rows} products and ${opt.rows} clients ...`);
  const lists = await seed(service, tokens.admin, opt.rows);
  const all = cases(service, lists);
  const results = new Map();
  for (let round = 0; round < opt.rounds; round++) {
    for (const c of all) {
      for (const size of [0, MIDDLE, c.rows]) {
        for (const b of built) {
          const key = `${b.label}|${c.name}|${size}`;
          const r = await measure(
            browser,
            b.server.url,
            tokens[c.role],
            c,
            size,
          );
          if (!results.has(key)) results.set(key, []);
          results.get(key).push(r);
        }
      }
    }
    process.stdout.write(`round ${round + 1}/${opt.rounds}\n`);
  }
  const mid = (key, field) => median(results.get(key).map((r) => r[field]));
  const ratio = (x, floor) => (floor > 0 ? `${(x / floor).toFixed(1)}x` : "-");
  console.log(`\nmedians of ${opt.rounds} interleaved rounds`);
  console.log(
    `${"build".padEnd(11)}${"case".padEnd(27)}${"rows".padStart(6)}` +
      `${"drawn ms".padStart(10)}${"x".padStart(8)}${"frozen ms".padStart(11)}${"x".padStart(8)}` +
      `${"heap MB".padStart(9)}${"x".padStart(7)}${"elements".padStart(10)}`,
  );
  for (const b of built) {
    for (const c of all) {
      const floor = (f) => mid(`${b.label}|${c.name}|0`, f);
      for (const size of [0, MIDDLE, c.rows]) {
        const key = `${b.label}|${c.name}|${size}`;
        const drawn = mid(key, "drawn");
        const frozen = mid(key, "frozen");
        const heap = mid(key, "heap");
        console.log(
          `${b.label.padEnd(11)}${c.name.padEnd(27)}${String(size).padStart(6)}` +
            `${drawn.toFixed(0).padStart(10)}${ratio(drawn, floor("drawn")).padStart(8)}` +
            `${frozen.toFixed(0).padStart(11)}${ratio(frozen, floor("frozen")).padStart(8)}` +
            `${(heap / 2 ** 20).toFixed(1).padStart(9)}${ratio(heap, floor("heap")).padStart(7)}` +
            `${String(mid(key, "elements")).padStart(10)}`,
        );
      }
    }
  }
} finally {
  await browser?.close();
  for (const b of built) {
    await b.server.stop();
    b.site.remove();
  }
  await service.stop();
}

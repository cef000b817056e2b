#!/usr/bin/env node
// The long lists of the administration and cashier screens, in two engines side by side: headless
// Chromium against a static build, and the real executable's engine (WebKitGTK: the end-to-end
// build on a display of its own, driven by WebKitWebDriver), both against the reference service.
// The lists: the admin products table, its rearrange view (one category holding every product),
// the cashier's clients, the admin's clients and the order screen's client drawer, each with an
// empty list, 1,000 rows and 10,000 rows (rounds interleaved, medians printed); and the order
// screen itself as its lists arrive.
//
// Each case starts on a page of the screen before (admin home, cashier home, the products table),
// then clicks from inside the page what a person clicks (the column's link, "Rearrange", the
// customer button) and measures there:
// - opened: from the click to the frame after the list's first row (or its empty text) appears;
// - gap: the longest time between two animation frames from the click to a second after that
//   frame (the page frozen: no frame drawn, no input handled);
// Chromium only:
// - long tasks: the summed main-thread tasks of 50 ms or more over the same time;
// - heap: the page's JS heap after a garbage collection, a second after the frame;
// - elements: the page's element count then.
//
// The service holds 10,000 products (in a category of their own) and 10,000 clients beside its
// sample data (the control call that adds rows); the empty and the 1,000-row lists are the next
// answer of the list call (the control endpoint's fail-next), the 1,000 rows being the first of the
// real list, so every list comes over HTTP from the service. Everything runs inside a network
// namespace of its own that has only loopback (tests/support/loopback-only).
//
// Usage: node bench/web_lists_bench.mjs [--web DIR] [--before DIR] [--app FILE] [--before-app FILE]
//          [--engines chromium,webkit] [--rounds N] [--rows N]
//   --web: the web folder to build and measure in Chromium (default: this tree's web/; its
//   node_modules must exist). --before: a second web folder (for example an older checkout's web/,
//   with node_modules or a link to them) built and measured in the same run, beside --web.
//   --app: the end-to-end executable for WebKitGTK (default build/native/tests/e2e/morvenline-e2e,
//   after `cmake --build build/native --target morvenline-e2e`); its pages call the service on
//   127.0.0.1:18787 (MORVENLINE_E2E_SERVICE_PORT for another build), where the service then
//   listens. --before-app: a second executable measured beside it.
//   --rows: the long list's length (default 10000).

import {
  DEMO,
  buildSite,
  launchChromium,
  median,
  options,
  repoRoot,
  rerunInLoopbackOnly,
  serveSite,
  signedInContext,
  startDisplay,
  startService,
  startWebKit,
  tokenFor,
  call as serviceCall,
} from "./web_bench_support.mjs";
import { join } from "node:path";

if (rerunInLoopbackOnly()) process.exit();

const opt = options({
  web: join(repoRoot, "web"),
  before: "",
  app: join(repoRoot, "build/native/tests/e2e/morvenline-e2e"),
  "before-app": "",
  engines: "chromium,webkit",
  rounds: 3,
  rows: 10000,
});
const engines = opt.engines.split(",");
const MIDDLE = 1000;
const E2E_PORT = Number(process.env.MORVENLINE_E2E_SERVICE_PORT || 18787);

/** `rows` added `count` times over to the list, in calls of at most 100,000 rows. */
async function addRows(service, list, template, count) {
  for (let done = 0; done < count; ) {
    const rounds = Math.floor(
      Math.min(count - done, 100_000) / template.length,
    );
    const rows = rounds > 0 ? template : template.slice(0, count - done);
    await serviceCall(service.url, "POST", "__control/rows", null, {
      restaurant: DEMO,
      list,
      rows,
      repeat: Math.max(1, rounds),
    });
    done += rows.length * Math.max(1, rounds);
  }
}

/** `count` products in a category of their own and `count` clients. */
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
  await addRows(
    service,
    "products",
    Array.from({ length: 360 }, (_, i) => ({
      name: "Product {n}",
      name_unicode: "பொருள் {n}",
      category_id: category.id,
      original_price: 120,
      current_price: 100 + (i % 40),
      is_available: i % 9 !== 0 ? 1 : 0,
      is_veg: 0,
      image_url: "",
    })),
    count,
  );
  await addRows(
    service,
    "clients",
    Array.from({ length: 90 }, (_, i) => ({
      name: "Client {n}",
      phone: "70000{n}",
      email: "client{n}@example.com",
      address: `${1 + i} Market Road`,
      district: "Madurai",
      state: "Tamil Nadu",
      loyalty_points: 0,
      created_at: "2026-01-05 10:00:00",
    })),
    count,
  );
  const get = (path) =>
    serviceCall(service.url, "GET", `${DEMO}/${path}`, adminToken);
  const { products } = await get("products/list");
  const { clients } = await get("clients");
  const { seating_tables, waiters } = await get("data");
  // The sample menu's products first, then the long category: the rearrange view of the middle
  // list still has one long group.
  return { products, clients, seating_tables, waiters };
}

// In the page: resolves `settle` ms after `target` ({ selector, text? }) is in the page.
function whenShown({ target, settle }) {
  const seen = () =>
    [...document.querySelectorAll(target.selector)].some(
      (el) => !target.text || (el.textContent ?? "").includes(target.text),
    );
  return new Promise((done, fail) => {
    const started = performance.now();
    const look = () => {
      if (seen()) return void setTimeout(() => done(true), settle);
      if (performance.now() - started > 120_000)
        return fail(new Error(`${target.selector} not shown in 2 minutes`));
      setTimeout(look, 20);
    };
    look();
  });
}

// In the page: clicks `trigger` ({ selector, text? }) after half a second of animation frames,
// waits for `target` and the frame after it, watches `watch` ms more; gives { opened, gap } in
// milliseconds, `gap` the longest time between frames from the click on, and the long tasks'
// sum over that time where the engine reports them (window.__long, from the page's start).
function openAndWatch({ trigger, target, watch }) {
  const find = ({ selector, text }) =>
    [...document.querySelectorAll(selector)].find(
      (el) => !text || (el.textContent ?? "").includes(text),
    );
  return new Promise((done, fail) => {
    const frames = [];
    let running = true;
    const tick = () => {
      frames.push(performance.now());
      if (running) requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
    setTimeout(() => {
      const button = find(trigger);
      if (!button) {
        running = false;
        return fail(new Error(`nothing to click: ${JSON.stringify(trigger)}`));
      }
      const started = performance.now();
      let opened = 0;
      const finish = () => {
        running = false;
        const until = performance.now();
        frames.push(until);
        let gap = 0;
        for (let i = 1; i < frames.length; i++) {
          if (frames[i] > started)
            gap = Math.max(gap, frames[i] - Math.max(frames[i - 1], started));
        }
        const long = (window.__long ?? [])
          .filter((t) => t.start + t.ms >= started && t.start <= until)
          .reduce((sum, t) => sum + t.ms, 0);
        done({ opened: opened - started, gap, long });
      };
      const shown = () => {
        requestAnimationFrame(() =>
          setTimeout(() => {
            opened = performance.now();
            setTimeout(finish, watch);
          }),
        );
      };
      const observer = new MutationObserver(() => {
        if (!find(target)) return;
        observer.disconnect();
        shown();
      });
      observer.observe(document, {
        childList: true,
        subtree: true,
        characterData: true,
      });
      button.click();
      setTimeout(() => {
        if (opened) return;
        observer.disconnect();
        running = false;
        fail(new Error(`${JSON.stringify(target)} not shown in 5 minutes`));
      }, 300_000);
    }, 500);
  });
}

// Long tasks from the start of the page, on window.__long (Chromium reports them).
function longTaskProbe() {
  window.__long = [];
  new PerformanceObserver((list) => {
    for (const e of list.getEntries())
      window.__long.push({ start: e.startTime, ms: e.duration });
  }).observe({ type: "longtask", buffered: true });
}

const link = (target) => ({ selector: `a[href$="/${target}"]` });

function cases(service, lists) {
  const fake = (path, body) =>
    serviceCall(service.url, "POST", "__control/fail-next", null, {
      path,
      method: "GET",
      status: 200,
      body: { status: true, message: "listed", ...body },
    });
  const answer = (path, key, list) => async (size) => {
    if (size !== list.length) await fake(path, { [key]: list.slice(0, size) });
  };
  const products = answer("/products/list", "products", lists.products);
  const clients = answer("/clients", "clients", lists.clients);
  const posData = async (size) => {
    if (size === lists.clients.length) return;
    await fake("/data", {
      seating_tables: lists.seating_tables,
      waiters: lists.waiters,
      clients: lists.clients
        .slice(0, size)
        .map(({ id, name, phone }) => ({ id, name, phone })),
    });
  };
  const cashierHome = {
    start: "cashier/home",
    ready: { selector: '[data-testid="products-count"]' },
    settle: 1500,
  };
  const productRow = { selector: '[data-testid="product-row"]' };
  return [
    {
      name: "admin products table",
      role: "admin",
      start: "admin/home",
      ready: link("admin/products"),
      trigger: link("admin/products"),
      before: products,
      row: productRow,
      empty: { selector: "td", text: "No products found" },
      rows: lists.products.length,
    },
    {
      name: "admin products rearrange",
      role: "admin",
      start: "admin/products",
      ready: productRow,
      readyEmpty: { selector: "td", text: "No products found" },
      trigger: { selector: "button", text: "Rearrange" },
      load: products,
      row: { selector: '[data-testid="product-item"]' },
      empty: { selector: "p", text: "Drag items within their categories" },
      rows: lists.products.length,
    },
    {
      name: "cashier clients",
      role: "cashier",
      ...cashierHome,
      trigger: link("cashier/clients"),
      before: clients,
      row: { selector: '[data-testid="client-row"]' },
      empty: { selector: "p", text: "No Clients Found" },
      rows: lists.clients.length,
    },
    {
      name: "admin clients",
      role: "admin",
      start: "admin/home",
      ready: link("admin/clients"),
      trigger: link("admin/clients"),
      before: clients,
      row: { selector: '[data-testid="client-row"]' },
      empty: { selector: "p", text: "No clients found." },
      rows: lists.clients.length,
    },
    {
      name: "order screen client drawer",
      role: "cashier",
      ...cashierHome,
      trigger: { selector: "button", text: "Customer [F8]" },
      load: posData,
      row: { selector: '[data-testid="customer-entry"]' },
      empty: { selector: '[data-testid="customer-list"] button', text: "Walk in" },
      rows: lists.clients.length,
    },
    {
      // The screen's lists arriving: the menu drawn, then the tables, waiters and clients.
      name: "order screen",
      role: "cashier",
      start: "cashier/clients",
      ready: { selector: '[data-testid="client-count"]' },
      settle: 500,
      trigger: link("cashier/home"),
      before: posData,
      row: { selector: '[data-testid="products-count"]' },
      empty: { selector: '[data-testid="products-count"]' },
      watch: 2000,
      rows: lists.clients.length,
    },
  ];
}

/** One measurement of case `c` at `size` rows, in a page that `page` drives. */
async function measureIn(page, c, size) {
  // The answer for the start page's own load, then the start page.
  if (c.load) await c.load(size);
  await page.open(c.role, c.start);
  await page.run(whenShown, {
    target: size === 0 && c.readyEmpty ? c.readyEmpty : c.ready,
    settle: c.settle ?? 300,
  });
  if (c.before) await c.before(size);
  return page.run(openAndWatch, {
    trigger: c.trigger,
    target: size === 0 ? c.empty : c.row,
    watch: c.watch ?? 1000,
  });
}

/** A Chromium page per measurement, in a fresh context signed in as the case's role. */
function chromiumEngine(browser, site, tokens) {
  return async (c, size) => {
    const context = await signedInContext(browser, c.role, tokens[c.role]);
    try {
      await context.addInitScript(longTaskProbe);
      const page = await context.newPage();
      const cdp = await context.newCDPSession(page);
      const r = await measureIn(
        {
          open: (_, path) => page.goto(`${site}/dash/${DEMO}/${path}`),
          run: (fn, args) => page.evaluate(fn, args),
        },
        c,
        size,
      );
      await cdp.send("HeapProfiler.collectGarbage");
      const heap = (await cdp.send("Runtime.getHeapUsage")).usedSize;
      const elements = await page.evaluate(
        () => document.getElementsByTagName("*").length,
      );
      return { ...r, heap, elements };
    } finally {
      await context.close();
    }
  };
}

/** The executable's one window, signed in anew for each measurement. */
function webkitEngine(webkit, tokens) {
  return (c, size) =>
    measureIn(
      {
        async open(role, path) {
          await webkit.execute(
            ([slug, seed]) => {
              localStorage.setItem("restaurant", slug);
              sessionStorage.clear();
              for (const [k, v] of Object.entries(seed))
                sessionStorage.setItem(k, v);
            },
            [
              DEMO,
              {
                user_type: role,
                username: role === "admin" ? "admin" : "cashier1",
                bauth: tokens[role],
              },
            ],
          );
          await webkit.goto(`morvenline://localhost/dash/${DEMO}/${path}`);
        },
        run: (fn, args) => webkit.execute(fn, args),
      },
      c,
      size,
    );
}

const service = await startService({
  port: engines.includes("webkit") ? E2E_PORT : 0,
});
const builds = [];
const cleanups = [];
try {
  const tokens = {
    admin: await tokenFor(service, "admin"),
    cashier: await tokenFor(service, "cashier1"),
  };
  if (engines.includes("chromium")) {
    const browser = await launchChromium();
    cleanups.push(() => browser.close());
    const folders = [
      ...(opt.before ? [{ label: "before", web: opt.before }] : []),
      { label: opt.before ? "after" : "this build", web: opt.web },
    ];
    for (const f of folders) {
      console.log(`building ${f.web} ...`);
      const site = buildSite(f.web, service.url);
      cleanups.push(() => site.remove());
      const server = await serveSite(site.out);
      cleanups.push(() => server.stop());
      builds.push({
        engine: "chromium",
        label: f.label,
        measure: chromiumEngine(browser, server.url, tokens),
      });
    }
  }
  if (engines.includes("webkit")) {
    const display = await startDisplay();
    cleanups.push(() => display.stop());
    const apps = [
      ...(opt["before-app"] ? [{ label: "before", app: opt["before-app"] }] : []),
      { label: opt["before-app"] ? "after" : "this build", app: opt.app },
    ];
    for (const a of apps) {
      console.log(`starting ${a.app} ...`);
      const webkit = await startWebKit(a.app, display);
      cleanups.push(() => webkit.close());
      builds.push({
        engine: "webkitgtk",
        label: a.label,
        measure: webkitEngine(webkit, tokens),
      });
    }
  }
  console.log(`seeding ${opt.rows} products and ${opt.rows} clients ...`);
  const lists = await seed(service, tokens.admin, opt.rows);
  const all = cases(service, lists);
  const results = new Map();
  for (let round = 0; round < opt.rounds; round++) {
    for (const c of all) {
      for (const size of [0, MIDDLE, c.rows]) {
        for (const b of builds) {
          const key = `${b.engine}|${b.label}|${c.name}|${size}`;
          const r = await b.measure(c, size);
          if (!results.has(key)) results.set(key, []);
          results.get(key).push(r);
        }
      }
    }
    process.stdout.write(`round ${round + 1}/${opt.rounds}\n`);
  }
  const mid = (key, field) => median(results.get(key).map((r) => r[field]));
  const most = (key, field) => Math.max(...results.get(key).map((r) => r[field]));
  console.log(`\nmedians of ${opt.rounds} interleaved rounds (gap: median, and the most seen)`);
  console.log(
    `${"engine".padEnd(11)}${"build".padEnd(11)}${"case".padEnd(29)}${"rows".padStart(6)}` +
      `${"opened ms".padStart(11)}${"gap ms".padStart(8)}${"most".padStart(6)}` +
      `${"long ms".padStart(9)}${"heap MB".padStart(9)}${"elements".padStart(10)}`,
  );
  for (const b of builds) {
    for (const c of all) {
      for (const size of [0, MIDDLE, c.rows]) {
        const key = `${b.engine}|${b.label}|${c.name}|${size}`;
        const chromium = b.engine === "chromium";
        console.log(
          `${b.engine.padEnd(11)}${b.label.padEnd(11)}${c.name.padEnd(29)}${String(size).padStart(6)}` +
            `${mid(key, "opened").toFixed(0).padStart(11)}` +
            `${mid(key, "gap").toFixed(0).padStart(8)}${most(key, "gap").toFixed(0).padStart(6)}` +
            (chromium
              ? `${mid(key, "long").toFixed(0).padStart(9)}` +
                `${(mid(key, "heap") / 2 ** 20).toFixed(1).padStart(9)}` +
                `${String(mid(key, "elements")).padStart(10)}`
              : ""),
        );
      }
    }
  }
} finally {
  for (const clean of cleanups.reverse()) await clean();
  await service.stop();
}

#!/usr/bin/env node
// Paint time of the busy screens in headless Chromium against the reference service: the daily
// report of a day with 1,000 bills (admin and cashier) and the order-entry screen with a category
// of 2,000 products, each beside its floor measured in the same run (the same page with an empty
// day, with the sample menu's first category). Rounds are interleaved; medians are printed.
//
// "Painted" is the page's own clock (milliseconds since its navigation started) at the frame after
// the first bill row or product card appears (for the floors: the empty-day text, the sample
// cards). The order-entry time includes the screen's 500 ms wait before it loads.
//
// Usage: node bench/web_pages_bench.mjs [--web DIR] [--rounds N] [--bills N] [--products N]
//   --web: the web folder to build and measure (default: this tree's web/; its node_modules must
//   exist). Everything runs on 127.0.0.1.

import {
  DEMO,
  median,
  options,
  repoRoot,
  seedBills,
  seedMenu,
  signedInContext,
  withBench,
} from "./web_bench_support.mjs";
import { join } from "node:path";

const opt = options({
  web: join(repoRoot, "web"),
  rounds: 7,
  bills: 1000,
  products: 2000,
});

const BUSY_DAY = "2031-03-10";
const EMPTY_DAY = "2031-03-11";

// Shifts the page's clock so that "today" is the given day; timers and performance.now() run on.
function todayIs(day) {
  const Real = Date;
  const shift = new Real(`${day}T12:00:00`).getTime() - Real.now();
  class Shifted extends Real {
    constructor(...args) {
      if (args.length === 0) super(Real.now() + shift);
      else super(...args);
    }
    static now() {
      return Real.now() + shift;
    }
  }
  globalThis.Date = Shifted;
}

// Records on window.__painted the page time of the frame after `selector` (holding `text`, when
// given) first appears, and the page's element count then.
function paintProbe([selector, text]) {
  const seen = () => {
    const el = document.querySelector(selector);
    return el && (!text || (el.textContent ?? "").includes(text));
  };
  const observer = new MutationObserver(() => {
    if (!seen()) return;
    observer.disconnect();
    requestAnimationFrame(() =>
      setTimeout(() => {
        window.__painted = {
          ms: performance.now(),
          nodes: document.getElementsByTagName("*").length,
        };
      }),
    );
  });
  observer.observe(document, {
    childList: true,
    subtree: true,
    characterData: true,
  });
}

async function paintTime(browser, site, token, c) {
  const context = await signedInContext(browser, c.role, token);
  try {
    await context.addInitScript(todayIs, c.day ?? BUSY_DAY);
    await context.addInitScript(paintProbe, [c.selector, c.text ?? null]);
    const page = await context.newPage();
    await page.goto(`${site}/dash/${DEMO}/${c.path}`);
    const handle = await page.waitForFunction(() => window.__painted, null, {
      timeout: 120_000,
    });
    return await handle.jsonValue();
  } finally {
    await context.close();
  }
}

await withBench(opt.web, async ({ service, server, browser, tokens }) => {
  await seedBills(service, BUSY_DAY, opt.bills);
  const menuFirst = await seedMenu(service, tokens.admin, opt.products);

  const cases = [
    {
      name: `admin daily report, ${opt.bills} bills`,
      role: "admin",
      path: "admin/dailyreport",
      selector: '[data-testid="bill-row"]',
    },
    {
      name: "admin daily report, empty day",
      role: "admin",
      path: "admin/dailyreport",
      day: EMPTY_DAY,
      selector: '[data-testid="status-line"]',
      text: "No Bills Found today",
      floor: true,
    },
    {
      name: `cashier daily report, ${opt.bills} bills`,
      role: "cashier",
      path: "cashier/dailyreport",
      selector: '[data-testid="bill-row"]',
    },
    {
      name: "cashier daily report, empty day",
      role: "cashier",
      path: "cashier/dailyreport",
      day: EMPTY_DAY,
      selector: '[data-testid="no-bills"]',
      floor: true,
    },
    {
      name: `order entry, ${opt.products} products`,
      role: "cashier",
      path: "cashier/home",
      selector: '[data-testid="product-card"]',
      menu: "long",
    },
    {
      name: "order entry, sample category",
      role: "cashier",
      path: "cashier/home",
      selector: '[data-testid="product-card"]',
      menu: "sample",
      floor: true,
    },
  ];
  const results = cases.map(() => ({ ms: [], nodes: [] }));
  for (let round = 0; round < opt.rounds; round++) {
    for (const [i, c] of cases.entries()) {
      if (c.menu) await menuFirst(c.menu);
      const r = await paintTime(browser, server.url, tokens[c.role], c);
      results[i].ms.push(r.ms);
      results[i].nodes.push(r.nodes);
    }
    process.stdout.write(`round ${round + 1}/${opt.rounds}\r`);
  }
  console.log(
    `\npainted, median of ${opt.rounds} interleaved rounds (ms since navigation start)`,
  );
  console.log(
    `${"case".padEnd(40)}${"ms".padStart(9)}${"x floor".padStart(9)}${"elements".padStart(10)}`,
  );
  for (const [i, c] of cases.entries()) {
    const ms = median(results[i].ms);
    const floor = c.floor ? ms : median(results[i + 1].ms);
    console.log(
      `${c.name.padEnd(40)}${ms.toFixed(0).padStart(9)}${(ms / floor).toFixed(2).padStart(9)}${String(median(results[i].nodes)).padStart(10)}`,
    );
  }
});

#!/usr/bin/env node
// What a route costs to load: every JS and CSS file that headless Chromium fetches while opening
// the route (until the screen is drawn and the network is quiet), each compressed with Brotli at
// the quality the desktop host embeds its files with (11), summed. The floor is the sign-in page,
// measured in the same run. The largest files of each route are listed.
//
// Usage: node bench/web_bundle_bench.mjs [--web DIR] [--top N]

import { brotliCompressSync, constants } from "node:zlib";
import { join } from "node:path";
import {
  DEMO,
  options,
  repoRoot,
  signedInContext,
  withBench,
} from "./web_bench_support.mjs";

const opt = options({ web: join(repoRoot, "web"), top: 6 });

const brotli = (bytes) =>
  brotliCompressSync(bytes, {
    params: {
      [constants.BROTLI_PARAM_QUALITY]: 11,
      [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  }).length;

async function routeFiles(browser, site, token, role, path, drawn) {
  const context = await signedInContext(browser, role, token);
  try {
    const page = await context.newPage();
    const files = new Map();
    const pending = [];
    page.on("response", (response) => {
      const url = new URL(response.url());
      if (url.origin !== site || !/\.(js|css)$/.test(url.pathname)) return;
      pending.push(
        response.body().then((body) => {
          files.set(url.pathname, { raw: body.length, br: brotli(body) });
        }),
      );
    });
    await page.goto(`${site}${path}`);
    await page.locator(drawn).first().waitFor({ timeout: 60_000 });
    await page.waitForLoadState("networkidle");
    await Promise.all(pending);
    return files;
  } finally {
    await context.close();
  }
}

const kb = (n) => (n / 1024).toFixed(1);

await withBench(opt.web, async ({ service, server, browser, tokens }) => {
  const routes = [
    { name: "sign-in (floor)", role: null, path: "/login", drawn: "button" },
    {
      name: "POS (cashier/home)",
      role: "cashier",
      path: `/dash/${DEMO}/cashier/home`,
      drawn: '[data-testid="product-card"]',
    },
    {
      name: "cashier/dailyreport",
      role: "cashier",
      path: `/dash/${DEMO}/cashier/dailyreport`,
      drawn: '[data-testid="list-heading"]',
    },
    {
      name: "admin/dailyreport",
      role: "admin",
      path: `/dash/${DEMO}/admin/dailyreport`,
      drawn: '[data-testid="list-heading"]',
    },
  ];
  const sums = [];
  for (const r of routes) {
    const files = await routeFiles(
      browser,
      server.url,
      tokens[r.role],
      r.role,
      r.path,
      r.drawn,
    );
    const all = [...files.entries()];
    const sum = (kind) =>
      all.filter(([p]) => p.endsWith(kind)).reduce((t, [, f]) => t + f.br, 0);
    const total = sum(".js") + sum(".css");
    sums.push(total);
    console.log(
      `\n${r.name}: ${all.length} files, JS ${kb(sum(".js"))} KB + CSS ${kb(sum(".css"))} KB = ${kb(total)} KB brotli` +
        `  (${(total / sums[0]).toFixed(2)}x the sign-in page)`,
    );
    for (const [p, f] of all
      .sort((a, b) => b[1].br - a[1].br)
      .slice(0, opt.top)) {
      console.log(
        `  ${kb(f.br).padStart(7)} KB br ${kb(f.raw).padStart(8)} KB raw  ${p}`,
      );
    }
  }
});

// What the web page benchmarks share: the reference service on loopback, a static build of a web
// folder made for that service, a loopback server for the build, headless Chromium, the real
// executable's engine (WebKitGTK) on a display of its own driven by WebKitWebDriver, and the
// seeding of a busy day and a long menu through the service's own calls.

import { execFileSync, spawn, spawnSync } from "node:child_process";
import {
  createReadStream,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
} from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

export const repoRoot = resolve(dirname(fileURLToPath(import.meta.url)), "..");
export const DEMO = "morvenline-demo";

/** Command-line options `--name value`, with defaults. */
export function options(defaults) {
  const out = { ...defaults };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, "");
    if (!(key in defaults)) throw new Error(`unknown option ${argv[i]}`);
    out[key] =
      typeof defaults[key] === "number" ? Number(argv[i + 1]) : argv[i + 1];
  }
  return out;
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = Math.floor(s.length / 2);
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

/**
 * Runs this script again inside a network namespace that has only loopback
 * (tests/support/loopback-only), unless it runs there already; gives true when it did (the caller
 * then ends with the exit code set).
 */
export function rerunInLoopbackOnly() {
  if (process.env.MORVENLINE_BENCH_LOOPBACK_ONLY === "1") return false;
  const run = spawnSync(
    join(repoRoot, "tests", "support", "loopback-only"),
    [process.execPath, ...process.argv.slice(1)],
    {
      stdio: "inherit",
      env: { ...process.env, MORVENLINE_BENCH_LOOPBACK_ONLY: "1" },
    },
  );
  if (run.error) throw run.error;
  process.exitCode = run.status ?? 1;
  return true;
}

/** The reference service on `port` of 127.0.0.1 (0: one the system chooses). */
export async function startService({ port = 0 } = {}) {
  const dir = join(repoRoot, "tools", "reference-service");
  const child = spawn(
    process.execPath,
    [join(dir, "server.js"), "--port", String(port)],
    {
      stdio: ["ignore", "pipe", "inherit"],
    },
  );
  const first = await new Promise((ok, fail) => {
    createInterface({ input: child.stdout }).once("line", ok);
    child.once("exit", (code) =>
      fail(new Error(`reference service exited with ${code}`)),
    );
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/)$/.exec(first);
  if (!match)
    throw new Error(`unexpected first line of the reference service: ${first}`);
  child.stdout.resume();
  const users = JSON.parse(readFileSync(join(dir, "users.json"), "utf8"));
  return {
    url: match[1],
    password: (user) => users[user].password,
    stop: () =>
      new Promise((done) => {
        if (child.exitCode !== null) return done();
        child.once("exit", done);
        child.kill("SIGTERM");
      }),
  };
}

/** Builds `webDir` for the service at `serviceUrl` into a fresh folder; gives the folder. */
export function buildSite(webDir, serviceUrl) {
  const work = mkdtempSync(join(tmpdir(), "morvenline-web-bench-"));
  const out = join(work, "site");
  const kitDir = `.svelte-kit-bench-${process.pid}`;
  const env = {
    ...process.env,
    PUBLIC_PROD_URL: serviceUrl,
    MORVENLINE_WEB_OUT: out,
    MORVENLINE_KIT_DIR: kitDir,
  };
  // The type-checking set-up that the build's TypeScript settings extend.
  if (!isFile(join(webDir, ".svelte-kit", "tsconfig.json"))) {
    execFileSync(
      process.execPath,
      ["node_modules/@sveltejs/kit/svelte-kit.js", "sync"],
      {
        cwd: webDir,
        stdio: ["ignore", "ignore", "inherit"],
      },
    );
  }
  try {
    for (const step of [
      ["scripts/copy-fonts.mjs"],
      ["node_modules/vite/bin/vite.js", "build", "--logLevel", "error"],
      ["scripts/finish-build.mjs"],
    ]) {
      execFileSync(process.execPath, step, {
        cwd: webDir,
        env,
        stdio: ["ignore", "ignore", "inherit"],
      });
    }
  } finally {
    rmSync(join(webDir, kitDir), { recursive: true, force: true });
  }
  return { out, remove: () => rmSync(work, { recursive: true, force: true }) };
}

const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".ttf": "application/font-sfnt",
  ".woff2": "font/woff2",
};

const isFile = (p) => {
  try {
    return statSync(p).isFile();
  } catch {
    return false;
  }
};

/** Serves a build by the desktop host's path rules (path, .html, /index.html, index.html). */
export async function serveSite(root) {
  const server = createServer((req, res) => {
    let path = new URL(req.url ?? "/", "http://127.0.0.1").pathname.replace(
      /\/$/,
      "",
    );
    path = decodeURIComponent(path).replace(/^\//, "") || "index.html";
    const key = normalize(path);
    const file =
      key.startsWith("..") || key.includes(`${sep}..`)
        ? null
        : [key, `${key}.html`, join(key, "index.html"), "index.html"]
            .map((c) => join(root, c))
            .find(isFile);
    if (!file) return void res.writeHead(404).end();
    res.writeHead(200, {
      "Content-Type": TYPES[extname(file)] ?? "application/octet-stream",
      "Cache-Control": "no-store",
    });
    createReadStream(file).pipe(res);
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    stop: () =>
      new Promise((ok) => {
        server.closeAllConnections();
        server.close(ok);
      }),
  };
}

export function launchChromium() {
  const require = createRequire(join(repoRoot, "web", "package.json"));
  const { chromium } = require("playwright-core");
  return chromium.launch({
    executablePath: process.env.MORVENLINE_CHROMIUM || "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// Stands in for the desktop side: every native call fails, which the pages take as "no stored
// settings" and "no shortcuts"; what the benchmarks time needs no native answer.
function noNativeSide() {
  let next = 1;
  window.__MORVENLINE__ = {
    invoke: () => Promise.reject("no native side in this benchmark"),
    transformCallback: () => next++,
    unregisterCallback() {},
    metadata: { windowLabel: "main", webviewLabel: "main" },
  };
}

/**
 * A fresh context signed in as `role` (none: signed out), its storage seeded before the first
 * script of a page.
 */
export async function signedInContext(browser, role, token) {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
  });
  await context.addInitScript(noNativeSide);
  if (!role) return context;
  await context.addInitScript(
    ([slug, seed]) => {
      localStorage.setItem("restaurant", slug);
      for (const [k, v] of Object.entries(seed)) sessionStorage.setItem(k, v);
    },
    [
      DEMO,
      {
        user_type: role,
        username: role === "admin" ? "admin" : "cashier1",
        bauth: token,
      },
    ],
  );
  return context;
}

/** One call of the service: its JSON answer, or an error naming the call. */
export async function call(serviceUrl, method, path, token, body) {
  const send = () =>
    fetch(`${serviceUrl}${path}`, {
      method,
      headers: {
        "Content-Type": "application/json",
        ...(token ? { Authorization: `Bearer ${token}` } : {}),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  // A kept-alive connection that the service closed as idle just as it was taken again fails
  // before the request is read: the request goes once more, on a new connection.
  const response = await send().catch((err) => {
    if (err?.cause?.code !== "UND_ERR_SOCKET") throw err;
    return send();
  });
  const answer = await response.json();
  if (!response.ok || answer.status === false) {
    throw new Error(`${method} ${path}: ${response.status} ${answer.message}`);
  }
  return answer;
}

export async function tokenFor(service, username) {
  const answer = await call(service.url, "POST", `${DEMO}/login`, null, {
    username,
    password: service.password(username),
  });
  return answer.token;
}

/**
 * Runs `measure` with the whole bench set up: the reference service, the site built from `webDir`
 * against it and served on loopback, Chromium, and a token for the admin and the cashier. All of
 * it is taken down afterwards, whatever `measure` does.
 */
export async function withBench(webDir, measure) {
  const service = await startService();
  let site;
  let server;
  let browser;
  try {
    console.log(`building ${webDir} ...`);
    site = buildSite(webDir, service.url);
    server = await serveSite(site.out);
    browser = await launchChromium();
    const tokens = {
      admin: await tokenFor(service, "admin"),
      cashier: await tokenFor(service, "cashier1"),
    };
    return await measure({ service, server, browser, tokens });
  } finally {
    await browser?.close();
    await server?.stop();
    site?.remove();
    await service.stop();
  }
}

/** `count` bills on `date`, of every payment kind, a few items each, one in ten cancelled. */
export async function seedBills(service, date, count) {
  const methods = ["cash", "upi", "pg", "cash"];
  const orders = Array.from({ length: count }, (_, i) => {
    const hh = String(8 + (i % 14)).padStart(2, "0");
    const mm = String(i % 60).padStart(2, "0");
    const items = Array.from({ length: 1 + (i % 3) }, (_, k) => ({
      product_id: k + 1,
      product_name: `Dish ${k + 1}`,
      product_name_tamil: "இட்லி",
      quantity: 1 + k,
      unit_price: "40.00",
      gst_amount: "0.00",
      total_price: (40 * (1 + k)).toFixed(2),
    }));
    return {
      created_at: `${date} ${hh}:${mm}:00`,
      order_status: i % 10 === 9 ? "cancelled" : "completed",
      order_type: ["dining", "pickup", "delivery"][i % 3],
      order_source: "own",
      payment_method: methods[i % 4],
      payment_status: i % 7 === 3 ? "pending" : "paid",
      total_amount: (100 + (i % 50)).toFixed(2),
      subtotal: (100 + (i % 50)).toFixed(2),
      tax_amount: "0.00",
      discount_amount: "0.00",
      cashier_username: "cashier1",
      customer_name: `Guest ${i}`,
      table_name: `T${1 + (i % 12)}`,
      items,
    };
  });
  await call(service.url, "POST", "__control/orders", null, {
    restaurant: DEMO,
    orders,
  });
}

/**
 * A category of `count` available products without pictures (each card draws its placeholder).
 * Gives a function that puts the sample menu's first category or the long one first.
 */
export async function seedMenu(service, adminToken, count) {
  const name = `Bench ${count}`;
  await call(service.url, "POST", `${DEMO}/categories/add`, adminToken, {
    name,
  });
  const { categories } = await call(
    service.url,
    "GET",
    `${DEMO}/categories/list`,
    adminToken,
  );
  const long = categories.find((c) => c.name === name);
  const sample = categories.find((c) => c.name !== name);
  for (let i = 0; i < count; i += 50) {
    await Promise.all(
      Array.from({ length: Math.min(50, count - i) }, (_, k) =>
        call(service.url, "POST", `${DEMO}/products/add`, adminToken, {
          name: `Product ${i + k + 1}`,
          name_unicode: `பொருள் ${i + k + 1}`,
          category_id: long.id,
          original_price: 120,
          current_price: 100 + ((i + k) % 40),
          image_url: "",
          is_available: 1,
        }),
      ),
    );
  }
  return (which) =>
    call(service.url, "PUT", `${DEMO}/categories/list`, adminToken, {
      action: "reorder",
      items: [{ id: (which === "long" ? long : sample).id }],
    });
}

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

/** Waits until `check()` gives a true value (which it gives), at most `seconds`. */
async function waitFor(check, seconds, what) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await sleep(100);
  }
}

/** An Xvfb server on a display number of its own, with openbox (the window is maximised). */
export async function startDisplay(width = 1280, height = 800) {
  const xvfb = spawn(
    "Xvfb",
    [
      "-displayfd",
      "3",
      "-screen",
      "0",
      `${width}x${height}x24`,
      "-nolisten",
      "tcp",
      "-noreset",
    ],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  let said = "";
  xvfb.stderr.on("data", (d) => (said += d));
  const number = await new Promise((ok, fail) => {
    let text = "";
    xvfb.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) ok(text.trim());
    });
    xvfb.once("exit", () => fail(new Error(`Xvfb did not start: ${said.slice(-500)}`)));
  });
  const env = { ...process.env, DISPLAY: `:${number}` };
  delete env.WAYLAND_DISPLAY;
  const wm = spawn("openbox", ["--sm-disable"], { env, stdio: "ignore" });
  await waitFor(
    () =>
      spawnSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], {
        env,
        encoding: "utf8",
      }).stdout?.includes("window id"),
    15,
    "the window manager",
  );
  const stop = async (child) => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    const gone = new Promise((done) => child.once("exit", done));
    child.kill("SIGTERM");
    await gone;
  };
  return {
    env,
    stop: async () => {
      await stop(wm);
      await stop(xvfb);
    },
  };
}

/** The executable's version, which a WebDriver session must ask for (the project's version). */
function projectVersion() {
  const cmake = readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8");
  return /project\(morvenline VERSION (\S+)/.exec(cmake)?.[1] ?? "1.0.1";
}

const ELEMENT = "element-6066-11e4-a52e-4f735466cecf";

/**
 * The real executable `app` (an end-to-end build, which lets WebKitWebDriver drive its pages) on
 * `display`, started by WebKitWebDriver with a home folder of its own. `execute(fn, ...args)` runs
 * `fn` in the page and gives what its promise resolves with.
 */
export async function startWebKit(app, display) {
  const home = mkdtempSync(join(tmpdir(), "morvenline-bench-home-"));
  const port = await new Promise((ok) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => ok(port));
    });
  });
  const driver = spawn(
    process.env.MORVENLINE_E2E_WEBDRIVER || "WebKitWebDriver",
    [`--port=${port}`, "--host=127.0.0.1"],
    {
      env: {
        ...display.env,
        HOME: home,
        XDG_DATA_HOME: `${home}/data`,
        XDG_CACHE_HOME: `${home}/cache`,
        XDG_CONFIG_HOME: `${home}/config`,
        GDK_BACKEND: "x11",
        NO_AT_BRIDGE: "1",
        MORVENLINE_AUTOMATION: "1",
      },
      stdio: "ignore",
      detached: true,
    },
  );
  const base = `http://127.0.0.1:${port}`;
  const request = async (method, path, body) => {
    const r = await fetch(`${base}${path}`, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const answer = await r.json();
    if (!r.ok) throw new Error(`WebDriver ${method} ${path}: ${r.status} ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  let id = null;
  const close = async () => {
    if (id !== null) await request("DELETE", `/session/${id}`).catch(() => {});
    try {
      process.kill(-driver.pid, "SIGTERM");
    } catch {
      // Gone already.
    }
    await sleep(500);
    try {
      process.kill(-driver.pid, "SIGKILL");
    } catch {
      // Gone.
    }
    rmSync(home, { recursive: true, force: true });
  };
  try {
    await waitFor(
      () => request("GET", "/status").then(() => true, () => false),
      20,
      "WebKitWebDriver",
    );
    const session = await request("POST", "/session", {
      capabilities: {
        alwaysMatch: {
          browserName: "Morvenline",
          browserVersion: process.env.MORVENLINE_E2E_VERSION || projectVersion(),
          "webkitgtk:browserOptions": { binary: app, args: [] },
        },
      },
    });
    id = session.sessionId;
    await request("POST", `/session/${id}/timeouts`, { script: 300_000 });
  } catch (err) {
    await close();
    throw err;
  }
  const command = (method, path, body) => request(method, `/session/${id}${path}`, body);
  return {
    goto: (url) => command("POST", "/url", { url }),
    /** `fn(args)` in the page; its promise's value, or its failure as an error here. */
    async execute(fn, args) {
      const answer = await command("POST", "/execute/async", {
        script:
          "const done = arguments[arguments.length - 1];" +
          `Promise.resolve((${fn.toString()})(arguments[0])).then(` +
          "(value) => done({ value }), (e) => done({ error: String(e && e.stack || e) }));",
        args: [args ?? null],
      });
      if (answer?.error) throw new Error(`in the page: ${answer.error}`);
      return answer?.value;
    },
    element: ELEMENT,
    close,
  };
}

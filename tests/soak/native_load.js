// The native commands under load, run inside an application page while the cashier's roads go on
// around it: a few workers, each calling one command after the other, picked by a seeded generator,
// so the same seed gives the same mix. Every call's outcome is checked against what the command
// promises; an unexpected outcome is counted and its text kept.
//
// Started with execute_sync(source, config); config: { seed, workers, printerPort, pingPort,
// closedPort, png, viewWindowGapMs, only? }: `only` names the kinds of call to make (all when
// absent); the printer takes the print jobs, pingPort is a listener that takes every connection at
// once (a printer busy with a job may let a check time out), closedPort listens not;
// viewWindowGapMs is the least time from one web view window to the next. window.__soak.stats()
// reads the counts, window.__soak.stop() ends the workers and resolves when each has ended;
// window.__soak.pause(on) holds back window creation.
(function (config) {
  if (window.__soak) return "running";
  const bridge = window.__MORVENLINE__;
  if (!bridge) return "no bridge";

  let state = config.seed >>> 0 || 1;
  const next = () => {
    // xorshift32
    state ^= state << 13;
    state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5;
    state >>>= 0;
    return state / 4294967296;
  };
  const pick = (n) => Math.floor(next() * n);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

  const stats = { calls: 0, unexpected: 0, errors: [], byCommand: {}, windows: 0, viewWindows: 0, events: 0 };
  const count = (name, ok, detail) => {
    stats.calls++;
    const entry = (stats.byCommand[name] ||= { ok: 0, bad: 0 });
    if (ok) {
      entry.ok++;
      return;
    }
    entry.bad++;
    stats.unexpected++;
    if (stats.errors.length < 40) stats.errors.push(`${name}: ${detail}`);
  };
  const call = (cmd, args) =>
    bridge.invoke(cmd, args).then(
      (value) => ({ ok: true, value }),
      (error) => ({ ok: false, error: String(error) })
    );
  const expect = async (name, cmd, args, check) => {
    const got = await call(cmd, args);
    const verdict = check(got);
    count(name, verdict === true, verdict === true ? "" : `${verdict}: ${JSON.stringify(got)}`);
    return got;
  };
  const resolves = (got) => got.ok || "rejected";
  const resolvesTo = (value) => (got) =>
    (got.ok && JSON.stringify(got.value) === JSON.stringify(value)) || "wrong answer";

  const ip = "127.0.0.1";
  const port = config.printerPort;
  let serial = 0;
  const bill = () => {
    const n = ++serial;
    return {
      shop_name: "Soak Cafe",
      address: ["12 Harbour Road", "Chennai 600001"],
      upi_id: "soak@upi",
      default_print_lang: "en",
      target_printer_ip: ip,
      target_printer_port: port,
      order_number: `SOAK-${n}`,
      order_type: "dining",
      order_source: "pos",
      seating_table_id: "T4",
      client_id: null,
      waiter_id: "W2",
      cashier_id: "C1",
      customer_name: "Asha",
      customer_phone: "9876543210",
      third_party_name: "",
      subtotal: "320.00",
      tax_amount: "16.00",
      discount_amount: "10.00",
      total_amount: "326.00",
      payment_method: "upi",
      qr_data: `upi://pay?pa=soak@upi&am=326.00&tn=${n}`,
      payment_status: "paid",
      order_status: "completed",
      created_at: "2024-03-05T19:45:00",
      table_name: "Table 4",
      waiter_name: "Ravi",
      cashier_name: "Meena",
      is_reprint: n % 3 === 0,
      order_items: Array.from({ length: 1 + (n % 6) }, (_, i) => ({
        product_id: `P${i}`,
        product_name: `Masala Dosa ${i}`,
        product_name_unicode: "மசாலா தோசை",
        quantity: 1 + i,
        unit_price: "80.00",
        gst_amount: "8.00",
        total_price: `${(80 * (1 + i)).toFixed(2)}`,
        item_status: "served",
        notes: i % 2 ? "less spicy" : null,
      })),
      main_printer_ip: null,
      main_printer_port: null,
      parcel_printer_ip: null,
      parcel_printer_port: null,
      kitchen_printer_ip: null,
      kitchen_printer_port: null,
      id: `soak-${n}`,
    };
  };
  const report = () => ({
    shop_name: "Soak Cafe",
    report_date: "2024-03-05",
    cashier_name: "Meena",
    total_sales: "12500.00",
    total_cash: "4500.00",
    total_upi: "6000.00",
    total_pg: "1500.00",
    total_pending: "500.00",
  });

  let paused = false;
  let storeRid = null;
  const store = async (worker) => {
    if (storeRid === null) {
      const got = await expect("store load", "plugin:store|load", {
        path: "soak-store.json",
        options: { autoSave: next() < 0.5 },
      }, (g) => (g.ok && typeof g.value === "number") || "no resource id");
      if (!got.ok) return;
      storeRid = got.value;
    }
    const rid = storeRid;
    const key = `w${worker}-k${pick(20)}`;  // a worker's own keys: its set is there for its get
    const value = { n: ++serial, text: "ஆ".repeat(pick(40)), list: Array.from({ length: pick(20) }, (_, i) => i) };
    switch (pick(5)) {
      case 0:
      case 1:
        await expect("store set", "plugin:store|set", { rid, key, value }, resolves);
        await expect("store get", "plugin:store|get", { rid, key },
          (g) => (g.ok && Array.isArray(g.value) && g.value[1] === true) || "value not there");
        break;
      case 2:
        await expect("store get", "plugin:store|get", { rid, key }, resolves);
        break;
      case 3:
        await expect("store save", "plugin:store|save", { rid }, resolves);
        break;
      default:
        await expect("store delete", "plugin:store|delete", { rid, key }, resolves);
        await expect("store entries", "plugin:store|entries", { rid },
          (g) => (g.ok && Array.isArray(g.value)) || "no entries");
    }
  };

  let viewWindowOpen = false;
  let lastViewWindow = -Infinity;
  // A window (bare, or with a web view on the application's start page) created and destroyed
  // again, sometimes at once, sometimes while its page is still loading and calling. Bare windows
  // come and go side by side; a web view window is open one at a time beside the main one, as the
  // application opens its own (the order-status window), and no more than one in
  // config.viewWindowGapMs: the engine keeps a thread and an open file for good for a few in a
  // hundred web views closed while three or four others open and close beside it
  // (tests/soak/window_churn.py shows it), which at the load's own pace would hide what this run is
  // for. The roads' order-status windows come on top.
  const windowRoad = async () => {
    if (paused) return;
    const label = `soak-${++serial}`;
    const withView =
      !viewWindowOpen && Date.now() - lastViewWindow >= config.viewWindowGapMs && next() < 0.5;
    if (withView) {
      viewWindowOpen = true;
      lastViewWindow = Date.now();
    }
    try {
      await windowLife(label, withView);
    } finally {
      if (withView) viewWindowOpen = false;
    }
  };
  const windowLife = async (label, withView) => {
    const cmd = withView ? "plugin:webview|create_webview_window" : "plugin:window|create";
    const options = { label, title: "", visible: false, focus: false, width: 400, height: 300 };
    if (withView) options.url = "index.html";
    await expect(withView ? "webview window create" : "window create", cmd, { options }, resolvesTo(null));
    stats.windows++;
    if (withView) stats.viewWindows++;
    await sleep(pick(4) * 400);
    await expect("window destroy", "plugin:window|destroy", { label }, (g) =>
      g.ok || g.error === `window not found: ${label}` || "rejected");
  };

  // An event listened to, emitted twice (to everyone, then to this page's window), delivered,
  // and let go.
  const eventRoad = async () => {
    const event = `soak://tick-${pick(4)}`;
    let delivered = 0;
    const channel = bridge.transformCallback(() => delivered++);
    const listened = await expect("event listen", "plugin:event|listen",
      { event, target: { kind: "Any" }, handler: channel },
      (g) => (g.ok && typeof g.value === "number") || "no listener id");
    if (!listened.ok) return bridge.unregisterCallback(channel);
    await expect("event emit", "plugin:event|emit", { event, payload: { n: ++serial } }, resolvesTo(null));
    await expect("event emit_to", "plugin:event|emit_to",
      { event, target: { kind: "Window", label: bridge.metadata.windowLabel }, payload: [serial] },
      resolvesTo(null));
    // Up to ten seconds: the driver's heap readings pause the executable (gdb) for a few seconds
    // while the page's own timers run on, and a one-second wait once ended inside such a pause.
    for (let i = 0; i < 500 && delivered < 2; i++) await sleep(20);
    count("event delivery", delivered >= 2, `${delivered} of 2 delivered`);
    stats.events += delivered;
    await expect("event unlisten", "plugin:event|unlisten", { event, eventId: listened.value }, resolvesTo(null));
    bridge.unregisterCallback(channel);
  };

  const burst = async () => {
    const calls = Array.from({ length: 5 + pick(30) }, (_, i) =>
      i % 3 === 0
        ? expect("app name", "plugin:app|name", {}, resolvesTo("Morvenline"))
        : i % 3 === 1
          ? expect("not found", "no_such_command", {}, (g) =>
              (!g.ok && g.error === "Command no_such_command not found") || "wrong refusal")
          : expect("get_all_windows", "plugin:window|get_all_windows", {},
              (g) => (g.ok && Array.isArray(g.value)) || "no list"));
    await Promise.all(calls);
  };

  const roads = [
    ["ping", 4, () => expect("ping", "ping_printer", { ip, port: config.pingPort }, resolvesTo(true))],
    ["ping closed", 2, () => expect("ping closed", "ping_printer", { ip, port: config.closedPort }, resolvesTo(false))],
    ["bill", 3, () => expect("bill", "print_restaurant_bill", { billData: bill() }, resolvesTo(null))],
    ["report", 2, () => expect("report", "print_daily_report", { reportData: report(), ip, port }, resolvesTo(null))],
    ["image", 2, () => expect("image", "print_image_bill",
      { base64Image: config.png, ip, port, width: 576 }, resolvesTo(null))],
    ["store", 4, store],
    ["windows", 2, windowRoad],
    ["events", 3, eventRoad],
    ["burst", 2, burst],
  ].filter(([name]) => !config.only || config.only.includes(name));
  const weight = roads.reduce((sum, [, w]) => sum + w, 0);
  const road = () => {
    let at = pick(weight);
    for (const [, w, fn] of roads) {
      if (at < w) return fn;
      at -= w;
    }
    return roads[0][2];
  };

  let running = true;
  const worker = async (_, id) => {
    while (running) {
      try {
        await road()(id);
      } catch (e) {
        count("page", false, String(e && e.stack ? e.stack : e));
      }
      await sleep(pick(60));
    }
  };
  const workers = Array.from({ length: config.workers }, worker);
  window.__soak = {
    stats: () => stats,
    pause: (on) => (paused = on),
    stop: () => {
      running = false;
      return Promise.all(workers).then(() => stats);
    },
  };
  return "started";
})(arguments[0]);

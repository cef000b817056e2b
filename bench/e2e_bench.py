"""Two figures of the real executable (the end-to-end build), driven as the end-to-end tests drive it:

1. Submit & Print: from the F11 press to the bill's last byte at the virtual printer, in its two
   machine phases: F11 to the print question on screen (reachability check, order stored by the
   reference service, dialog mapped) and the OK press to the last byte (bill written in immediate
   mode). The time a person takes to answer is left out. For comparison, the bare TCP connect and
   close to the same printer (what the reachability check costs at least).
2. The order-entry screen's time to interactive with the sample menu and with 200 more products in
   the first category: from the start of the page load to the menu drawn and to the last system-wide
   key registered, taken in the page (performance.now()); includes the screen's 500 ms start delay.

Run after a build (cmake --build build/native --target morvenline-e2e virtual-printer), on a
display of its own: python3 bench/e2e_bench.py [rounds]. Needs port 18787 free (see tests/e2e)."""

import os
import socket
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_harness import wait_until  # noqa: E402
from road_test import DEMO, DEMO_NAME, RoadCase  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 5

# Resolves with performance.now() once the menu shows `count` products, then once Escape (the last
# key the screen registers) is registered.
INTERACTIVE = """
const [count, done] = arguments;
const drawn = () => document.querySelector('[data-testid="products-count"]')?.textContent === `${count} Products`;
const wait = (check) => new Promise((resolve) => {
  const tick = async () => ((await check()) ? resolve(performance.now()) : setTimeout(tick, 2));
  tick();
});
(async () => {
  const menu = await wait(drawn);
  const keys = await wait(async () =>
    window.__MORVENLINE__.invoke('plugin:global-shortcut|is_registered', { shortcut: 'Escape' }));
  done({ menu, keys });
})();
"""


def median(values):
    return statistics.median(values) * 1000


# When the page's last order request started and ended, in seconds since 1970 (resource timing).
ORDER_REQUEST = """
const entries = performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/orders/add'));
const last = entries[entries.length - 1];
return last ? [(performance.timeOrigin + last.startTime) / 1000,
               (performance.timeOrigin + last.responseEnd) / 1000] : null;
"""


def submit_and_print(b, rounds):
    to_question, to_last_byte, connect = [], [], []
    to_request, request, to_dialog = [], [], []
    for _ in range(rounds):
        b.add("Idli", 2)
        b.add("Masala Dosa")
        start = time.time()
        b.keys.press("F11")
        dialog = wait_until(lambda: [w for w in b.display.windows_named("morvenline")
                                     if w not in b.main_windows], 30, 0.005)
        # Window names match without regard to case; the main windows were passed over.
        shown = time.time()
        if not dialog:
            raise RuntimeError("no print question")
        b.display.run("xdotool", "windowactivate", "--sync", dialog[0])
        wait_until(lambda: b.display.run("xdotool", "getwindowfocus").stdout.strip() == dialog[0],
                   10)
        time.sleep(0.3)
        answered = time.time()
        b.keys.press("Return")
        job = b.printer.next_job()
        last_byte = os.stat(job["bin"]).st_mtime_ns / 1e9
        to_question.append(shown - start)
        to_last_byte.append(last_byte - answered)
        sent, answered_by_service = b.page.execute(ORDER_REQUEST)
        to_request.append(sent - start)
        request.append(answered_by_service - sent)
        to_dialog.append(shown - answered_by_service)
        wait_until(lambda: b.page.text(b.page.wait_for('[data-testid="total-amount"]')) == "₹0.00",
                   10, 0.05)
        t = time.perf_counter()
        with socket.create_connection(("127.0.0.1", b.printer.port)):
            pass
        connect.append(time.perf_counter() - t)
        b.printer.next_job(10, skip_empty=False)
        time.sleep(0.5)
    q, p = median(to_question), median(to_last_byte)
    print(f"Submit & Print, median of {rounds} (ms):")
    print(f"  F11 -> print question shown:        {q:8.1f}")
    print(f"    F11 -> order request sent:        {median(to_request):8.1f}  (key to the page,"
          " reachability check, bill assembly)")
    print(f"    order request to its answer:      {median(request):8.1f}  (reference service)")
    print(f"    answer -> question on screen:     {median(to_dialog):8.1f}  (native dialog mapped;"
          " found by polling xdotool)")
    print(f"  OK  -> bill's last byte at printer: {p:8.1f}")
    print(f"  F11 -> last byte, machine time:     {q + p:8.1f}")
    print(f"  bare TCP connect+close to printer:  {median(connect):8.2f}")


def add_products(b, count):
    token = b.service.login(DEMO, "admin")
    for i in range(count):
        status, body = b.service.call("POST", DEMO, "products/add", token, {
            "name": f"Bench Item {i}", "name_unicode": f"பொருள் {i}", "category_id": 1,
            "original_price": "50.00", "current_price": "45.50", "is_available": 1})
        if status != 200:
            raise RuntimeError(f"products/add: {status} {body}")


def interactive(b, count, rounds):
    menu, keys = [], []
    home = f"morvenline://localhost/dash/{DEMO}/cashier/home"
    for i in range(rounds + 1):
        b.page.command("POST", "/url", {"url": home})
        times = b.page.execute_async(INTERACTIVE, count)
        if i > 0:  # the first load warms the caches
            menu.append(times["menu"] / 1000)
            keys.append(times["keys"] / 1000)
    print(f"Order-entry screen, {count} products shown, median of {rounds} (ms from load start):")
    print(f"  menu drawn:      {median(menu):8.1f}")
    print(f"  keys registered: {median(keys):8.1f}")


def main():
    # The end-to-end tests' set-up, outside a test run.
    b = RoadCase("setUp")
    try:
        b.setUp()
        b.choose_restaurant(DEMO_NAME)
        b.sign_in(DEMO, "cashier1")
        b.wait_for_order_entry()
        submit_and_print(b, ROUNDS)
        interactive(b, 5, ROUNDS)
        add_products(b, 200)
        interactive(b, 205, ROUNDS)
    finally:
        b.doCleanups()


if __name__ == "__main__":
    main()

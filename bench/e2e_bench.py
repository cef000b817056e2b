"""Two figures of the real executable (the end-to-end build), driven as the end-to-end tests drive it:

1. Submit & Print: from the F11 press to the bill's last byte at the virtual printer, in stages:
   F11 to the reachability check's connection opened to the printer; that to the page's order
   request; the request to its answer (the reference service's own time); the answer to the print
   question mapped on screen; the OK press to the bill's last byte. The time a person takes to
   answer is left out. One X connection sends the keys (XTEST) and hears the windows appear, and
   a packet socket on the loopback interface sees the segments to the service and the printer
   pass (the kernel's time stamps; root needed), so no process starts inside a timed interval and
   no page clock is trusted. In the same rounds, the printer's own time for a bare client: a
   connection opened and closed, and the same bill's bytes sent from here in the pieces the
   application wrote. "Added" is the page's and the application's time beyond the service's and
   the printer's own.
2. The order-entry screen's time to interactive with the sample menu and with 200 more products in
   the first category: from the start of the page load to the menu drawn and to the last system-wide
   key registered, taken in the page (performance.now()); includes the screen's 500 ms start delay.

Run after a build (cmake --build build/native --target morvenline-e2e virtual-printer):
python3 bench/e2e_bench.py [rounds] [submit] ("submit": the first figure only). It starts its own
display. Needs the end-to-end service port free (18787 unless the build was configured otherwise;
then set MORVENLINE_E2E_SERVICE_PORT to match; see tests/e2e); MORVENLINE_E2E_APP picks another
executable, to compare two builds in one sitting."""

import os
import socket
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from e2e_harness import SERVICE_PORT, wait_until  # noqa: E402
from road_test import DEMO, DEMO_NAME, RoadCase  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from job_watch import JobWatch  # noqa: E402
from loopback_capture import LoopbackCapture  # noqa: E402
from x_client import XClient, wait_on  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
# "submit": Submit & Print only.
ONLY_SUBMIT = len(sys.argv) > 2 and sys.argv[2] == "submit"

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


def printer_floor(printer, port, pieces):
    """The printer's own time, for a bare client: a connection opened and closed, and the bill's
    bytes in the pieces the application wrote them (connect to the last piece at the port)."""
    start = time.time()
    with socket.create_connection(("127.0.0.1", port)):
        pass
    connect = time.time() - start
    start = time.time()
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        for piece in pieces:
            s.sendall(piece)
    size = sum(len(piece) for piece in pieces)
    sent = wait_on([printer], lambda: sum(len(g.payload) for g in printer.sent(start)) >= size, 10)
    if not sent:
        raise RuntimeError("the floor's bill did not reach the printer's port")
    return connect, max(g.when for g in printer.sent(start)) - start


def submit_and_print(b, x, watch, service, printer, rounds):
    stages = {k: [] for k in ("key_ping", "ping_request", "request", "answer_dialog", "ok_byte",
                              "ok_first", "accept_floor", "job_floor")}
    for _ in range(rounds):
        b.add("Idli", 2)
        b.add("Masala Dosa")
        taken, shown = len(watch.jobs), len(x.shown)
        # The clicks' toasts and the cart's redraw settle first, as between a cashier's last
        # click and F11.
        time.sleep(0.5)
        pressed = x.key("F11")

        def dialog():
            return [w for w in x.shown[shown:] if w[2] == "morvenline"]
        found = wait_on([x, watch, service, printer], dialog, 30)
        if not found:
            raise RuntimeError("no print question")
        dialog_at, window, _ = found[0]
        pings = printer.openings(pressed)
        if not pings:
            raise RuntimeError("no reachability check reached the printer")
        ping_at = pings[0]
        request = service.exchange(pressed, "/orders/add")
        if request is None:
            raise RuntimeError("no order request seen on the service's port")
        sent, answer = request

        x.activate(window)
        if not wait_on([x], lambda: x.focused(window), 10):
            raise RuntimeError("the print question did not take the focus")
        time.sleep(0.3)  # the cashier reads the question; left out of the figures
        taken = len(watch.jobs)
        answered = x.key("Return")
        bill = wait_on([x, watch, printer], lambda: [j for j in watch.since(taken)
                                                     if j.closed and not j.empty], 30)
        if not bill:
            question = "still open" if window not in x.gone else "closed"
            jobs = [(j.name, j.writes) for j in watch.since(taken)]
            raise RuntimeError(f"no bill reached the printer (print question {question}; "
                               f"jobs since OK, with their writes: {jobs})")
        job = b.printer.next_job()
        with open(job["bin"], "rb") as f:
            data = f.read()
        pieces = printer.sent(answered)
        if b"".join(g.payload for g in pieces) != data:
            connections = sorted({g.source for g in pieces})
            raise RuntimeError(
                "the segments at the printer's port are not the bill's bytes: "
                f"{sum(len(g.payload) for g in pieces)} bytes in {len(pieces)} segments on "
                f"{len(connections)} connections, the printer took {len(data)}")
        first_byte, last_byte = min(g.when for g in pieces), max(g.when for g in pieces)

        stages["key_ping"].append(ping_at - pressed)
        stages["ping_request"].append(sent - ping_at)
        stages["request"].append(answer - sent)
        stages["answer_dialog"].append(dialog_at - answer)
        stages["ok_byte"].append(last_byte - answered)
        stages["ok_first"].append(first_byte - answered)
        wait_until(lambda: b.page.text(b.page.wait_for('[data-testid="total-amount"]')) == "₹0.00",
                   10, 0.05)
        connect, whole = printer_floor(printer, b.printer.port,
                                       [g.payload for g in pieces])
        stages["accept_floor"].append(connect)
        stages["job_floor"].append(whole)
        for _ in range(2):  # the floor's two connections, as the harness reports them
            b.printer.next_job(10, skip_empty=False)
    m = {k: median(v) for k, v in stages.items()}
    page_app = m["key_ping"] + m["ping_request"] + m["answer_dialog"] + m["ok_byte"]
    added = page_app - m["accept_floor"] - m["job_floor"]
    print(f"Submit & Print, median of {rounds} rounds (ms):")
    print(f"  F11 -> reachability check at the printer: {m['key_ping']:8.2f}  (its SYN)")
    print(f"  check -> order request sent:              {m['ping_request']:8.2f}")
    print(f"  order request -> its answer (service):    {m['request']:8.2f}  (with the CORS"
          " preflight)")
    print(f"  answer -> print question shown:           {m['answer_dialog']:8.2f}")
    print(f"  OK -> bill's last byte at the printer:    {m['ok_byte']:8.2f}")
    print(f"    of which OK -> the bill's first byte:   {m['ok_first']:8.2f}")
    print(f"  printer floor: bare connect and close:    {m['accept_floor']:8.2f}")
    print(f"  printer floor: the bill, the same pieces: {m['job_floor']:8.2f}")
    print(f"  page + app, the four stages' medians:     {page_app:8.2f}")
    print(f"  added beyond the service and printer:     {added:8.2f}")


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
        x = XClient(b.display.name)
        watch = JobWatch(b.printer.out)
        service = LoopbackCapture(SERVICE_PORT)
        printer = LoopbackCapture(b.printer.port)
        try:
            submit_and_print(b, x, watch, service, printer, ROUNDS)
        finally:
            x.close()
            watch.close()
            service.close()
            printer.close()
        if ONLY_SUBMIT:
            return
        interactive(b, 5, ROUNDS)
        add_products(b, 200)
        interactive(b, 205, ROUNDS)
    finally:
        b.doCleanups()


if __name__ == "__main__":
    main()

"""The cashier's roads through the real program, one list for every platform: the Linux executable
under WebKitWebDriver (road_test.py, counter_test.py, print_question_keys_test.py,
printer_control_bytes_test.py, store_restart_test.py) and the Windows program under Wine with its
Chromium driven over the DevTools protocol (tests/windows/roads/windows_roads.py) take the same
steps, each with its own driver.

A case class mixes RoadSteps and one or more of the road classes below into a unittest.TestCase
and gives, in setUp:
  self.page      the page driver of the program's main window (e2e_harness.PageSteps)
  self.keys      the keyboard (e2e_harness.Keyboard: press, answer_dialog)
  self.display   the program's display (desktop_harness.Display)
  self.service   the reference service, self.printer the virtual printer
and the methods of the platform:
  program_window()         the X window of the program's main window
  restart_program()        the program ended as a person ends it (its window closed) and started
                           again on the same data; self.page is the new main page
  settings_file()          the path of the program's store file on disk
  keep_text_bill(data)     the text bill's bytes, which the platforms compare
and the attribute START_URL, the address of the program's first page."""

import datetime
import json
import os
import queue
import re
import time

from e2e_harness import ELEMENT, wait_until

DEMO = "morvenline-demo"
DEMO_NAME = "Morvenline Demo Restaurant"
HARBOUR = "morvenline-harbour"
HARBOUR_NAME = "Morvenline Harbour Cafe"

# The buttons of the order-entry screen that show a choice (type, status, method) and are chosen.
CHOSEN = """return [...document.querySelectorAll('button[aria-pressed="true"]')]
  .map((b) => b.textContent.trim().split(/\\s+/)[0]);"""

# The page's clock for a new order's stamp, fixed so that every run of the text bill's road prints
# the same bill: `new Date()` gives this moment (10:15:30 AM in India), while Date.now() and
# performance.now() keep running for the page's timers and throttles. Set on the restaurant
# choice's page, it holds through the client-side navigation to the order screen.
FIXED_MOMENT_MS = 1936154730000  # 2031-05-10 04:45:30 UTC
FIXED_STAMP = "2031-05-10 10:15:30 AM"
FIX_CLOCK = """const RealDate = Date;
const moment = arguments[0];
class FixedClockDate extends RealDate {
  constructor(...args) { if (args.length === 0) super(moment); else super(...args); }
  static now() { return RealDate.now(); }
}
window.Date = FixedClockDate;
return new Date().toISOString();"""


def item_row(name, quantity, unit, total):
    return f"{name:<20} {quantity:>3} x {unit:<8} Rs{total:>7}"


def order(total, method, status, items, hour):
    """An order of today (the machine's calendar, which the report screens default to)."""
    return {
        "created_at": f"{datetime.date.today().isoformat()} {hour:02d}:15:00",
        "order_type": "dining", "seating_table_id": 3, "waiter_id": 1, "client_id": None,
        "payment_method": method, "payment_status": status,
        "order_status": "ready" if status == "paid" else "new",
        "subtotal": total, "tax_amount": "0.00", "discount_amount": "0.00", "total_amount": total,
        "cashier_username": "cashier1", "items": items,
    }


def item(product_id, name, quantity, unit):
    return {"product_id": product_id, "product_name": name, "quantity": quantity,
            "unit_price": unit, "total_price": f"{quantity * float(unit):.2f}",
            "gst_amount": "0.00", "item_status": "completed"}


def report_line(label, amount):
    return f"{label:<28}" + " " * 9 + f"Rs{amount:>9}"


class RoadSteps:
    """The steps the roads are made of."""

    def button(self, text, timeout=30):
        return self.page.wait_for("button", timeout, text)

    def choose_restaurant(self, name):
        self.page.wait_for_path("/")
        self.page.click(self.page.wait_for('[data-testid="restaurant-dropdown"]'))
        self.page.click(self.page.wait_for('[role="option"] button', text=name))
        wait_until(lambda: name in self.page.text(
            self.page.wait_for('[data-testid="restaurant-dropdown"]')), 10, 0.2)
        self.page.click(self.button("Save & Proceed"))
        self.page.wait_for_path("/login")

    def sign_in(self, restaurant, user, home="cashier/home"):
        self.page.type(self.page.wait_for('input[name="username"]'), user)
        self.page.type(self.page.wait_for('input[name="password"]'), self.service.passwords[user])
        self.page.click(self.page.wait_for('button[type="submit"]'))
        self.page.wait_for_path(f"/dash/{restaurant}/{home}", 40)

    def sign_in_as_cashier(self):
        self.choose_restaurant(DEMO_NAME)
        self.sign_in(DEMO, "cashier1")
        self.wait_for_order_entry()

    def screenshot(self, name):
        """Keeps a picture of the page when MORVENLINE_E2E_KEEP names a folder."""
        keep = os.environ.get("MORVENLINE_E2E_KEEP")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, f"{name}.png"), "wb") as f:
                f.write(self.page.screenshot())

    def wait_for_order_entry(self):
        self.page.wait_for('[data-testid="product-card"]', 40)
        # The screen registers its keys last; Escape is the last of them.
        registered = wait_until(lambda: self.page.invoke(
            "plugin:global-shortcut|is_registered", {"shortcut": "Escape"}).get("value"), 20, 0.2)
        self.assertTrue(registered, "the order-entry screen did not register its keys")

    def add(self, name, times=1):
        for _ in range(times):
            self.page.click(self.page.wait_for('[data-testid="product-card"]', text=name))

    def chosen(self):
        return self.page.execute(CHOSEN)

    def expect_chosen(self, *labels):
        ok = wait_until(lambda: all(label in self.chosen() for label in labels), 10, 0.1)
        self.assertTrue(ok, f"expected {labels} chosen, got {self.chosen()}")

    def new_order(self, restaurant, known_ids, timeout=30):
        def look():
            return [o for o in self.service.orders(restaurant) if o["id"] not in known_ids]
        fresh = wait_until(look, timeout, 0.2)
        self.assertTrue(fresh, "the service stored no order")
        self.assertEqual(len(fresh), 1, fresh)
        return fresh[0]

    def dialogs_titled(self, title):
        """The windows on the display titled exactly `title`, the program's window passed over
        (xdotool matches names without regard to case)."""
        main = self.program_window()
        return [w for w in self.display.windows_named(title) if w != main
                and self.display.run("xdotool", "getwindowname", w).stdout.strip() == title]

    def print_question(self, timeout=30):
        """Waits for the print question ("Do you need to Print Bill?"), the program's own dialog."""
        if not wait_until(lambda: self.dialogs_titled("morvenline"), timeout, 0.1):
            self.fail(f"no print question; {self.shown()}")

    def answer(self, title, key="Return"):
        """Answers the program's dialog titled `title` with `key` (Return: OK, Escape: Cancel)."""
        try:
            self.keys.answer_dialog(title, key, [self.program_window()])
        except AssertionError as error:
            raise AssertionError(f"{error}; {self.shown()}") from None

    def program_output(self):
        """The last lines the program printed, where the platform keeps them."""
        return None

    def shown(self):
        """What the display and the page show at this moment, for the message of a failure."""
        def quietly(read):
            try:
                return read()
            except Exception as error:  # the page may be gone or busy: say so
                return f"<{error}>"
        windows = quietly(lambda: [
            self.display.run("xdotool", "getwindowname", w).stdout.strip()
            for w in self.display.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()])
        banner = quietly(lambda: self.page.execute(
            "const e = document.querySelector('[data-testid=\"error-banner\"]');"
            "return e ? e.textContent.trim() : null;"))
        logs = quietly(lambda: self.page.execute(
            "return window.__seen ? window.__seen.logs.slice(-8) : null;"))
        disabled = quietly(lambda: self.page.execute(
            "return [...document.querySelectorAll('button:disabled')]"
            ".map((b) => b.textContent.trim().slice(0, 40));"))
        return (f"windows shown: {windows}; error banner: {banner!r}; disabled buttons: {disabled}; "
                f"page logs: {logs}; "
                f"program output: {quietly(self.program_output)!r}")

    def printed_jobs(self, settle=2.0):
        """The jobs with bytes that reached the printer so far (reachability checks have none)."""
        time.sleep(settle)
        jobs = []
        while True:
            try:
                job = self.printer.jobs.get_nowait()
            except queue.Empty:
                return jobs
            if job["bytes"] > 0:
                jobs.append(job)


class MainRoad:
    """Start page, sign-in, the cart, the function keys, Submit & Print and the bill."""

    def test_start_page_in_the_maximised_window_and_the_admin_sign_in(self):
        window = self.program_window()
        state = self.display.window_state(window)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)
        self.assertEqual(self.page.url(), self.START_URL)
        self.page.wait_for('[data-testid="restaurant-dropdown"]')
        self.screenshot("restaurant-selection")
        self.choose_restaurant(DEMO_NAME)
        self.screenshot("sign-in")
        self.sign_in(DEMO, "admin", "admin/home")
        self.page.wait_for("h2", 30, "Menu")
        self.page.wait_for('[data-testid="admin-sidebar"]')
        self.screenshot("admin-home")

    def test_text_bill_from_sign_in_to_the_printer(self):
        self.page.wait_for('[data-testid="restaurant-dropdown"]')
        self.page.execute(FIX_CLOCK, FIXED_MOMENT_MS)
        self.choose_restaurant(DEMO_NAME)
        self.sign_in(DEMO, "cashier1")
        self.wait_for_order_entry()
        self.screenshot("cashier-home")
        known = {o["id"] for o in self.service.orders(DEMO)}

        # Products by click: two Idli, one Masala Dosa (Tiffin); the sidebar's Beverages for a coffee.
        self.add("Idli", 2)
        self.add("Masala Dosa")
        self.page.click(self.page.wait_for('[data-testid="cashier-sidebar"] button',
                                           text="Beverages"))
        self.add("Filter Coffee")
        total = self.page.text(self.page.wait_for('[data-testid="total-amount"]'))
        self.assertEqual(total, "₹190.00")

        # Function keys, pressed at the keyboard through XTEST.
        self.keys.press("F5")
        self.expect_chosen("Pending", "Cash")
        self.keys.press("F3")
        self.expect_chosen("Paid", "Card")
        self.keys.press("F4")
        self.expect_chosen("Paid", "Card")
        self.keys.press("F1")
        self.expect_chosen("Paid", "Cash")
        self.keys.press("F2")
        self.expect_chosen("Paid", "UPI")
        for expected in ("Delivery", "Pickup", "Dining"):
            time.sleep(0.4)  # past the 300 ms that F9 ignores
            self.keys.press("F9")
            self.expect_chosen(expected)
        self.keys.press("F7", "F7")  # the second waiter of the list
        self.assertTrue(wait_until(lambda: "Lakshmi" in self.page.text(
            self.page.wait_for('[data-testid="waiter-button"]')), 10, 0.1))
        self.keys.press("F10")
        self.page.click(self.page.wait_for('[data-testid="table-tile"]', text="T3"))
        self.assertTrue(wait_until(lambda: "T3" in self.page.text(
            self.page.wait_for('[data-testid="table-button"]')), 10, 0.1))
        self.keys.press("F8")
        self.page.type(self.page.wait_for("#customer-search-input"), "Priya")
        self.page.click(self.page.wait_for('[data-testid="customer-entry"]', text="Priya"))
        self.assertTrue(wait_until(lambda: "Priya Subramanian" in self.page.text(
            self.page.wait_for('[data-testid="customer-button"]')), 10, 0.1))
        self.keys.press("F10")
        self.page.wait_for("#table-search-input")
        self.keys.press("Escape")
        self.assertTrue(wait_until(lambda: not self.page.find_all("#table-search-input"), 10, 0.1)
                        or not self.page.execute(
                            "const e = document.querySelector('#table-search-input');"
                            "return !!e && e.getBoundingClientRect().left < innerWidth;"),
                        "Escape left the table drawer open")

        # Submit & Print: the ping, the order, the print question, the bill.
        self.keys.press("F11")
        self.answer("morvenline")
        order = self.new_order(DEMO, known)
        bill = self.printer.next_job()

        self.assertEqual(order["order_type"], "dining")
        self.assertEqual(order["payment_method"], "upi")
        self.assertEqual(order["payment_status"], "paid")
        self.assertEqual(order["seating_table_id"], 4)  # T3
        self.assertEqual(order["waiter_id"], 2)  # Lakshmi
        self.assertEqual(order["client_id"], 2)  # Priya Subramanian
        self.assertEqual(order["total_amount"], "190.00")
        self.assertEqual(sorted((i["product_id"], i["quantity"], i["total_price"])
                                for i in order["items"]),
                         [(1, 2, "80.00"), (3, 1, "80.00"), (12, 1, "30.00")])

        number = str(order["id"])
        lines = bill["transcript"].splitlines()
        text = "\n".join(lines)
        self.assertEqual(bill["unknown"], 0, text)
        self.assertIn(f'text centre bold 2x2 "{DEMO_NAME}"', lines)
        self.assertIn(f'"Order #: {number} | {FIXED_STAMP}"', text)
        self.assertIn('"Table: T3"', text)
        self.assertIn('"Customer: Priya Subramanian"', text)
        self.assertIn('" | Handled By: Lakshmi"', text)
        for row in (item_row("Idli", 2, "40.00", "80.00"),
                    item_row("Masala Dosa", 1, "80.00", "80.00"),
                    item_row("Filter Coffee", 1, "30.00", "30.00")):
            self.assertIn(f'"{row}"', text)
        self.assertIn('"GRAND TOTAL' + " " * 25 + ' Rs190.00"', text)
        qr = [line for line in lines if line.startswith("qr ")]
        self.assertEqual(len(qr), 1, text)
        self.assertTrue(qr[0].endswith(
            '"upi://pay?pa=morvenlinedemo@okbank&pn=Morvenline%20Demo%20Restaurant&am=190.00'
            f'&tn=Order ID : {number}&cu=INR"'), qr[0])
        self.assertEqual(lines[-1], "cut", text)
        with open(bill["bin"], "rb") as f:
            self.keep_text_bill(f.read())

        # The screen reset itself for the next order.
        self.assertTrue(wait_until(lambda: self.page.text(
            self.page.wait_for('[data-testid="total-amount"]')) == "₹0.00", 10, 0.2))

    def test_uni_restaurant_prints_the_tamil_receipt_as_a_raster(self):
        self.choose_restaurant(HARBOUR_NAME)
        self.sign_in(HARBOUR, "cashier1")
        self.wait_for_order_entry()
        known = {o["id"] for o in self.service.orders(HARBOUR)}
        cards = self.page.find_all('[data-testid="product-card"]')
        self.page.click(cards[0])
        self.page.click(cards[0])
        self.keys.press("F11")
        # A second F11 while the print question waits places no second order.
        self.print_question()
        self.keys.press("F11")
        self.answer("morvenline")
        order = self.new_order(HARBOUR, known)
        self.assertEqual(order["items"][0]["quantity"], 2)
        picture = self.printer.next_job(40)
        text = picture["transcript"]
        self.assertEqual(picture["unknown"], 0, text)
        raster = re.findall(r"^raster \w+ (\d+)x(\d+) dots$", text, re.M)
        self.assertEqual(len(raster), 1, text)
        width, height = map(int, raster[0])
        # The receipt is captured narrower than the 576 dots of the head, so it prints unscaled.
        self.assertLessEqual(width, 576)
        self.assertGreater(width, 400)
        self.assertGreater(height, 300)
        self.assertNotRegex(text, r'^text .*"', "an image bill prints no text lines")
        self.assertEqual(text.splitlines()[-1].split()[0], "cut", text)
        # The Tamil receipt really is on the paper: plenty of black among the raster's dots.
        self.assertGreater(os.path.getsize(picture["png"]), 2000)
        time.sleep(1)
        self.assertEqual(len(self.service.orders(HARBOUR)), len(known) + 1)
        self.assertTrue(self.printer.jobs.empty(), "a second job reached the printer")


class CounterRoads:
    """The order-status window opened with F6, the day's report printed, a bill reprinted, the
    Tamil restaurant's reprint in the Print Control Center."""

    def test_f6_opens_the_order_status_window_which_marks_an_order_paid_and_closes(self):
        [pending] = self.service.insert_orders(DEMO, [
            order("215.00", "cash", "pending", [item(1, "Idli", 2, "40.00")], 11)])
        self.sign_in_as_cashier()
        self.assertTrue(wait_until(lambda: self.page.invoke(
            "plugin:global-shortcut|is_registered", {"shortcut": "F6"}).get("value"), 20, 0.2))
        main = self.page.windows()
        self.keys.press("F6")
        opened = wait_until(lambda: [h for h in self.page.windows() if h not in main], 20, 0.2)
        self.assertTrue(opened, "F6 opened no window")
        self.page.switch_to(opened[0])
        self.page.wait_for_path(f"/dash/{DEMO}/cashier/order_status_change")
        # The token leaves the address as soon as the page is up.
        self.assertTrue(wait_until(lambda: "token" not in self.page.url(), 10, 0.1),
                        self.page.url())

        self.page.type(self.page.wait_for('input[aria-label="Order Number or ID"]'), str(pending))
        self.page.click(self.page.wait_for('button[type="submit"]'))
        card = self.page.wait_for('[data-testid="order-card"]')
        self.assertIn("PENDING", self.page.text(card))
        self.page.click(self.page.wait_for('[role="radio"]', text="UPI / QR"))
        self.page.click(self.button("MARK AS PAID"))
        self.page.wait_for('[data-testid="status-success"]')
        closed = wait_until(lambda: opened[0] not in self.page.windows(), 15, 0.2)
        self.assertTrue(closed, "the order-status window did not close itself")

        stored = [o for o in self.service.orders(DEMO) if o["id"] == pending][0]
        self.assertEqual(stored["payment_status"], "paid")
        self.assertEqual(stored["payment_method"], "upi")
        # The main window goes on.
        self.page.switch_to(main[0])
        self.assertEqual(self.page.path(), f"/dash/{DEMO}/cashier/home")

    def test_daily_report_prints_the_summary_and_a_bill_reprints(self):
        ids = self.service.insert_orders(DEMO, [
            order("120.00", "cash", "paid", [item(1, "Idli", 3, "40.00")], 9),
            order("80.00", "upi", "paid", [item(3, "Masala Dosa", 1, "80.00")], 10),
            order("45.00", "cash", "pending", [item(12, "Filter Coffee", 1, "30.00"),
                                               item(4, "Medu Vada", 1, "15.00")], 12),
        ])
        self.sign_in_as_cashier()
        self.page.click(self.page.wait_for('a[href$="/cashier/dailyreport"]'))
        self.page.wait_for_path(f"/dash/{DEMO}/cashier/dailyreport")
        self.assertTrue(wait_until(lambda: len(self.page.find_all(
            '[data-testid="bill-row"], [data-testid="bill-card"]')) >= 3, 30, 0.2))

        self.page.click(self.button("Print Report"))
        self.answer("Print Report")
        report = self.printer.next_job()
        lines = report["transcript"].splitlines()
        text = "\n".join(lines)
        self.assertEqual(report["unknown"], 0, text)
        expected = [report_line("Cash Received", "120.00"), report_line("UPI / QR Sales", "80.00"),
                    report_line("Card / PG Sales", "0.00"), report_line("Pending Amount", "45.00")]
        for line in expected:
            self.assertEqual(len(line), 48)
            self.assertIn(f'"{line}"', text)
        self.assertIn("Cashier  : cashier1", text)
        self.assertIn('"' + "-" * 48 + '"', text)
        self.assertRegex(text, r'text right bold 2x1 "NET TOTAL  Rs245\.00"')
        self.assertIn('"*** End of Report ***"', text)

        # Reprint of the newest bill (the pending one): the check, the question, the text bill.
        newest = max(ids)
        row = self.page.wait_for(f'[data-testid="bill-row"][data-id="{newest}"], '
                                 f'[data-testid="bill-card"][data-id="{newest}"]')
        self.page.click(self.page.button_in(row, "Reprint"))
        self.answer("Reprint Bill")
        bill = self.printer.next_job()
        text = bill["transcript"]
        self.assertRegex(text, rf'"Order #: {newest} \| ')
        self.assertIn(f'"{item_row("Filter Coffee", 1, "30.00", "30.00")}"', text)
        self.assertIn(f'"{item_row("Medu Vada", 1, "15.00", "15.00")}"', text)
        self.assertIn('"GRAND TOTAL' + " " * 25 + ' Rs45.00"', text)


    def test_the_tamil_reprint_opens_the_print_control_center_which_prints_and_closes(self):
        [reprinted] = self.service.insert_orders(HARBOUR, [
            order("360.00", "cash", "paid", [item(1, "Fish Fry", 2, "180.00")], 10)])
        self.choose_restaurant(HARBOUR_NAME)
        self.sign_in(HARBOUR, "admin", "admin/home")
        self.page.click(self.page.wait_for('[data-testid="admin-sidebar"] a', text="Daily Report"))
        self.page.wait_for_path(f"/dash/{HARBOUR}/admin/dailyreport")
        row = self.page.wait_for(f'[data-testid="bill-row"][data-id="{reprinted}"], '
                                 f'[data-testid="bill-card"][data-id="{reprinted}"]')
        main = self.page.windows()
        self.page.click(self.page.button_in(row, "Reprint"))
        self.answer("Reprint Bill")

        # A window of its own, which prints the Tamil receipt by itself and closes.
        opened = wait_until(lambda: [h for h in self.page.windows() if h not in main], 20, 0.2)
        self.assertTrue(opened, "the reprint opened no window")
        self.assertTrue(self.display.wait_for_window("Morvenline Print Control Center", 20),
                        "no window titled Morvenline Print Control Center")
        picture = self.printer.next_job(60)
        text = picture["transcript"]
        self.assertEqual(picture["unknown"], 0, text)
        raster = re.findall(r"^raster \w+ (\d+)x(\d+) dots$", text, re.M)
        self.assertEqual(len(raster), 1, text)
        width, height = map(int, raster[0])
        self.assertLessEqual(width, 576)
        self.assertGreater(height, 300)
        self.assertEqual(text.splitlines()[-1].split()[0], "cut", text)
        self.assertGreater(os.path.getsize(picture["png"]), 2000)
        closed = wait_until(lambda: opened[0] not in self.page.windows(), 20, 0.2)
        self.assertTrue(closed, "the Print Control Center did not close itself")
        self.page.switch_to(main[0])
        self.assertEqual(self.page.path(), f"/dash/{HARBOUR}/admin/dailyreport")


# What the page does, as it does it: the keys it acts on (it logs "Shortcut <key> triggered") and
# whether its Escape action said "Closed all overlays".
WATCH = """
const seen = { logs: [], closedOverlays: false };
window.__seen = seen;
const log = console.log;
console.log = (...parts) => { seen.logs.push(parts.map(String).join(' ')); log.apply(console, parts); };
new MutationObserver(() => {
  if (document.body.textContent.includes('Closed all overlays')) seen.closedOverlays = true;
}).observe(document.body, { subtree: true, childList: true, characterData: true });
"""

TABLE_DRAWER_OPEN = """const e = document.querySelector('#table-search-input');
return !!e && e.getBoundingClientRect().left < innerWidth;"""


class PrintQuestionRoad:
    """The order screen's keys while the print question is open: the question has them. Escape
    answers it (nothing printed, the page's own Escape action does not run), F11 does not submit
    again, and once the question has gone the keys work as before."""

    def seen(self):
        return self.page.execute("return window.__seen")

    def test_escape_and_f11_belong_to_the_print_question_and_come_back_after_it(self):
        self.sign_in_as_cashier()
        known = {o["id"] for o in self.service.orders(DEMO)}
        self.page.execute(WATCH)

        self.add("Idli", 2)
        self.keys.press("F10")  # the table drawer stays open behind the question
        self.assertTrue(wait_until(lambda: self.page.execute(TABLE_DRAWER_OPEN), 10, 0.1))
        self.keys.press("F11")
        self.print_question()
        acted_before = len(self.seen()["logs"])

        # F11 again while the question waits, then Escape: Cancel.
        self.keys.press("F11")
        self.answer("morvenline", "Escape")
        first = self.new_order(DEMO, known)
        self.assertEqual(self.printed_jobs(), [], "a bill was printed after Escape")
        self.assertEqual(len(self.service.orders(DEMO)), len(known) + 1)
        seen = self.seen()
        self.assertEqual([line for line in seen["logs"][acted_before:] if "Shortcut" in line], [],
                         "the page acted on keys while the question was open")
        self.assertFalse(seen["closedOverlays"], "Escape ran the page's own Escape action")
        self.assertTrue(self.page.execute(TABLE_DRAWER_OPEN), "the table drawer was closed")

        # The question has gone: Escape and F11 are the page's again.
        self.keys.press("Escape")
        self.assertTrue(wait_until(lambda: self.seen()["closedOverlays"], 10, 0.1))
        self.assertTrue(wait_until(lambda: not self.page.execute(TABLE_DRAWER_OPEN), 10, 0.1))
        self.add("Masala Dosa")
        ready = "return !document.querySelector('[data-testid=\"submit-button\"]').disabled;"
        if not wait_until(lambda: self.page.execute(ready), 10, 0.1):
            self.fail(f"the screen is not ready for the next order; {self.shown()}")
        self.keys.press("F11")
        self.answer("morvenline")
        second = self.new_order(DEMO, known | {first["id"]})
        self.assertEqual([(i["product_id"], i["quantity"]) for i in second["items"]], [(3, 1)])
        bill = self.printer.next_job()
        self.assertIn(f"Order #: {second['id']} ", bill["transcript"])


CONTROLS = "".join(chr(c) for c in range(0x20)) + "\x7f"


def spaced(text):
    return "".join(" " if c in CONTROLS else c for c in text)


def control_bill(port, mark):
    """A bill whose every text field carries `mark` (amounts and the printer address stay numbers)."""
    return {
        "shop_name": f"Cafe{mark}", "address": [f"1 Main{mark} Road", f"Chennai{mark}"],
        "upi_id": f"cafe{mark}@upi", "default_print_lang": "en",
        "target_printer_ip": "127.0.0.1", "target_printer_port": port,
        "order_number": f"42{mark}", "order_type": f"dining{mark}", "order_source": f"pos{mark}",
        "seating_table_id": None, "client_id": None, "waiter_id": f"w1{mark}",
        "cashier_id": f"c1{mark}", "customer_name": f"Priya{mark}",
        "customer_phone": f"98400{mark}", "third_party_name": f"Swift{mark}",
        "subtotal": "120.00", "tax_amount": "6.00", "discount_amount": "0.00",
        "total_amount": "126.00", "payment_method": f"cash{mark}",
        "qr_data": "upi://pay?pa=cafe@upi&am=126.00", "payment_status": f"paid{mark}",
        "order_status": f"completed{mark}", "created_at": f"2026-12-16 10:00:00{mark}",
        "table_name": f"T1{mark}", "waiter_name": f"Ravi{mark}", "cashier_name": f"Anu{mark}",
        "is_reprint": False,
        "order_items": [{
            "product_id": "p1", "product_name": f"Masala{mark} Dosa",
            "product_name_unicode": f"மசாலா{mark} தோசை", "quantity": 2, "unit_price": "60.00",
            "gst_amount": "3.00", "total_price": "123.00", "item_status": f"active{mark}",
            "notes": f"no onion{mark}"}],
        "main_printer_ip": None, "main_printer_port": None, "parcel_printer_ip": None,
        "parcel_printer_port": None, "kitchen_printer_ip": None, "kitchen_printer_port": None,
        "id": None,
    }


def control_report(mark):
    return {"shop_name": f"Cafe{mark}", "report_date": f"2026-12-16{mark}",
            "cashier_name": f"Anu{mark}", "total_sales": "1200.00", "total_cash": "700.00",
            "total_upi": "300.00", "total_pg": "200.00", "total_pending": "0.00"}


class ControlBytesRoad:
    """Control bytes inside the texts of a bill and a daily report, sent from a page through the
    command bridge: the printer receives exactly what it receives for the same record with a space
    in place of each control byte, so no text can act as a printer command (ESC p opens the cash
    drawer, GS V cuts, ESC @ resets)."""

    def job_bytes(self):
        job = self.printer.next_job()
        self.assertEqual(job["unknown"], 0, job["transcript"])
        with open(job["bin"], "rb") as f:
            return f.read(), job["transcript"]

    def test_texts_of_a_bill_and_a_report_reach_the_printer_without_control_bytes(self):
        self.page.wait_for_path("/")
        port = self.printer.port
        for name, command, args in (
                ("bill", "print_restaurant_bill",
                 lambda mark: {"billData": control_bill(port, mark)}),
                ("report", "print_daily_report",
                 lambda mark: {"reportData": control_report(mark), "ip": "127.0.0.1",
                               "port": port})):
            with self.subTest(name):
                self.assertEqual(self.page.invoke(command, args(CONTROLS)),
                                 {"ok": True, "value": None})
                dirty, dirty_transcript = self.job_bytes()
                self.assertEqual(self.page.invoke(command, args(spaced(CONTROLS))),
                                 {"ok": True, "value": None})
                clean, transcript = self.job_bytes()
                self.assertEqual(dirty, clean, dirty_transcript)
                cuts = [line for line in transcript.splitlines() if line.startswith("cut")]
                self.assertEqual(len(cuts), 1, transcript)
                self.assertTrue(transcript.splitlines()[-1].startswith("cut"), transcript)


class StoreRoad:
    """The cashier's printer set-up is kept in the program's store file across a restart."""

    SHOP = "Morvenline Demo Counter 2"

    def printer_form(self):
        self.page.execute(f"location.href = '/dash/{DEMO}/cashier/printer'")
        self.page.wait_for_path(f"/dash/{DEMO}/cashier/printer")
        self.page.wait_for("h2", 30, "Printer Configuration")
        return self.page.wait_for('form input[type="text"]')

    def kitchen_fields(self):
        return self.page.find_all('[data-printer="kitchen"] input')

    def stored_settings(self):
        with open(self.settings_file(), encoding="utf-8") as f:
            return json.load(f)["restaurant_settings"]

    def test_the_printer_set_up_is_kept_in_the_store_file_across_a_restart(self):
        self.sign_in_as_cashier()
        signed_in = self.stored_settings()  # sign-in wrote the restaurant's settings
        self.assertEqual(signed_in["shop_name"], DEMO_NAME)

        shop = self.printer_form()
        self.assertEqual(self.page.execute("return arguments[0].value", {ELEMENT: shop}),
                         DEMO_NAME)
        self.page.type(shop, self.SHOP)
        name, ip, port = self.kitchen_fields()
        self.page.type(ip, "127.0.0.1")
        self.page.type(port, "9107")
        self.page.click(self.button("Save Configuration"))
        self.page.wait_for("body", 10, "Printer settings saved successfully!")
        saved = self.stored_settings()
        self.assertEqual((saved["shop_name"], saved["kitchen_printer_ip"],
                          saved["kitchen_printer_port"]), (self.SHOP, "127.0.0.1", 9107))

        self.restart_program()
        self.assertEqual(self.stored_settings(), saved)
        shop = self.printer_form()
        self.assertTrue(wait_until(lambda: self.page.execute(
            "return arguments[0].value", {ELEMENT: shop}) == self.SHOP, 10, 0.2))
        self.assertEqual([self.page.execute("return arguments[0].value", {ELEMENT: e})
                          for e in self.kitchen_fields()[1:]], ["127.0.0.1", "9107"])

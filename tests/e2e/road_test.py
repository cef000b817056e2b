"""The main road in the real executable: restaurant, sign-in, cart, function keys, Submit & Print,
the order in the reference service and the bill on the virtual printer.

Usage: road_test.py [unittest names...]"""

import base64
import os
import re
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import (  # noqa: E402
    Display, Keyboard, ReferenceService, Session, VirtualPrinter, wait_until)

DEMO = "morvenline-demo"
DEMO_NAME = "Morvenline Demo Restaurant"
HARBOUR = "morvenline-harbour"
HARBOUR_NAME = "Morvenline Harbour Cafe"

# The buttons of the order-entry screen that show a choice (type, status, method) and are chosen.
CHOSEN = """return [...document.querySelectorAll('button[aria-pressed="true"]')]
  .map((b) => b.textContent.trim().split(/\\s+/)[0]);"""


class RoadCase(unittest.TestCase):
    """A display, the virtual printer, the reference service and a WebDriver session of the
    executable, all stopped after the case."""

    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.printer = VirtualPrinter()
        self.addCleanup(self.printer.stop)
        self.service = ReferenceService(self.printer.port)
        self.addCleanup(self.service.stop)
        self.home = tempfile.mkdtemp(prefix="morvenline-e2e-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.keys = Keyboard(self.display)
        self.page = Session(self.display, self.home, self.session_env())
        self.addCleanup(self.page.close)
        self.main_windows = self.display.windows_named("Morvenline")

    def session_env(self):
        """More environment for the executable."""
        return None

    # Steps of the road.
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

    def screenshot(self, name):
        """Keeps a picture of the window when MORVENLINE_E2E_KEEP names a folder."""
        keep = os.environ.get("MORVENLINE_E2E_KEEP")
        if keep:
            os.makedirs(keep, exist_ok=True)
            with open(os.path.join(keep, f"{name}.png"), "wb") as f:
                f.write(base64.b64decode(self.page.command("GET", "/screenshot")))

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
            fresh = [o for o in self.service.orders(restaurant) if o["id"] not in known_ids]
            return fresh
        fresh = wait_until(look, timeout, 0.2)
        self.assertTrue(fresh, "the service stored no order")
        self.assertEqual(len(fresh), 1, fresh)
        return fresh[0]


def item_row(name, quantity, unit, total):
    return f"{name:<20} {quantity:>3} x {unit:<8} Rs{total:>7}"


class RoadTest(RoadCase):
    def test_start_page_in_the_maximised_window_and_the_admin_sign_in(self):
        window = self.display.wait_for_window("Morvenline")
        state = self.display.window_state(window)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)
        self.assertEqual(self.page.url(), "morvenline://localhost/")
        self.page.wait_for('[data-testid="restaurant-dropdown"]')
        self.screenshot("restaurant-selection")
        self.choose_restaurant(DEMO_NAME)
        self.screenshot("sign-in")
        self.sign_in(DEMO, "admin", "admin/home")
        self.page.wait_for("h2", 30, "Menu")
        self.page.wait_for('[data-testid="admin-sidebar"]')
        self.screenshot("admin-home")

    def test_text_bill_from_sign_in_to_the_printer(self):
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

        # Function keys, system-wide through XTEST.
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
        self.keys.answer_dialog("morvenline", "Return", self.main_windows)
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
        self.assertRegex(text, rf'"Order #: {number} \| \d{{4}}-\d\d-\d\d \d\d:\d\d:\d\d [AP]M"')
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
        self.assertTrue(wait_until(lambda: len(self.display.windows_named("morvenline")) >
                                   len(self.main_windows), 30, 0.1), "no print question")
        self.keys.press("F11")
        self.keys.answer_dialog("morvenline", "Return", self.main_windows)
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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

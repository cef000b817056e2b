"""The cashier's other roads in the real executable: the order-status window opened with F6, the
day's report printed, a bill reprinted.

Usage: counter_test.py [unittest names...]"""

import datetime
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import wait_until  # noqa: E402
from road_test import DEMO, DEMO_NAME, RoadCase, item_row  # noqa: E402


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


class CounterTest(RoadCase):
    def sign_in_as_cashier(self):
        self.choose_restaurant(DEMO_NAME)
        self.sign_in(DEMO, "cashier1")
        self.wait_for_order_entry()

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
        self.assertEqual(self.page.execute("return location.pathname"),
                         f"/dash/{DEMO}/cashier/home")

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
        self.keys.answer_dialog("Print Report", "Return", self.main_windows)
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
        self.keys.answer_dialog("Reprint Bill", "Return", self.main_windows)
        bill = self.printer.next_job()
        text = bill["transcript"]
        self.assertRegex(text, rf'"Order #: {newest} \| ')
        self.assertIn(f'"{item_row("Filter Coffee", 1, "30.00", "30.00")}"', text)
        self.assertIn(f'"{item_row("Medu Vada", 1, "15.00", "15.00")}"', text)
        self.assertIn('"GRAND TOTAL' + " " * 25 + ' Rs45.00"', text)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

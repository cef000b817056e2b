"""The A4 sheets in the real executable: from the administrator's daily report to the A4 sheet of
the chosen date, printed by the engine with Ctrl+P and from the page's context menu; from the
monthly report to the A4 sheets of the chosen month.

The end-to-end executable sends a page's print to PDF files in MORVENLINE_PRINT_TO_FILE_DIR
without the print dialog (the one thing it does otherwise than the product, which shows the
system print dialog there); the engine lays the page out for paper as for any printer.

Usage: a4_print_test.py [unittest names...]"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import wait_until  # noqa: E402
from road_test import DEMO, DEMO_NAME, RoadCase  # noqa: E402

DAY = "2031-05-10"
BILLS = 41
MONTH = "2031-01"
DAYS = 21
PRINT_TIME = r"\d{2} [A-Z][a-z]{2} \d{4}, \d{2}:\d{2} [ap]m"


def bill(i, created_at=None):
    return {
        "created_at": created_at or f"{DAY} {8 + i // 60:02d}:{i % 60:02d}:00",
        "order_status": "completed", "order_type": "dining", "order_source": "own",
        "payment_method": "upi" if i % 3 == 0 else "cash", "payment_status": "paid",
        "total_amount": "10.00", "subtotal": "10.00", "tax_amount": "0.00",
        "discount_amount": "0.00", "cashier_username": "cashier1", "items": [],
    }


class A4PrintTest(RoadCase):
    def session_env(self):
        self.prints = tempfile.mkdtemp(prefix="morvenline-e2e-prints-")
        self.addCleanup(shutil.rmtree, self.prints, True)
        return {"MORVENLINE_PRINT_TO_FILE_DIR": self.prints}

    def printed(self, number, timeout=90):
        """The pages of the number-th print, as pdftotext reads them, once its file is complete."""
        path = os.path.join(self.prints, f"print-{number}.pdf")
        self.assertTrue(wait_until(lambda: os.path.exists(path), timeout, 0.2),
                        f"print {number} reached no file: {os.listdir(self.prints)}")
        keep = os.environ.get("MORVENLINE_E2E_KEEP")
        if keep:
            os.makedirs(keep, exist_ok=True)
            shutil.copy(path, os.path.join(keep, f"a4-print-{number}.pdf"))
        info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
        pages = int(re.search(r"^Pages:\s+(\d+)", info, re.M).group(1))
        size = re.search(r"^Page size:\s+([\d.]+) x ([\d.]+) pts", info, re.M)
        # A4 is 595.28 x 841.89 points.
        self.assertEqual((round(float(size.group(1))), round(float(size.group(2)))), (595, 842),
                         info)
        return [subprocess.run(["pdftotext", "-layout", "-f", str(n), "-l", str(n), path, "-"],
                               capture_output=True, text=True, check=True).stdout
                for n in range(1, pages + 1)]

    def check_sheets(self, pages):
        self.assertEqual(len(pages), 3, "\f".join(pages))
        for n, text in enumerate(pages, 1):
            self.assertRegex(text, rf"Page: 0{n} / 03\s+Print time: {PRINT_TIME}")
            self.assertEqual("Total Collection" in text, n == 3, text)
        self.assertEqual([len(re.findall(r"\bQBN-\d+", text)) for text in pages], [20, 20, 1])
        self.assertIn(f"EOD Payments Report | Date: {DAY}", pages[0])
        # Positions run on over the sheets; the summary under the last bill.
        self.assertRegex(pages[1], r"\b21\s+QBN-")
        self.assertRegex(pages[2], rf"\b{BILLS}\s+QBN-")
        self.assertIn(f"₹ {BILLS * 10:.2f}", pages[2])

    def set_field(self, css, value):
        """A date or month field set as a user's choice in it is (input and change events)."""
        field = self.page.wait_for(css)
        self.page.execute(
            "const field = arguments[0]; field.value = arguments[1];"
            "field.dispatchEvent(new Event('input', { bubbles: true }));"
            "field.dispatchEvent(new Event('change', { bubbles: true }));",
            {"element-6066-11e4-a52e-4f735466cecf": field}, value)

    def open_report(self, link, path):
        self.choose_restaurant(DEMO_NAME)
        self.sign_in(DEMO, "admin", "admin/home")
        self.page.click(self.page.wait_for('[data-testid="admin-sidebar"] a', text=link))
        self.page.wait_for_path(f"/dash/{DEMO}/admin/{path}")

    def main_window(self):
        window = self.display.wait_for_window("Morvenline")
        self.display.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip() == window,
                   10)
        return window

    def context_menu_shown(self):
        shown = self.display.run("xdotool", "search", "--onlyvisible", "--classname",
                                 "com.morvenline.pc").stdout.split()
        return any("_NET_WM_WINDOW_TYPE_POPUP_MENU" in
                   self.display.run("xprop", "-id", w, "_NET_WM_WINDOW_TYPE").stdout for w in shown)

    def test_daily_report_leads_to_the_a4_sheet_which_prints_on_three_a4_pages(self):
        self.service.insert_orders(DEMO, [bill(i) for i in range(BILLS)])
        self.open_report("Daily Report", "dailyreport")
        self.set_field("#dr-date", DAY)
        self.page.wait_for('[data-testid="list-heading"]', 30, f"Bills : {DAY}")
        self.page.click(self.page.wait_for("a", text="A4 Print"))
        self.page.wait_for_path(f"/dash/{DEMO}/admin/dailyprint/{DAY}")
        self.assertTrue(wait_until(
            lambda: len(self.page.find_all('[data-testid="page-footer"]')) == 3, 30, 0.2))

        # Ctrl+P, as on the keyboard.
        self.main_window()
        self.keys.press("ctrl+p")
        self.check_sheets(self.printed(1))

        # The page's context menu: its "Print…" item (P, its mnemonic).
        window = self.main_window()
        self.display.run("xdotool", "mousemove", "--window", window, "640", "400")
        self.display.run("xdotool", "click", "3")
        self.assertTrue(wait_until(self.context_menu_shown, 20, 0.2), "no context menu")
        self.keys.press("p")
        self.check_sheets(self.printed(2))
        self.assertEqual(sorted(os.listdir(self.prints)), ["print-1.pdf", "print-2.pdf"])

        # The sheet has no controls: Alt+Left goes back to the report.
        self.main_window()
        self.keys.press("alt+Left")
        self.page.wait_for_path(f"/dash/{DEMO}/admin/dailyreport")

    def test_monthly_report_leads_to_the_a4_sheets_which_print_on_three_a4_pages(self):
        self.service.insert_orders(
            DEMO, [bill(i, f"{MONTH}-{i + 1:02d} 12:00:00") for i in range(DAYS)])
        self.open_report("Monthly Report", "monthlyreport")
        self.set_field("#mr-month", MONTH)
        self.page.click(self.page.wait_for("a", text="A4 Print"))
        self.page.wait_for_path(f"/dash/{DEMO}/admin/monthlyprint/{MONTH}")
        self.page.wait_for('[data-testid="summary-table"]', 30)
        self.main_window()
        self.keys.press("ctrl+p")
        pages = self.printed(1)
        self.assertEqual(len(pages), 3, "\f".join(pages))
        for n, text in enumerate(pages, 1):
            self.assertRegex(text, rf"Page {n} / 3 \| Printed time: {PRINT_TIME}")
            self.assertEqual("Monthly Summary" in text, n == 3, text)
        self.assertIn(f"Monthly Payments Report : {MONTH}", pages[0])
        self.assertEqual([len(re.findall(rf"\b{MONTH}-\d\d\b", text)) for text in pages],
                         [20, 1, 0])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""Control bytes inside the texts of a bill and a daily report, sent from a page of the real
executable through its command bridge: the printer receives exactly what it receives for the same
record with a space in place of each control byte, so no text can act as a printer command (ESC p
opens the cash drawer, GS V cuts, ESC @ resets).

Usage: printer_control_bytes_test.py [unittest names...]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import RoadCase  # noqa: E402

CONTROLS = "".join(chr(c) for c in range(0x20)) + "\x7f"


def spaced(text):
    return "".join(" " if c in CONTROLS else c for c in text)


def bill(port, mark):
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


def report(mark):
    return {"shop_name": f"Cafe{mark}", "report_date": f"2026-12-16{mark}",
            "cashier_name": f"Anu{mark}", "total_sales": "1200.00", "total_cash": "700.00",
            "total_upi": "300.00", "total_pg": "200.00", "total_pending": "0.00"}


class PrinterControlBytesTest(RoadCase):
    def job_bytes(self):
        job = self.printer.next_job()
        self.assertEqual(job["unknown"], 0, job["transcript"])
        with open(job["bin"], "rb") as f:
            return f.read(), job["transcript"]

    def test_texts_of_a_bill_and_a_report_reach_the_printer_without_control_bytes(self):
        self.page.wait_for_path("/")
        port = self.printer.port
        for name, command, args in (
                ("bill", "print_restaurant_bill", lambda mark: {"billData": bill(port, mark)}),
                ("report", "print_daily_report",
                 lambda mark: {"reportData": report(mark), "ip": "127.0.0.1", "port": port})):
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


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])

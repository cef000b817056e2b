"""The order screen's system-wide keys while the print question ("Do you need to Print Bill?") is
open: the question has them. Escape answers it (nothing printed, the page's own Escape action does
not run), F11 does not submit again, and once the question has gone the keys work as before.

Usage: print_question_keys_test.py [unittest names...]"""

import os
import queue
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import wait_until  # noqa: E402
from road_test import DEMO, DEMO_NAME, RoadCase  # noqa: E402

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


class PrintQuestionKeysTest(RoadCase):
    def seen(self):
        return self.page.execute("return window.__seen")

    def question(self):
        found = wait_until(lambda: [w for w in self.display.windows_named("morvenline")
                                    if w not in self.main_windows], 30, 0.1)
        self.assertTrue(found, "no print question")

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

    def test_escape_and_f11_belong_to_the_print_question_and_come_back_after_it(self):
        self.choose_restaurant(DEMO_NAME)
        self.sign_in(DEMO, "cashier1")
        self.wait_for_order_entry()
        known = {o["id"] for o in self.service.orders(DEMO)}
        self.page.execute(WATCH)

        self.add("Idli", 2)
        self.keys.press("F10")  # the table drawer stays open behind the question
        self.assertTrue(wait_until(lambda: self.page.execute(TABLE_DRAWER_OPEN), 10, 0.1))
        self.keys.press("F11")
        self.question()
        acted_before = len(self.seen()["logs"])

        # F11 again while the question waits, then Escape: Cancel.
        self.keys.press("F11")
        self.keys.answer_dialog("morvenline", "Escape", self.main_windows)
        order = self.new_order(DEMO, known)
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
        self.keys.press("F11")
        self.keys.answer_dialog("morvenline", "Return", self.main_windows)
        second = self.new_order(DEMO, known | {order["id"]})
        self.assertEqual([(i["product_id"], i["quantity"]) for i in second["items"]], [(3, 1)])
        bill = self.printer.next_job()
        self.assertIn(f"Order #: {second['id']} ", bill["transcript"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""The short soak: two minutes of the mixed roads in the sanitizer build (see soak_driver.py), in a
fixed order of roads and a fixed seed for the page's load. No sanitizer or engine report, the
executable still up, every road and every native call as promised, and no open file left behind by
the roads (the count after the last road is no higher than after the first ones)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_driver import ROOT, Soak  # noqa: E402

APP = os.environ.get("MORVENLINE_SOAK_APP", os.path.join(ROOT, "build/asan/tests/e2e/morvenline-e2e"))
SECONDS = float(os.environ.get("MORVENLINE_SOAK_SECONDS", "120"))
# The idle road early: the engine lets go of its shared script context while nothing is called.
ROADS = ["order", "idle", "order_status", "report", "sign_in", "order", "report"]


class SoakTest(unittest.TestCase):
    def test_mixed_roads_under_the_sanitizers(self):
        soak = Soak(APP, seed=1, log=sys.stdout, workers=4, roads=ROADS)
        try:
            summary = soak.run(SECONDS, sample_every=20)
        finally:
            soak.stop()
        self.assertEqual(summary["faults"], [])
        self.assertTrue(summary["alive"])
        self.assertEqual(summary["problems"], [])
        for name in set(ROADS):
            self.assertGreaterEqual(summary["roads"].get(name, {}).get("done", 0), 1, name)
        load = summary["load"]
        self.assertGreater(load["calls"], 200, load)
        self.assertEqual(load["unexpected"], 0, load["errors"])
        for name in ("ping", "bill", "report", "image", "store set", "window create",
                     "webview window create", "window destroy", "event delivery"):
            self.assertGreater(load["byCommand"].get(name, {}).get("ok", 0), 0, name)
        # Open files: what the first roads opened may stay (caches, the web processes' sockets),
        # the rest of the run adds nothing lasting.
        self.assertLessEqual(summary["fds"]["end"], summary["fds"]["warm"] + 8, summary["fds"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""The roads of tests/e2e/roads.py in the real Linux executable, which WebKitWebDriver starts:
restaurant, sign-in, cart, function keys, Submit & Print, the order in the reference service and
the bill on the virtual printer.

Usage: road_test.py [unittest names...]"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_harness import (  # noqa: E402
    TEXT_BILL_RECORD, Display, Keyboard, ReferenceService, Session, VirtualPrinter)
from roads import DEMO, DEMO_NAME, HARBOUR, HARBOUR_NAME, MainRoad, RoadSteps  # noqa: E402,F401


class RoadCase(RoadSteps, unittest.TestCase):
    """A display, the virtual printer, the reference service and a WebDriver session of the
    executable, all stopped after the case."""

    START_URL = "morvenline://localhost/"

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
        self.addCleanup(lambda: self.page.close())
        self.main_windows = self.display.windows_named("Morvenline")

    def session_env(self):
        """More environment for the executable."""
        return None

    def program_window(self):
        return self.display.wait_for_window("Morvenline")

    def program_output(self):
        """The end of what the driver and the executable printed (the session's log)."""
        with open(os.path.join(self.home, "webdriver.log"), errors="replace") as f:
            return f.read()[-1500:]

    def restart_program(self):
        """The session ends (the driver closes the window, and the executable exits) and a new
        one starts the executable on the same home folder."""
        self.page.close()
        self.page = Session(self.display, self.home, self.session_env())

    def settings_file(self):
        return os.path.join(self.home, "data", "com.morvenline.pc", "morvenline_settings.json")

    def keep_text_bill(self, data):
        """The bill's bytes, beside the executable that printed it: the Windows roads print the
        same order and compare."""
        with open(TEXT_BILL_RECORD + ".part", "wb") as f:
            f.write(data)
        os.replace(TEXT_BILL_RECORD + ".part", TEXT_BILL_RECORD)


class RoadTest(RoadCase, MainRoad):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""The cashier's roads (tests/e2e/roads.py, the list the Linux end-to-end tests run) through the
Windows program under Wine: morvenline-chromium.exe is the program's start-up, native side and
WebView2 backend with a test engine that shows each web view in a window of Debian's Chromium.
The page driver speaks the DevTools protocol to that Chromium; the keys go through XTEST to the
program's own window; the program's dialogs are Wine windows answered by keys. Each case runs on a
display of its own with a Wine session of its own and fresh data folders of the program, and fails
on any "engine rule broken:" line the program printed.

    windows_roads.py MORVENLINE_CHROMIUM_EXE [unittest names...]   (scripts/windows-lane runs it)
"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from windows_harness import WindowsRoadCase, linux_text_bill  # noqa: E402
from roads import (  # noqa: E402
    ControlBytesRoad, CounterRoads, MainRoad, PrintQuestionRoad, StoreRoad)

WindowsRoadCase.EXE = os.path.abspath(sys.argv[1])


class RoadTest(WindowsRoadCase, MainRoad):
    def prepare(self):
        if self._testMethodName == "test_text_bill_from_sign_in_to_the_printer":
            # The Linux executable's bill of the same order, made before this case takes the
            # service's port.
            self.linux_text_bill = linux_text_bill()


class CounterTest(WindowsRoadCase, CounterRoads):
    pass


class PrintQuestionKeysTest(WindowsRoadCase, PrintQuestionRoad):
    pass


class PrinterControlBytesTest(WindowsRoadCase, ControlBytesRoad):
    pass


class StoreRestartTest(WindowsRoadCase, StoreRoad):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[2:])

"""Control bytes inside the texts of a bill and a daily report, sent from a page of the real Linux
executable through its command bridge (the road is tests/e2e/roads.py's ControlBytesRoad): the
printer receives exactly what it receives for the same record with a space in place of each
control byte, so no text can act as a printer command.

Usage: printer_control_bytes_test.py [unittest names...]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import RoadCase  # noqa: E402
from roads import ControlBytesRoad  # noqa: E402


class PrinterControlBytesTest(RoadCase, ControlBytesRoad):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:])

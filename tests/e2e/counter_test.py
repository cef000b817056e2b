"""The cashier's other roads (tests/e2e/roads.py) in the real Linux executable: the order-status
window opened with F6, the day's report printed, a bill reprinted.

Usage: counter_test.py [unittest names...]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import RoadCase  # noqa: E402
from roads import CounterRoads  # noqa: E402


class CounterTest(RoadCase, CounterRoads):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""The cashier's printer set-up kept in the store file across a restart of the real Linux
executable (the road is tests/e2e/roads.py's StoreRoad).

Usage: store_restart_test.py [unittest names...]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import RoadCase  # noqa: E402
from roads import StoreRoad  # noqa: E402


class StoreRestartTest(RoadCase, StoreRoad):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

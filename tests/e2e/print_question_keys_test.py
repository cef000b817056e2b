"""The order screen's system-wide keys while the print question ("Do you need to Print Bill?") is
open, in the real Linux executable (the road is tests/e2e/roads.py's PrintQuestionRoad): Escape
answers it (nothing printed, the page's own Escape action does not run), F11 does not submit
again, and once the question has gone the keys work as before.

Usage: print_question_keys_test.py [unittest names...]"""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from road_test import RoadCase  # noqa: E402
from roads import PrintQuestionRoad  # noqa: E402


class PrintQuestionKeysTest(RoadCase, PrintQuestionRoad):
    pass


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""One copy per session under Wine (webview2/single_instance.cpp), with the plain window of
single_instance_app.exe: a second start hands over to the first copy and ends with 0, and the first
copy's window, minimised, comes back and to the front.

    single_instance_cases.py SINGLE_INSTANCE_APP_EXE      (scripts/windows-lane runs it)
"""

import os
import sys
import unittest

from wine_desktop import WineDesktop, wait_until

EXE = os.path.abspath(sys.argv[1])
TITLE = "Single copy"

desktop = None


def setUpModule():
    global desktop
    desktop = WineDesktop()


def tearDownModule():
    desktop.stop()


class SecondCopy(unittest.TestCase):
    def start_first_copy(self):
        first = desktop.start(EXE)
        self.addCleanup(first.stop)
        window = desktop.wait_for_window(TITLE)
        self.assertIsNotNone(window, f"no window; output {first.stdout()!r}")
        self.assertTrue(wait_until(lambda: "first copy" in first.stdout(), 10), first.stdout())
        return first, window

    def close(self, program, window):
        desktop.display.close_window(window)
        self.assertEqual(program.wait(30), 0)

    def test_a_second_start_presents_the_minimised_first_copy_and_ends_with_0(self):
        first, window = self.start_first_copy()
        desktop.display.run("xdotool", "windowminimize", "--sync", window)
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_HIDDEN" in
                                   desktop.display.window_state(window), 10))

        second = desktop.start(EXE)
        self.assertEqual(second.wait(30), 0, second.stderr())
        self.assertEqual(second.stdout().strip(), "handed over")

        self.assertTrue(wait_until(lambda: "presented" in first.stdout(), 10), first.stdout())
        self.assertIn("presented: was minimised, now restored, in front", first.stdout())
        self.assertTrue(wait_until(lambda: window in desktop.windows_named(TITLE), 10))
        self.assertNotIn("_NET_WM_STATE_HIDDEN", desktop.display.window_state(window))
        self.assertTrue(wait_until(lambda: desktop.active_window() == window, 10))
        # The second copy showed no window of its own.
        self.assertEqual(desktop.windows_named(TITLE), [window])
        self.close(first, window)

    def test_once_the_first_copy_has_ended_the_next_start_is_a_first_copy(self):
        first, window = self.start_first_copy()
        self.close(first, window)
        again, window = self.start_first_copy()
        self.assertNotIn("handed over", again.stdout())
        self.close(again, window)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])

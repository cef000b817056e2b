"""The plugins in the real executable under a virtual display: system-wide shortcuts pressed with
XTEST while another window has the focus, confirmation dialogs answered at the keyboard, and the
settings store written back when the last window closes.

Usage: plugins_desktop_test.py <executable> [unittest names...]"""

import json
import os
import queue
import shutil
import sys
import tempfile
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_harness import App, Display, ReportServer, wait_until  # noqa: E402

EXECUTABLE = None


def reports_within(server, seconds):
    """Every report that arrives within `seconds`, as (name, data) in arrival order."""
    got = []
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return got
        try:
            got.append(server.reports.get(timeout=left))
        except queue.Empty:
            return got


def events_until(server, count, timeout=20):
    """The next `count` shortcut events (other reports fail the test)."""
    events = []
    deadline = time.monotonic() + timeout
    while len(events) < count and time.monotonic() < deadline:
        try:
            name, data = server.reports.get(timeout=max(0.1, deadline - time.monotonic()))
        except queue.Empty:
            break
        if name == "page-error":
            raise AssertionError(f"page error: {data}")
        if name == "event":
            events.append(data)
    return events


class PluginCase(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)

    def server(self):
        server = ReportServer()
        self.addCleanup(server.stop)
        return server

    def start(self, server, page, extra_env=None, **query):
        query = dict(report=server.port, **query)
        path = f"/plugins/{page}?" + urllib.parse.urlencode(query)
        app = App(EXECUTABLE, self.display, path, extra_env)
        self.addCleanup(app.stop)
        return app

    def key(self, *args):
        # Plain `xdotool key` goes through XTEST, as a real keyboard does (--window would use
        # send_event, which passive grabs never see).
        result = self.display.run("xdotool", *args)
        self.assertEqual(result.returncode, 0, result.stderr)


class ShortcutTest(PluginCase):
    def test_system_wide_press_release_conflict_and_release_of_the_grab(self):
        first_server, second_server = self.server(), self.server()
        self.start(first_server, "shortcut.html", name="first", keys="F6,Shift+F7", then="release")
        r = first_server.expect("first-registered")
        self.assertEqual(r["before"], {"ok": True, "value": False})
        self.assertEqual(r["register"], {"ok": True, "value": None})
        self.assertEqual(r["after"], {"ok": True, "value": True})
        self.assertEqual(r["twice"], {"ok": False, "error": "shortcut F6 is already registered"})
        self.assertEqual(r["invalid"], {
            "ok": False, "error": 'invalid shortcut "Hyper+F99": unknown modifier "Hyper"'})

        # Another client (a second instance) cannot take a key the first one holds.
        self.start(second_server, "shortcut.html", name="second", keys="F6", then="retry")
        r = second_server.expect("second-registered")
        self.assertEqual(r["register"], {
            "ok": False, "error": "shortcut F6 is already taken by another application"})

        # The second instance's window has the focus; the key still reaches the first page.
        other = self.display.wait_for_window("Morvenline")
        windows = self.display.windows_named("Morvenline")
        self.assertEqual(len(windows), 2, windows)
        focused = windows[-1]
        self.display.run("xdotool", "windowactivate", "--sync", focused)
        self.assertTrue(wait_until(
            lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip() in windows, 10))
        self.key("key", "F6")
        events = events_until(first_server, 2)
        self.assertEqual([(e["shortcut"], e["state"]) for e in events],
                         [("F6", "Pressed"), ("F6", "Released")])
        self.assertIsInstance(events[0]["id"], int)
        self.assertEqual(events[0]["id"], events[1]["id"])

        self.key("key", "shift+F7")
        events = events_until(first_server, 2)
        self.assertEqual([(e["shortcut"], e["state"]) for e in events],
                         [("Shift+F7", "Pressed"), ("Shift+F7", "Released")])

        # A key held down for a while gives one press and one release.
        self.key("keydown", "F6")
        time.sleep(1.5)
        self.key("keyup", "F6")
        events = events_until(first_server, 2)
        time.sleep(0.5)
        events += [d for n, d in reports_within(first_server, 0.5) if n == "event"]
        self.assertEqual([e["state"] for e in events], ["Pressed", "Released"])

        # unregister_all releases every key.
        first_server.go.set()
        r = first_server.expect("first-released")
        self.assertEqual(r["released"], {"ok": True, "value": None})
        self.assertEqual(r["still"], [{"ok": True, "value": False}] * 2)
        self.key("key", "F6")
        self.key("key", "shift+F7")
        late = [d for n, d in reports_within(first_server, 1.5) if n == "event"]
        self.assertEqual(late, [])
        second_server.go.set()
        self.assertEqual(second_server.expect("second-retry"), {"ok": True, "value": None})
        self.assertIsNotNone(other)


class DialogTest(PluginCase):
    def answer(self, title, key):
        window = self.display.wait_for_window(title)
        self.assertIsNotNone(window, f"no dialog {title!r}")
        self.display.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip() == window, 10)
        time.sleep(0.3)
        self.key("key", key)

    def test_confirm_answers_true_and_false_and_file_choosers_give_paths(self):
        server = self.server()
        folder = tempfile.mkdtemp(prefix="morvenline-dialog-")
        self.addCleanup(shutil.rmtree, folder, True)
        self.start(server, "dialog.html", dir=folder)
        self.answer("Confirm one", "Return")
        self.assertEqual(server.expect("first"), {"ok": True, "value": True})
        self.answer("Confirm two", "Escape")
        self.assertEqual(server.expect("second"), {"ok": True, "value": False})
        bad = server.expect("bad")
        self.assertFalse(bad["ok"])
        self.assertIn("invalid args `message` for command `confirm`", bad["error"])
        self.answer("Save test", "Return")
        self.assertEqual(server.expect("save"), {"ok": True, "value": f"{folder}/report.txt"})
        self.answer("Open test", "Escape")
        self.assertEqual(server.expect("open"), {"ok": True, "value": None})


class StoreTest(PluginCase):
    def test_store_reaches_its_file_when_the_last_window_closes(self):
        data_home = tempfile.mkdtemp(prefix="morvenline-store-")
        self.addCleanup(shutil.rmtree, data_home, True)
        folder = os.path.join(data_home, "com.morvenline.pc")
        os.makedirs(folder)
        with open(os.path.join(folder, "broken.json"), "w") as f:
            f.write("{not json")
        settings = os.path.join(folder, "morvenline_settings.json")

        server = self.server()
        app = self.start(server, "store.html", extra_env={"XDG_DATA_HOME": data_home})
        r = server.expect("store")
        self.assertTrue(r["opened"]["ok"], r["opened"])
        self.assertEqual(r["again"], r["opened"])
        self.assertEqual(r["before"], {"ok": True, "value": [None, False]})
        value = {"main_printer_ip": "127.0.0.1", "main_printer_port": 9100, "name": "கடை"}
        self.assertEqual(r["after"], {"ok": True, "value": [value, True]})
        self.assertFalse(r["corrupt"]["ok"])
        self.assertIn("not valid JSON", r["corrupt"]["error"])
        for refused in (r["outside"], r["absolute"]):
            self.assertFalse(refused["ok"])
            self.assertIn("inside the application data folder", refused["error"])
        time.sleep(0.5)
        self.assertFalse(os.path.exists(settings), "written before save or exit")

        window = self.display.wait_for_window("Morvenline")
        self.display.close_window(window)
        code, err = app.wait(30)
        self.assertEqual(code, 0, err)
        with open(settings, encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(json.loads(text), {"restaurant_settings": value})
        self.assertIn('\n  "restaurant_settings": {\n    "main_printer_ip"', text)
        with open(os.path.join(folder, "broken.json")) as f:
            self.assertEqual(f.read(), "{not json")
        self.assertTrue(os.path.exists(os.path.join(folder, ".cookies")))
        leftovers = [n for n in os.listdir(folder) if ".tmp-" in n]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    EXECUTABLE = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:])

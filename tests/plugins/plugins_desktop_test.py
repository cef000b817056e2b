"""The plugins in the real executable under a virtual display: system-wide shortcuts pressed with
XTEST while another window has the focus, confirmation dialogs answered at the keyboard, and the
settings store written back when the last window closes.

Usage: plugins_desktop_test.py <executable> [unittest names...]"""

import ctypes
import ctypes.util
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

        # Another client cannot take a key the first one holds: a copy of another session on the
        # same display (its own runtime folder; a second copy in the same session only hands over
        # to the first).
        runtime = tempfile.mkdtemp(prefix="morvenline-runtime-")
        self.addCleanup(shutil.rmtree, runtime, True)
        self.start(second_server, "shortcut.html", {"XDG_RUNTIME_DIR": runtime}, name="second",
                   keys="F6", then="retry")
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


def reports_until(server, name, timeout=20):
    """The report `name` and every shortcut event that came before it."""
    events = []
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(f"no report {name!r} within {timeout} s; events {events}")
        try:
            got, data = server.reports.get(timeout=left)
        except queue.Empty:
            continue
        if got == "page-error":
            raise AssertionError(f"page error: {data}")
        if got == "event":
            events.append(data)
        elif got == name:
            return data, events


class OtherClientGrab:
    """Another program on the display that takes a key system-wide (a passive grab of its own)."""

    def __init__(self, display_name, key):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XStringToKeysym.restype = ctypes.c_ulong
        x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong,
                                 ctypes.c_int, ctypes.c_int, ctypes.c_int]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.x11 = x11
        self.dpy = x11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        keycode = x11.XKeysymToKeycode(self.dpy, x11.XStringToKeysym(key.encode()))
        any_modifier = 1 << 15
        x11.XGrabKey(self.dpy, keycode, any_modifier, x11.XDefaultRootWindow(self.dpy), 0, 1, 1)
        x11.XSync(self.dpy, 0)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


class ShortcutDialogTest(PluginCase):
    """While a dialog of the program is open its keys are its own: the system-wide shortcuts
    deliver nothing, and they come back when it closes."""

    def dialog(self, title, main):
        """The dialog window titled exactly `title`, other than the windows `main`."""
        def look():
            return [w for w in self.display.windows_named(title) if w not in main and
                    self.display.run("xdotool", "getwindowname", w).stdout.strip() == title]
        found = wait_until(look, 30, 0.2)
        self.assertTrue(found, f"no dialog {title!r}")
        window = found[0]
        self.display.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip() == window, 10)
        time.sleep(0.3)
        return window

    def quiet(self, server, seconds=1.0):
        self.assertEqual([d for n, d in reports_within(server, seconds) if n == "event"], [])

    def test_dialogs_take_the_keys_and_give_them_back(self):
        server = self.server()
        self.start(server, "dialog_keys.html")
        self.assertEqual(server.expect("registered"), {"ok": True, "value": None})
        self.assertIsNotNone(self.display.wait_for_window("Morvenline"))
        main = self.display.windows_named("Morvenline")
        pairs = lambda events: [(e["shortcut"], e["state"]) for e in events]  # noqa: E731

        # F6 opens the question while it is still held: its release comes as the dialog opens,
        # and the real release later is not passed on.
        self.key("keydown", "F6")
        self.assertEqual(pairs(events_until(server, 2)), [("F6", "Pressed"), ("F6", "Released")])
        self.dialog("Keys question", main)
        self.key("keyup", "F6")
        self.key("key", "F6")
        self.quiet(server)

        # Escape answers the question (No) instead of reaching the page; F6, held down across the
        # dialog's closing, gives no release without a press.
        self.key("keydown", "F6")
        self.key("key", "Escape")
        answer, events = reports_until(server, "answered")
        self.assertEqual(answer, {"ok": True, "value": False})
        self.assertEqual(events, [])
        self.key("keyup", "F6")
        self.quiet(server)

        # The keys are back.
        self.key("key", "F6")
        self.assertEqual(pairs(events_until(server, 2)), [("F6", "Pressed"), ("F6", "Released")])
        self.key("key", "Escape")
        self.assertEqual(pairs(events_until(server, 2)),
                         [("Escape", "Pressed"), ("Escape", "Released")])

        # The engine's own dialogs carry the program's name and hold the keys as well: Escape
        # closes the alert, Escape says no to the confirm, Return takes the prompt's text.
        server.go.set()
        self.dialog("Morvenline", main)
        self.key("key", "F6")
        self.key("key", "Escape")
        _, events = reports_until(server, "alerted")
        self.assertEqual(events, [])
        self.dialog("Morvenline", main)
        self.key("key", "Escape")
        confirmed, events = reports_until(server, "confirmed")
        self.assertEqual((confirmed, events), (False, []))
        self.dialog("Morvenline", main)
        self.key("key", "Return")
        prompted, events = reports_until(server, "prompted")
        self.assertEqual((prompted, events), ("T3", []))
        self.quiet(server, 0.5)
        self.key("key", "F6")
        self.assertEqual(pairs(events_until(server, 2)), [("F6", "Pressed"), ("F6", "Released")])


    def test_a_key_another_program_took_meanwhile_is_reported_and_the_others_come_back(self):
        server = self.server()
        app = self.start(server, "dialog_keys.html")
        self.assertEqual(server.expect("registered"), {"ok": True, "value": None})
        self.assertIsNotNone(self.display.wait_for_window("Morvenline"))
        main = self.display.windows_named("Morvenline")
        self.key("key", "F6")
        self.dialog("Keys question", main)
        other = OtherClientGrab(self.display.name, "F6")
        self.addCleanup(other.close)
        self.key("key", "Escape")
        answer, _ = reports_until(server, "answered")
        self.assertEqual(answer, {"ok": True, "value": False})
        reports_within(server, 0.5)  # the first F6's events

        self.key("key", "Escape")
        self.assertEqual([(e["shortcut"], e["state"]) for e in events_until(server, 2)],
                         [("Escape", "Pressed"), ("Escape", "Released")])
        self.key("key", "F6")
        self.quiet(server)
        self.assertIsNone(app.process.poll(), "the application ended")
        app.stop()
        self.assertIn("shortcut F6 is already taken by another application", app.output[1])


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
        self.answer("Confirm risky", "Return")
        self.assertEqual(server.expect("risky"), {"ok": True, "value": False})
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

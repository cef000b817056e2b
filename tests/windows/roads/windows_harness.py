"""What the Windows roads start and talk to: the Windows program with its Chromium engine
(morvenline-chromium.exe) under Wine on a display of its own (Xvfb + openbox), the reference
service and the virtual printer of the Linux end-to-end tests, the page driver over the DevTools
protocol attached to the program's Chromium, and xdotool for the keys and the native dialogs.
Everything listens on 127.0.0.1; each case stops what it started."""

import glob
import os
import shutil
import signal
import subprocess
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
from devtools import Browser, PageSession, read_active_port  # noqa: E402
from e2e_harness import Keyboard, PageSteps, ReferenceService, VirtualPrinter  # noqa: E402
from roads import RoadSteps  # noqa: E402
from wine_desktop import WineDesktop  # noqa: E402

from desktop_harness import wait_until  # noqa: E402

# The program's folders under the user's profile of the Wine prefix, and its files there.
IDENTIFIER = "com.morvenline.pc"
ENGINE_RULE_BROKEN = "engine rule broken: "
START_URL = "http://morvenline.localhost/"
# The browser the engine starts: Debian's Chromium without its local network access prompt.
CHROMIUM_FOR_ROADS = os.path.join(HERE, "chromium-for-roads")


class DevToolsPage(PageSteps, PageSession):
    """The roads' page steps over the DevTools protocol."""


def chromium_of_profile(profile):
    """The pids of the Chromium processes of this profile folder, however its path is written on
    their command line (the engine passes it through the prefix's dosdevices links)."""
    wanted = os.path.realpath(profile)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                words = f.read().decode(errors="replace").split("\0")
        except OSError:
            continue
        for word in words:
            if word.startswith("--user-data-dir=") and \
                    os.path.realpath(word.split("=", 1)[1]) == wanted:
                found.append(int(entry))
                break
    return found


def kill_chromium_of(profile, timeout=10):
    """Ends every Chromium process of this profile folder (the browser and its children)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = chromium_of_profile(profile)
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        if not pids or wait_until(lambda: not chromium_of_profile(profile), timeout, 0.1):
            return


def user_folder(prefix):
    """The Wine prefix's folder of the user (drive_c/users/<name>)."""
    users = [p for p in glob.glob(os.path.join(prefix, "drive_c", "users", "*"))
             if os.path.basename(p) != "Public" and os.path.isdir(os.path.join(p, "AppData"))]
    if len(users) != 1:
        raise RuntimeError(f"expected one user in the Wine prefix {prefix}: {users}")
    return users[0]


class WindowsProgram:
    """morvenline-chromium.exe started under Wine on the desktop, with the page driver attached
    to its Chromium (the main window's page)."""

    def __init__(self, desktop, exe):
        self.desktop = desktop
        self.exe = exe
        user = user_folder(desktop.prefix)
        # %APPDATA% and %LOCALAPPDATA% of the program.
        self.roaming = os.path.join(user, "AppData", "Roaming", IDENTIFIER)
        self.local = os.path.join(user, "AppData", "Local", IDENTIFIER)
        self.profile = os.path.join(self.local, "EBWebView")
        self.process = None
        self.browser = None
        self.page = None

    def clear_data(self):
        for folder in (self.roaming, self.local):
            shutil.rmtree(folder, ignore_errors=True)

    def start(self, timeout=90):
        # A DevToolsActivePort of an earlier run names a port nobody listens on.
        try:
            os.remove(os.path.join(self.profile, "DevToolsActivePort"))
        except FileNotFoundError:
            pass
        self.desktop.env["MORVENLINE_CHROMIUM"] = CHROMIUM_FOR_ROADS
        self.process = self.desktop.start(self.exe, cwd=os.path.dirname(self.exe))
        try:
            self.browser = Browser(*read_active_port(self.profile, timeout))
            first = wait_until(lambda: [p for p in self.browser.pages()
                                        if p["url"].startswith(START_URL)], timeout, 0.2)
            if not first:
                raise AssertionError(f"the program showed no page of {START_URL}: "
                                     f"{self.browser.pages()}")
            main = first[0]["targetId"]
            # The browser's own first tab (the engine starts it on about:blank) is no web view.
            others = [p["targetId"] for p in self.browser.pages() if p["targetId"] != main]
            self.page = DevToolsPage(self.browser, main, others)
            self.page.wait_for("body", timeout)
        except BaseException as error:
            raise AssertionError(f"the program did not start its page: {error}; exit "
                                 f"{self.process.poll()}, standard error: "
                                 f"{self.process.stderr()[-3000:]}") from None
        return self.page

    def main_window(self, timeout=30):
        """The program's own window titled "Morvenline" (the Chromium windows that draw its web
        views are another program's: their class is Chromium's)."""
        def look():
            for window in self.desktop.windows_named("Morvenline"):
                if self.is_program_window(window) and self.desktop.display.run(
                        "xdotool", "getwindowname", window).stdout.strip() == "Morvenline":
                    return window
            return None
        return wait_until(look, timeout, 0.2)

    def is_program_window(self, window):
        """A window of the program's (its windows and its dialogs: Wine names their class after
        the executable)."""
        wm_class = self.desktop.display.run("xprop", "-id", window, "WM_CLASS").stdout.lower()
        return f'"{os.path.basename(self.exe).lower()}"' in wm_class

    def rules_broken(self):
        return [line for line in self.process.stderr().splitlines()
                if line.startswith(ENGINE_RULE_BROKEN)]

    def stop(self, gracefully=True):
        """Ends the program as a person does (its window closed), or by force when it does not
        go; then whatever of its Chromium is left."""
        if self.page:
            self.page.close()
            self.page = None
        if self.process and self.process.poll() is None and gracefully:
            window = self.main_window(5)
            if window:
                self.desktop.display.close_window(window)
            self.process.wait(20)
            # The engine closes its browser as the program ends.
            wait_until(lambda: not chromium_of_profile(self.profile), 10, 0.2)
        if self.browser:
            self.browser.close()
            self.browser = None
        if self.process:
            self.process.stop()
        kill_chromium_of(self.profile)


class ProgramKeyboard(Keyboard):
    """The keys reach the program through Wine's hot keys, which Wine delivers only while one of
    its own windows has the X focus; but the page is drawn by Chromium's window, and the program
    hands the focus on to its web view whenever its window gets it (the engine then activates the
    Chromium window). So each key goes with the X focus set on the program's window in the same
    xdotool run, just before the key: the X server handles the two in order, and the key reaches
    Wine whatever the engine does with the focus next. A dialog of the program that has the focus
    (it has no web view) takes the keys as they come."""

    def __init__(self, display, program):
        super().__init__(display)
        self.program = program

    def press(self, *keys):
        for key in keys:
            focused = self.display.run("xdotool", "getwindowfocus").stdout.strip()
            main = self.program.main_window()
            if not main:
                raise AssertionError("the program has no window to take the keys")
            if focused.isdigit() and focused != main and self.program.is_program_window(focused):
                command = ["xdotool", "key", key]
            else:
                command = ["xdotool", "windowfocus", main, "key", key]
            result = self.display.run(*command)
            if result.returncode != 0:
                raise AssertionError(f"{' '.join(command)}: {result.stderr}")


class WindowsRoadCase(RoadSteps, unittest.TestCase):
    """A display with its Wine session, the virtual printer, the reference service and the
    Windows program with fresh data folders, all stopped after the case; the case fails on any
    engine rule the program broke."""

    START_URL = START_URL
    EXE = None  # the driver sets it

    def setUp(self):
        self.prepare()
        self.desktop = WineDesktop()
        self.addCleanup(self.desktop.stop)
        self.display = self.desktop.display
        self.printer = VirtualPrinter()
        self.addCleanup(self.printer.stop)
        self.service = ReferenceService(self.printer.port)
        self.addCleanup(self.service.stop)
        self.program = WindowsProgram(self.desktop, self.EXE)
        self.program.clear_data()
        self.addCleanup(self.program.clear_data)
        self.addCleanup(self.program.stop, False)
        self.page = self.program.start()
        self.keys = ProgramKeyboard(self.display, self.program)

    def prepare(self):
        """What a case needs before anything starts."""

    def tearDown(self):
        # The display as the case left it, for a person to look at.
        self.desktop.picture(f"{self.id().split('.', 1)[-1]}.png")
        self.program.stop()
        broken = self.program.rules_broken()
        self.assertEqual(broken, [], "the program broke the engine's rules")

    def program_window(self):
        return self.program.main_window()

    def restart_program(self):
        self.program.stop()
        self.page = self.program.start()

    def settings_file(self):
        return os.path.join(self.program.roaming, "morvenline_settings.json")

    def keep_text_bill(self, data):
        """The Windows program's bill of the order is the Linux executable's, byte for byte."""
        self.assertEqual(data, self.linux_text_bill,
                         "the Windows program's bill differs from the Linux executable's")


def linux_text_bill(timeout=300):
    """The text bill of the main road as the Linux executable prints it: its last record, or a
    fresh one from running the Linux case itself when there is none, or it is older than the
    executable or the roads."""
    from e2e_harness import APP, TEXT_BILL_RECORD
    sources = [APP, os.path.join(ROOT, "tests", "e2e", "roads.py")]

    def fresh():
        return os.path.exists(TEXT_BILL_RECORD) and all(
            os.path.getmtime(TEXT_BILL_RECORD) >= os.path.getmtime(s) for s in sources)
    if not fresh():
        result = subprocess.run(
            [sys.executable, os.path.join(ROOT, "tests", "e2e", "road_test.py"),
             "RoadTest.test_text_bill_from_sign_in_to_the_printer"],
            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout)
        if result.returncode != 0 or not fresh():
            raise AssertionError("the Linux executable's run of the same road failed: "
                                 f"{result.stderr[-3000:]}")
    with open(TEXT_BILL_RECORD, "rb") as f:
        return f.read()

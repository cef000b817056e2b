"""Windows programs under Wine on a display of their own (Xvfb + openbox, tests/desktop's Display),
for the desktop cases of the Windows lane. The Wine prefix and settings come from the lane's
environment (WINEPREFIX, WINEDEBUG); pictures of the display go to MORVENLINE_WINDOWS_LOGS."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_harness import Display, wait_until  # noqa: E402

# The browser that Wine's "default browser" starts for a web address (its first choice): it only
# writes the address down, one a line.
FAKE_BROWSER = """#!/bin/sh
printf '%s\\n' "$*" >> "{log}"
"""


class Program:
    """A Windows program started under Wine; its standard output and error go to files."""

    def __init__(self, args, env, cwd, folder):
        self.out_path = os.path.join(folder, "stdout.txt")
        self.err_path = os.path.join(folder, "stderr.txt")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(["wine", *args], env=env, cwd=cwd,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=err)

    def poll(self):
        return self.process.poll()

    def wait(self, timeout=30):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stdout(self):
        return self._read(self.out_path)

    def stderr(self):
        return self._read(self.err_path)

    @staticmethod
    def _read(path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", errors="replace").replace("\r\n", "\n")

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class WineDesktop:
    """Xvfb + openbox and the Wine session of this prefix that shows its windows there. A Wine
    session started before (without a display) is ended first: the session's first program decides
    which display its windows go to."""

    def __init__(self):
        self.prefix = os.environ["WINEPREFIX"]
        self.logs = os.environ.get("MORVENLINE_WINDOWS_LOGS") or tempfile.gettempdir()
        self.folder = tempfile.mkdtemp(prefix="wine-desktop-")
        self.end_wine_session()
        self.display = Display()
        browser_folder = os.path.join(self.folder, "browser")
        os.mkdir(browser_folder)
        self.browser_log = os.path.join(self.folder, "opened-addresses.txt")
        browser = os.path.join(browser_folder, "xdg-open")
        with open(browser, "w") as f:
            f.write(FAKE_BROWSER.format(log=self.browser_log))
        os.chmod(browser, 0o755)
        self.env = dict(self.display.env)
        self.env["PATH"] = browser_folder + os.pathsep + self.env.get("PATH", "")
        # An installer's shortcuts make no menu entries of this machine's own desktop.
        overrides = self.env.get("WINEDLLOVERRIDES", "")
        self.env["WINEDLLOVERRIDES"] = ",".join(filter(None, [overrides, "winemenubuilder.exe=d"]))
        self.started = 0

    def end_wine_session(self):
        subprocess.run(["wineserver", "-k"], stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], stderr=subprocess.DEVNULL)

    def start(self, *args, cwd=None):
        self.started += 1
        folder = os.path.join(self.folder, f"program-{self.started}")
        os.mkdir(folder)
        return Program(list(args), self.env, cwd or self.folder, folder)

    def run(self, *args, timeout=120):
        """A Windows program to its end: (exit code, standard output and error)."""
        result = subprocess.run(["wine", *args], env=self.env, cwd=self.folder,
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
        output = (result.stdout + result.stderr).decode("utf-8", errors="replace")
        return result.returncode, output

    def visible_windows(self):
        """(id, title) of every window shown on the display."""
        ids = self.display.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()
        return [(i, self.display.run("xdotool", "getwindowname", i).stdout.strip()) for i in ids]

    def windows_named(self, title):
        return self.display.windows_named(title)

    def wait_for_window(self, title, timeout=30):
        return self.display.wait_for_window(title, timeout)

    def wait_until_gone(self, window, timeout=15):
        return wait_until(lambda: window not in [i for i, _ in self.visible_windows()], timeout,
                          0.2)

    def active_window(self):
        return self.display.run("xdotool", "getactivewindow").stdout.strip()

    def press(self, window, *keys):
        """Keys typed into `window`, as a person at the keyboard would, one after the other."""
        self.display.run("xdotool", "windowactivate", "--sync", window)
        for key in keys:
            self.display.run("xdotool", "key", "--clearmodifiers", key)
            time.sleep(0.3)

    def picture(self, name):
        """A picture of the whole display, for a person to look at: its path."""
        path = os.path.join(self.logs, name)
        self.display.run("import", "-window", "root", path)
        return path

    def opened_addresses(self):
        if not os.path.exists(self.browser_log):
            return []
        with open(self.browser_log) as f:
            return [line.strip() for line in f if line.strip()]

    def stop(self):
        self.end_wine_session()
        self.display.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def windows_path(prefix, path):
    """The Unix path of a C: path inside the prefix."""
    assert path[:3].upper() == "C:\\", path
    return os.path.join(prefix, "drive_c", *path[3:].split("\\"))

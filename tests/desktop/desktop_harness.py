"""Runs the real executable on a display of its own (Xvfb + openbox) and listens on loopback for
what its test pages report."""

import http.server
import json
import os
import queue
import random
import shutil
import signal
import socket
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request


def wait_until(predicate, timeout, interval=0.1):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    return predicate()


def children_of(pid):
    """The pids of the processes whose parent is `pid` (started by any of its threads)."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == pid:
                        found.append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    return found


class Display:
    """An Xvfb server on a free display number, with a window manager."""

    def __init__(self, width=1280, height=1024, window_manager=True):
        # Each test's network namespace has its own X sockets, so servers started side by side
        # there all take display 0, and share its compiled keymap file: one whose keymap was
        # written over as it read it ("XKB: Failed to compile keymap") is started again.
        for attempt in range(5):
            number, error = self.start_xvfb(width, height)
            if number:
                break
            time.sleep(random.uniform(0.1, 0.5))
        else:
            raise RuntimeError(f"Xvfb did not start: {error[-500:]}")
        self.name = f":{number}"
        self.env = dict(os.environ, DISPLAY=self.name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.wm = None
        if window_manager:
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not wait_until(lambda: "window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK"), 15):
                raise RuntimeError("the window manager did not start")

    def start_xvfb(self, width, height):
        """The display number of a new Xvfb (in self.xvfb), or None and what it said."""
        read_fd, write_fd = os.pipe()
        with tempfile.TemporaryFile() as err:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=err)
            os.close(write_fd)
            with os.fdopen(read_fd) as pipe:
                number = pipe.readline().strip()
            if number:
                return number, ""
            self.xvfb.wait()
            err.seek(0)
            return None, err.read().decode(errors="replace")

    def run(self, *args, timeout=20):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout)

    def xprop_root(self, prop):
        return self.run("xprop", "-root", prop).stdout

    def windows_named(self, name):
        """The shown windows named exactly `name`. xdotool matches names without regard to case,
        and in the order of the stack: a dialog "morvenline" above the window "Morvenline" would
        otherwise be taken for it."""
        result = self.run("xdotool", "search", "--onlyvisible", "--name", f"^{name}$")
        return [w for w in result.stdout.split()
                if self.run("xdotool", "getwindowname", w).stdout.rstrip("\n") == name]

    def wait_for_window(self, name, timeout=30):
        found = wait_until(lambda: self.windows_named(name), timeout, 0.2)
        return found[0] if found else None

    def window_state(self, window):
        return self.run("xprop", "-id", window, "_NET_WM_STATE").stdout

    def window_geometry(self, window):
        out = self.run("xdotool", "getwindowgeometry", window).stdout
        size = [l for l in out.splitlines() if "Geometry" in l][0].split()[-1]
        width, height = size.split("x")
        return int(width), int(height)

    def window_position(self, window):
        out = self.run("xdotool", "getwindowgeometry", window).stdout
        place = [l for l in out.splitlines() if "Position" in l][0].split()[1]
        x, y = place.split(",")
        return int(x), int(y)

    def close_window(self, window, attempts=3):
        """What the user's close box or Alt+F4 does: the window manager asks the window to close.
        A window that has only just mapped may not be the window manager's yet, and then the key
        goes nowhere; as a person would, the key is pressed again while the window stays. (A window
        that goes but whose process does not end is the caller's to see.)"""
        for _ in range(attempts):
            self.run("xdotool", "windowactivate", "--sync", window)
            self.run("xdotool", "key", "--clearmodifiers", "alt+F4")
            if wait_until(lambda: window not in self.run("xdotool", "search", "--onlyvisible",
                                                         "--name", ".").stdout.split(), 10, 0.2):
                return

    def stop(self):
        for process in (self.wm, self.xvfb):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


# What a page of another origin can do to reach the native side: post a message text the way the
# bridge's page script does (an event "morvenline:call" on its own document, answered by an event
# "morvenline:reply"). relayCall(text) settles into { ok, value } or { ok: false, error }.
RELAY_CALL_JS = """
let relayNext = 1;
function relayCall(text) {
  return new Promise((resolve) => {
    const id = 1000000 + relayNext++;
    const timer = setTimeout(() => resolve({ ok: false, error: "no answer" }), 15000);
    document.addEventListener("morvenline:reply", function answered(event) {
      const reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      document.removeEventListener("morvenline:reply", answered, true);
      clearTimeout(timer);
      if (typeof reply.error === "string") resolve({ ok: false, error: reply.error });
      else resolve({ ok: true, value: reply.text });
    }, true);
    document.dispatchEvent(new CustomEvent("morvenline:call", { detail: id + " " + text }));
  });
}
"""


class ReportServer:
    """A loopback HTTP listener: pages POST /report/<name> with JSON; GET /go answers what the test
    allows; GET /foreign serves a page of an origin other than the application's; GET /page/<name>
    serves pages[name] (HTML a test sets)."""

    FOREIGN_PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>Foreign page</title>
<script>
""" + RELAY_CALL_JS + """
(async () => {
  const result = { bridge: typeof window.__MORVENLINE__ };
  const handlers = window.webkit && window.webkit.messageHandlers;
  result.handler = !!(handlers && handlers.morvenline);
  const message = JSON.stringify({ t: "guess", c: "ping_printer", a: { ip: "127.0.0.1", port: 9 } });
  result.direct = await relayCall(message);
  result.plain = await relayCall("{}");
  await fetch("/report/foreign", { method: "POST", body: JSON.stringify(result) });
})();
</script></head><body>foreign</body></html>"""

    def __init__(self):
        self.reports = queue.Queue()
        self.go = threading.Event()
        self.pages = {}
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _send(self, status, body, content_type="text/plain"):
                data = body.encode()
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length).decode()
                name = self.path.rsplit("/", 1)[-1]
                try:
                    server.reports.put((name, json.loads(body)))
                except ValueError:
                    server.reports.put((name, body))
                self._send(200, "ok")

            def do_GET(self):
                if self.path.startswith("/go"):
                    self._send(200, "go" if server.go.is_set() else "wait")
                elif self.path.startswith("/foreign"):
                    self._send(200, ReportServer.FOREIGN_PAGE, "text/html")
                elif self.path.startswith("/page/"):
                    name = self.path[len("/page/"):].split("?", 1)[0]
                    if name in server.pages:
                        self._send(200, server.pages[name], "text/html")
                    else:
                        self._send(404, "not found")
                else:
                    self._send(404, "not found")

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def expect(self, name, timeout=40):
        """The next report of that name (a page error fails at once)."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"no report {name!r} within {timeout} s")
            try:
                got, data = self.reports.get(timeout=left)
            except queue.Empty:
                continue
            if got == "page-error":
                raise AssertionError(f"page error: {data}")
            if got == name:
                return data

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class App:
    """The executable, started with a fresh home so that nothing of the user's is touched."""

    def __init__(self, executable, display, start_path=None, extra_env=None, home=None,
                 capture=True):
        """capture: keep what the process writes (`output`, `wait`); otherwise it is dropped."""
        self.own_home = home is None
        self.home = home or tempfile.mkdtemp(prefix="morvenline-desktop-")
        env = dict(display.env)
        env.update(HOME=self.home, XDG_DATA_HOME=f"{self.home}/data",
                   XDG_CACHE_HOME=f"{self.home}/cache", XDG_CONFIG_HOME=f"{self.home}/config",
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        if start_path:
            env["MORVENLINE_TEST_START_PATH"] = start_path
        for key, value in (extra_env or {}).items():
            if value is None:
                env.pop(key, None)
            else:
                env[key] = value
        out = subprocess.PIPE if capture else subprocess.DEVNULL
        self.process = subprocess.Popen([executable], env=env, stdout=out, stderr=out, text=True,
                                        start_new_session=True)

    def wait(self, timeout=30):
        """Exit code and standard error once the process has ended."""
        _, err = self.process.communicate(timeout=timeout)
        return self.process.returncode, err

    def stop(self):
        """Ends the process (if it still runs); keeps what it wrote in `output`."""
        if self.process.poll() is None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.output = self.process.communicate()
        else:
            # The engine's helper processes end with the application; make sure of it.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.own_home:
            shutil.rmtree(self.home, ignore_errors=True)


class PrinterListener:
    """A TCP listener on loopback that counts the connections it accepts."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.accepted = threading.Event()
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        try:
            while True:
                conn, _ = self.sock.accept()
                self.accepted.set()
                conn.close()
        except OSError:
            pass

    def stop(self):
        self.sock.close()


class FullBacklogListener:
    """A listener whose accept queue is full: new connection attempts hang (their SYNs are dropped)."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(0)
        self.port = self.sock.getsockname()[1]
        self.fillers = []
        for _ in range(4):
            filler = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            filler.setblocking(False)
            try:
                filler.connect(("127.0.0.1", self.port))
            except BlockingIOError:
                pass
            self.fillers.append(filler)

    def stop(self):
        for filler in self.fillers:
            filler.close()
        self.sock.close()


class WebDriver:
    """WebKitWebDriver on a free loopback port, starting the executable for each session."""

    def __init__(self, executable, display):
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        self.port = probe.getsockname()[1]
        probe.close()
        self.home = tempfile.mkdtemp(prefix="morvenline-webdriver-")
        env = dict(display.env, HOME=self.home, XDG_DATA_HOME=f"{self.home}/data",
                   XDG_CACHE_HOME=f"{self.home}/cache", XDG_CONFIG_HOME=f"{self.home}/config",
                   GDK_BACKEND="x11", NO_AT_BRIDGE="1", MORVENLINE_AUTOMATION="1")
        self.executable = executable
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        if not wait_until(self._listening, 20):
            raise RuntimeError("WebKitWebDriver did not start")

    def _listening(self):
        try:
            with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                return True
        except OSError:
            return False

    def request(self, method, path, body=None, timeout=90):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data,
                                     method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as answer:
                return json.loads(answer.read())["value"]
        except urllib.error.HTTPError as error:
            return json.loads(error.read())["value"]

    def new_session(self):
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.executable, "args": []}}}}
        return self.request("POST", "/session", caps)

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.process.wait()
        shutil.rmtree(self.home, ignore_errors=True)

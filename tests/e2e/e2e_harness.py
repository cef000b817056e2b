"""What the end-to-end tests start and talk to: the reference service, the virtual printer,
WebKitWebDriver with the executable on a display of its own, and xdotool for the keyboard and the
native dialogs. Everything listens on 127.0.0.1 and is stopped by the test that started it."""

import base64
import json
import os
import queue
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from desktop_harness import Display, wait_until  # noqa: E402,F401

APP = os.environ.get("MORVENLINE_E2E_APP", os.path.join(ROOT, "build/native/tests/e2e/morvenline-e2e"))
PRINTER = os.environ.get("MORVENLINE_E2E_PRINTER",
                         os.path.join(ROOT, "build/native/tools/virtual-printer/virtual-printer"))
SERVICE_PORT = int(os.environ.get("MORVENLINE_E2E_SERVICE_PORT", "18787"))
NODE = os.environ.get("MORVENLINE_E2E_NODE", "node")
WEBDRIVER = os.environ.get("MORVENLINE_E2E_WEBDRIVER", "WebKitWebDriver")
# The text bill of the main road as the Linux executable last printed it (the Windows roads
# compare theirs with it).
TEXT_BILL_RECORD = os.environ.get("MORVENLINE_E2E_TEXT_BILL",
                                  os.path.join(os.path.dirname(APP), "text-bill.bin"))
USERS = os.path.join(ROOT, "tools", "reference-service", "users.json")

# The executable's name and version, which a session must ask for.
BROWSER_NAME = "Morvenline"
BROWSER_VERSION = os.environ.get("MORVENLINE_E2E_VERSION", "1.0.1")


def read_first_line(process, timeout, what):
    lines = queue.Queue()
    threading.Thread(target=lambda: lines.put(process.stdout.readline()), daemon=True).start()
    try:
        line = lines.get(timeout=timeout)
    except queue.Empty:
        raise RuntimeError(f"{what} printed nothing within {timeout} s")
    if not line:
        raise RuntimeError(f"{what} ended before it listened: {process.stderr.read()}")
    return line


def stop_process(process, timeout=10):
    if process is None or process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def http_json(method, url, body=None, headers=None, timeout=30):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method)
    request.add_header("Content-Type", "application/json")
    for key, value in (headers or {}).items():
        request.add_header(key, value)
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            text = response.read().decode()
            return response.status, json.loads(text) if text else None
    except urllib.error.HTTPError as error:
        text = error.read().decode()
        return error.code, json.loads(text) if text else None


class VirtualPrinter:
    """The virtual printer on a free loopback port; each finished job arrives as its number, its
    byte count and its transcript."""

    JOB = re.compile(r"^job (\d+): (\d+) bytes, (\d+) unknown: (\S+) (\S+) (\S+)")

    def __init__(self):
        self.out = tempfile.mkdtemp(prefix="morvenline-e2e-printer-")
        self.process = subprocess.Popen([PRINTER, "--port", "0", "--out", self.out],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = read_first_line(self.process, 20, "the virtual printer")
        found = re.match(r"listening on 127\.0\.0\.1:(\d+)", first)
        if not found:
            raise RuntimeError(f"unexpected first line of the virtual printer: {first!r}")
        self.port = int(found.group(1))
        self.jobs = queue.Queue()
        threading.Thread(target=self._read_jobs, daemon=True).start()

    def _read_jobs(self):
        for line in self.process.stdout:
            found = self.JOB.match(line)
            if found:
                number, size, unknown, binary, text, picture = found.groups()
                self.jobs.put({"number": int(number), "bytes": int(size),
                               "unknown": int(unknown), "bin": binary, "txt": text, "png": picture,
                               "when": time.monotonic()})

    def next_job(self, timeout=30, skip_empty=True):
        """The next finished job; reachability checks (jobs of no bytes) are passed over."""
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"the virtual printer finished no job within {timeout} s")
            try:
                job = self.jobs.get(timeout=left)
            except queue.Empty:
                continue
            if skip_empty and job["bytes"] == 0:
                continue
            with open(job["txt"], encoding="utf-8") as f:
                job["transcript"] = f.read()
            keep = os.environ.get("MORVENLINE_E2E_KEEP")
            if keep:  # to look at the paper after the run
                os.makedirs(keep, exist_ok=True)
                for kind in ("txt", "png"):
                    shutil.copy(job[kind], os.path.join(keep, f"{os.getpid()}-{job['number']}.{kind}"))
            return job

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.out, ignore_errors=True)


class ReferenceService:
    """The reference service on the port the end-to-end executable was built against."""

    def __init__(self, printer_port):
        probe = socket.socket()
        # As the service binds it: connections of an earlier run still in TIME_WAIT are no clash.
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", SERVICE_PORT))
        except OSError as error:
            raise RuntimeError(
                f"port {SERVICE_PORT}, which the end-to-end executable calls, is taken: {error}")
        finally:
            probe.close()
        self.process = subprocess.Popen(
            [NODE, os.path.join(ROOT, "tools", "reference-service", "server.js"),
             "--port", str(SERVICE_PORT), "--printer-port", str(printer_port)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = read_first_line(self.process, 30, "the reference service")
        self.base = first.split("listening on ", 1)[-1].strip()
        if self.base != f"http://127.0.0.1:{SERVICE_PORT}/":
            raise RuntimeError(f"unexpected first line of the reference service: {first!r}")
        with open(USERS, encoding="utf-8") as f:
            self.passwords = {name: entry["password"] for name, entry in json.load(f).items()}

    def orders(self, restaurant):
        status, body = http_json("GET", f"{self.base}__control/orders?restaurant={restaurant}")
        assert status == 200, body
        return body["orders"]

    def insert_orders(self, restaurant, orders):
        status, body = http_json("POST", f"{self.base}__control/orders",
                                 {"restaurant": restaurant, "orders": orders})
        assert status == 200, body
        return body["ids"]

    def login(self, restaurant, user):
        status, body = http_json("POST", f"{self.base}{restaurant}/login",
                                 {"username": user, "password": self.passwords[user]})
        assert status == 200 and body["status"], body
        return body["token"]

    def call(self, method, restaurant, path, token, body=None):
        return http_json(method, f"{self.base}{restaurant}/{path}", body,
                         {"Authorization": f"Bearer {token}"})

    def stop(self):
        stop_process(self.process)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


class WebDriverError(AssertionError):
    pass


class PageSteps:
    """The steps the roads take on a page, whatever drives it (WebDriver on Linux, the DevTools
    protocol on Windows). A driver gives: execute(script, *args) and execute_async(script, *args)
    (WebDriver's script bodies: `arguments`, `return`, and the callback last for the asynchronous
    one; elements travel as {ELEMENT: id}), url(), find_elements(css), click_once(element) (raises
    an error naming "element click intercepted" while something covers the element),
    pointer_to_corner(), type(element, text), windows(), switch_to(handle), screenshot() (PNG
    bytes). Their errors are AssertionErrors; one naming "stale element reference" means the
    element has left the page."""

    def invoke(self, cmd, args=None):
        """A bridge call from the page, as the page makes it: {ok, value} or {ok: false, error}."""
        return self.execute_async(
            "const [cmd, args, done] = arguments;"
            "window.__MORVENLINE__.invoke(cmd, args).then("
            "  (value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));",
            cmd, args or {})

    def find_all(self, css):
        """The elements matching `css`. A list that re-renders while it is read (a windowed list
        scrolling, a page refreshing its rows) can hand the driver a node that has just gone; the
        search is then made again."""
        for attempt in range(10):
            try:
                return self.find_elements(css)
            except AssertionError as error:
                if "stale element reference" not in str(error) or attempt == 9:
                    raise
                time.sleep(0.1)

    def wait_for(self, css, timeout=30, text=None):
        """The first element matching `css` (whose text contains `text`, when given)."""
        def look():
            for element in self.find_all(css):
                try:
                    if text is None or text in self.text(element):
                        return element
                except AssertionError as error:
                    # Gone between the search and the reading: the next look finds its successor.
                    if "stale element reference" not in str(error):
                        raise
            return None
        element = wait_until(look, timeout, 0.2)
        if not element:
            raise AssertionError(f"no element {css!r}" + (f" with {text!r}" if text else "") +
                                 f" within {timeout} s at {self.url()}")
        return element

    def wait_for_path(self, path, timeout=30):
        ok = wait_until(lambda: self.execute("return location.pathname") == path, timeout, 0.2)
        if not ok:
            raise AssertionError(f"the page did not reach {path}: {self.url()}")

    def path(self):
        return self.execute("return location.pathname")

    def text(self, element):
        """The element's text content, blanks collapsed (what is drawn in a web font is not always
        in WebDriver's rendered text)."""
        return self.execute("return arguments[0].textContent.replace(/\\s+/g, ' ').trim();",
                            {ELEMENT: element})

    def button_in(self, element, text):
        """The button inside `element` whose text is `text`."""
        found = self.execute(
            "return [...arguments[0].querySelectorAll('button')]"
            "  .find((b) => b.textContent.trim() === arguments[1]) ?? null;", {ELEMENT: element}, text)
        if not found:
            raise AssertionError(f"no button {text!r} there")
        return found[ELEMENT]

    def click(self, element, patience=10.0):
        """Clicks as a person does: a layer that covers the element for a moment (a loading veil,
        a closing overlay) is waited out; one that stays is named in the error."""
        deadline = time.monotonic() + patience
        while True:
            try:
                self.click_once(element)
                return
            except AssertionError as error:
                if "element click intercepted" not in str(error):
                    raise
                if time.monotonic() < deadline:
                    # The pointer is moved off first: a toast under it stays while it is hovered.
                    self.pointer_to_corner()
                    time.sleep(0.25)
                    continue
                cover = self.execute(
                    "const r = arguments[0].getBoundingClientRect();"
                    "const e = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                    "return [arguments[0].outerHTML.slice(0, 160), e ? e.outerHTML.slice(0, 300) : null];",
                    {ELEMENT: element})
                raise type(error)(f"{error}; covered by: {cover}") from None

    def enabled(self, element):
        return self.execute("return !arguments[0].disabled", {ELEMENT: element})


class Session(PageSteps):
    """A WebDriver session on the executable, which WebKitWebDriver starts."""

    def __init__(self, display, home, extra_env=None):
        self.port = free_port()
        env = dict(display.env)
        env.update(HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
                   XDG_CONFIG_HOME=f"{home}/config", GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                   MORVENLINE_AUTOMATION="1")
        env.update(extra_env or {})
        self.log = open(os.path.join(home, "webdriver.log"), "a")
        self.driver = subprocess.Popen([WEBDRIVER, f"--port={self.port}", "--host=127.0.0.1"],
                                       env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                       start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        self.id = None
        try:
            if not wait_until(self._ready, 20, 0.1):
                raise RuntimeError("WebKitWebDriver did not answer")
            status, body = http_json("POST", f"{self.base}/session", {"capabilities": {
                "alwaysMatch": {
                    "browserName": BROWSER_NAME,
                    "browserVersion": BROWSER_VERSION,
                    "webkitgtk:browserOptions": {"binary": APP, "args": []},
                }}}, timeout=90)
            if status != 200:
                raise RuntimeError(f"no session: {status} {body}")
        except BaseException:
            self.close()
            raise
        self.id = body["value"]["sessionId"]
        self.capabilities = body["value"]["capabilities"]

    def _ready(self):
        try:
            status, body = http_json("GET", f"{self.base}/status", timeout=2)
            return status == 200
        except OSError:
            return False

    def command(self, method, path, body=None, timeout=60):
        url = f"{self.base}/session/{self.id}{path}"
        status, answer = http_json(method, url, body if body is not None or method != "POST" else {},
                                   timeout=timeout)
        if status != 200:
            raise WebDriverError(f"{method} {path}: {status} {answer}")
        return answer["value"]

    # Pages.
    def url(self):
        return self.command("GET", "/url")

    def execute(self, script, *args):
        return self.command("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        return self.command("POST", "/execute/async", {"script": script, "args": list(args)})

    def find_elements(self, css):
        found = self.command("POST", "/elements", {"using": "css selector", "value": css})
        return [element[ELEMENT] for element in found]

    def click_once(self, element):
        self.command("POST", f"/element/{element}/click", {})

    def pointer_to_corner(self):
        self.command("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": 0, "y": 0, "origin": "viewport"}]}]})
        self.command("DELETE", "/actions")

    def type(self, element, text):
        self.command("POST", f"/element/{element}/clear", {})
        self.command("POST", f"/element/{element}/value", {"text": text})

    def enabled(self, element):
        return self.command("GET", f"/element/{element}/enabled")

    def windows(self):
        return self.command("GET", "/window/handles")

    def switch_to(self, handle):
        self.command("POST", "/window", {"handle": handle})

    def screenshot(self):
        return base64.b64decode(self.command("GET", "/screenshot"))

    def close(self):
        """Ends the session (the driver closes the executable's windows, so it exits), then the
        driver and whatever of its process group is left."""
        if self.driver.poll() is None and self.id is not None:
            try:
                http_json("DELETE", f"{self.base}/session/{self.id}", timeout=20)
            except OSError:
                pass
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.driver.pid, sig)
            except ProcessLookupError:
                break
            try:
                self.driver.wait(10)
            except subprocess.TimeoutExpired:
                pass
            time.sleep(0.2)  # the rest of the group (the executable, its web processes)
        self.log.close()


class Keyboard:
    """Keys through XTEST, as a real keyboard sends them, and answers to native dialogs."""

    def __init__(self, display):
        self.display = display

    def press(self, *keys):
        """Keys pressed at the keyboard for the program's window (the order screen's keys are
        taken desktop-wide: here whichever window has the focus)."""
        self.focus_program()
        self.type_keys(*keys)

    def focus_program(self):
        """Nothing to do here: the keys are grabbed from the whole display."""

    def type_keys(self, *keys):
        for key in keys:
            result = self.display.run("xdotool", "key", key)
            if result.returncode != 0:
                raise AssertionError(f"xdotool key {key}: {result.stderr}")

    def answer_dialog(self, title, key="Return", others=(), timeout=30):
        """Focuses the dialog titled `title` and presses `key` (Return: OK, Escape: Cancel).
        xdotool matches names without regard to case, so a dialog "morvenline" also finds the
        application's "Morvenline" windows: the exact name decides, and `others` are passed over."""
        def dialogs():
            return [w for w in self.display.windows_named(title) if w not in others
                    and self.display.run("xdotool", "getwindowname", w).stdout.strip() == title]
        found = wait_until(dialogs, timeout, 0.2)
        if not found:
            raise AssertionError(f"no dialog {title!r} within {timeout} s")
        window = found[0]
        self.display.run("xdotool", "windowactivate", "--sync", window)
        wait_until(lambda: self.display.run("xdotool", "getwindowfocus").stdout.strip() == window, 10)
        time.sleep(0.3)
        self.type_keys(key)
        if not wait_until(lambda: window not in dialogs(), 10, 0.2):
            raise AssertionError(f"the dialog {title!r} stayed open after {key}")

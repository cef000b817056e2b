"""A DevTools protocol client (Python standard library only): a WebSocket client over a plain
socket, one connection to a Chromium browser with a session per attached page (flat sessions), and
the page driver of the end-to-end roads on top of it. The browser must listen on loopback."""

import base64
import json
import os
import queue
import socket
import struct
import threading
import time
import urllib.parse


class DevToolsError(AssertionError):
    """What the browser answered with an error, or a page script threw."""


class WebSocket:
    """A WebSocket client (RFC 6455) for text messages: frames out masked, frames in reassembled,
    pings answered."""

    def __init__(self, url, timeout=30):
        parts = urllib.parse.urlsplit(url)
        if parts.scheme != "ws" or parts.hostname not in ("127.0.0.1", "localhost", "::1"):
            raise ValueError(f"only a loopback ws: address is taken: {url}")
        self.sock = socket.create_connection((parts.hostname, parts.port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        path = parts.path + (f"?{parts.query}" if parts.query else "")
        request = (f"GET {path} HTTP/1.1\r\nHost: {parts.hostname}:{parts.port}\r\n"
                   "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                   f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise ConnectionError(f"the browser closed the WebSocket handshake: {head!r}")
            head += chunk
        head, self.pending = head.split(b"\r\n\r\n", 1)
        status = head.split(b"\r\n", 1)[0]
        if b" 101 " not in status + b" ":
            raise ConnectionError(f"no WebSocket upgrade: {status!r}")
        self.sock.settimeout(None)
        self.send_lock = threading.Lock()

    def _read(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError("the browser closed the WebSocket")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def _send_frame(self, opcode, payload):
        header = bytes([0x80 | opcode])
        size = len(payload)
        if size < 126:
            header += bytes([0x80 | size])
        elif size < 65536:
            header += bytes([0x80 | 126]) + struct.pack("!H", size)
        else:
            header += bytes([0x80 | 127]) + struct.pack("!Q", size)
        mask = os.urandom(4)
        masked = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        with self.send_lock:
            self.sock.sendall(header + mask + masked)

    def send(self, text):
        self._send_frame(0x1, text.encode())

    def receive(self):
        """The next text message; ConnectionError once the browser has closed."""
        message = b""
        while True:
            first, second = self._read(2)
            opcode = first & 0x0F
            size = second & 0x7F
            if size == 126:
                size = struct.unpack("!H", self._read(2))[0]
            elif size == 127:
                size = struct.unpack("!Q", self._read(8))[0]
            mask = self._read(4) if second & 0x80 else None
            payload = self._read(size)
            if mask:
                payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
            if opcode == 0x8:
                raise ConnectionError("the browser closed the WebSocket")
            if opcode == 0x9:
                self._send_frame(0xA, payload)
                continue
            if opcode == 0xA:
                continue
            message += payload
            if first & 0x80:
                return message.decode()

    def close(self):
        try:
            self._send_frame(0x8, b"")
        except OSError:
            pass
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def read_active_port(profile, timeout=60):
    """The port and browser path a Chromium of this profile folder writes once it listens."""
    path = os.path.join(profile, "DevToolsActivePort")
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(path) as f:
                lines = f.read().split("\n")
            if len(lines) >= 2 and lines[0].strip().isdigit() and lines[1].strip():
                return int(lines[0]), lines[1].strip()
        except OSError:
            pass
        time.sleep(0.1)
    raise AssertionError(f"no Chromium wrote {path} within {timeout} s")


class Browser:
    """One DevTools connection to a browser: commands by id, events to the waiting callers."""

    def __init__(self, port, path):
        self.socket = WebSocket(f"ws://127.0.0.1:{port}{path}")
        self.next_id = 0
        self.lock = threading.Lock()
        self.answers = {}
        self.events = []
        self.event_added = threading.Condition(self.lock)
        self.closed = None
        threading.Thread(target=self._read, daemon=True).start()

    @classmethod
    def of_profile(cls, profile, timeout=60):
        return cls(*read_active_port(profile, timeout))

    def _read(self):
        try:
            while True:
                message = json.loads(self.socket.receive())
                with self.lock:
                    if "id" in message:
                        waiter = self.answers.get(message["id"])
                        if waiter is not None:
                            waiter.put(message)
                    else:
                        self.events.append(message)
                        del self.events[:-2000]
                        self.event_added.notify_all()
        except (ConnectionError, OSError, ValueError) as error:
            with self.lock:
                self.closed = str(error)
                for waiter in self.answers.values():
                    waiter.put({"error": {"message": f"connection closed: {error}"}})
                self.event_added.notify_all()

    def send(self, method, params=None, session=None, timeout=60):
        with self.lock:
            if self.closed:
                raise DevToolsError(f"{method}: the browser's connection is closed: {self.closed}")
            self.next_id += 1
            number = self.next_id
            waiter = self.answers[number] = queue.Queue()
        message = {"id": number, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        try:
            self.socket.send(json.dumps(message))
            try:
                answer = waiter.get(timeout=timeout)
            except queue.Empty:
                raise DevToolsError(f"{method}: no answer within {timeout} s") from None
        finally:
            with self.lock:
                self.answers.pop(number, None)
        if "error" in answer:
            raise DevToolsError(f"{method}: {answer['error'].get('message')} "
                                f"{answer['error'].get('data', '')}".strip())
        return answer.get("result", {})

    def wait_event(self, method, where=lambda params: True, timeout=30, since=0):
        """The first event `method` (from index `since` of the event log) whose params fit."""
        deadline = time.monotonic() + timeout
        with self.lock:
            index = since
            while True:
                while index < len(self.events):
                    event = self.events[index]
                    index += 1
                    if event.get("method") == method and where(event.get("params", {})):
                        return event
                left = deadline - time.monotonic()
                if left <= 0 or self.closed:
                    return None
                self.event_added.wait(left)

    def pages(self):
        """The page targets (one a web view window), in the browser's order."""
        targets = self.send("Target.getTargets")["targetInfos"]
        return [t for t in targets if t["type"] == "page" and not t["url"].startswith("devtools:")]

    def close(self):
        self.socket.close()


ELEMENT = "element-6066-11e4-a52e-4f735466cecf"

# Runs a WebDriver-style script body (`arguments`, `return`) in the page: element references in the
# arguments become the page's nodes, nodes in the result become references (kept in a registry of
# the page), and the result comes back as JSON text. A node no longer in the document is stale.
CALL = """(async (body, args, asynchronous) => {
  const E = %(element)s;
  const registry = (window.__roadsNodes ??= { next: 1, nodes: new Map(), ids: new WeakMap() });
  const revive = (v) => {
    if (Array.isArray(v)) return v.map(revive);
    if (v && typeof v === 'object') {
      if (typeof v[E] === 'string') {
        const node = registry.nodes.get(v[E]);
        if (!node || !node.isConnected) throw new Error('stale element reference: ' + v[E]);
        return node;
      }
      return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, revive(x)]));
    }
    return v;
  };
  const keep = (v) => {
    if (v instanceof Node) {
      let id = registry.ids.get(v);
      if (!id) {
        id = 'n' + registry.next++;
        registry.ids.set(v, id);
        registry.nodes.set(id, v);
      }
      return { [E]: id };
    }
    if (Array.isArray(v) || v instanceof NodeList || v instanceof HTMLCollection) return [...v].map(keep);
    if (v && typeof v === 'object') return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, keep(x)]));
    return v === undefined ? null : v;
  };
  const revived = revive(args);
  const f = new Function(body);
  const value = asynchronous
    ? await new Promise((resolve, reject) => {
        try { f.apply(window, [...revived, resolve]); } catch (e) { reject(e); }
      })
    : await f.apply(window, revived);
  return JSON.stringify(keep(value) ?? null);
})""" % {"element": json.dumps(ELEMENT)}

# The element's centre in the viewport after scrolling it into view, and whether a click there
# reaches it (or names what covers it).
AIM = """const e = arguments[0];
e.scrollIntoView({ block: 'center', inline: 'center' });
const r = e.getBoundingClientRect();
const x = r.left + r.width / 2, y = r.top + r.height / 2;
const top = document.elementFromPoint(x, y);
const reaches = !!top && (top === e || e.contains(top));
return { x, y, width: r.width, height: r.height, reaches,
         cover: reaches || !top ? null : top.outerHTML.slice(0, 300),
         html: e.outerHTML.slice(0, 160) };"""


class PageSession:
    """The page driver of the roads over DevTools: the same steps as the WebDriver session of the
    Linux end-to-end tests (tests/e2e/e2e_harness.py), on one page target at a time. Clicks and
    keys are the browser's real input events."""

    def __init__(self, browser, target_id, ignored=()):
        self.browser = browser
        # Pages that are no window of the program's (the browser's own first tab).
        self.ignored = set(ignored)
        self.sessions = {}
        self.target = None
        self.session = None
        self.switch_to(target_id)

    # Targets (windows).
    def windows(self):
        return [page["targetId"] for page in self.browser.pages()
                if page["targetId"] not in self.ignored]

    def switch_to(self, handle):
        if handle not in self.sessions:
            attached = self.browser.send("Target.attachToTarget",
                                         {"targetId": handle, "flatten": True})
            self.sessions[handle] = attached["sessionId"]
            self.browser.send("Runtime.enable", session=attached["sessionId"])
        self.target = handle
        self.session = self.sessions[handle]

    def send(self, method, params=None, timeout=60):
        return self.browser.send(method, params, session=self.session, timeout=timeout)

    # Scripts.
    def _call(self, script, args, asynchronous, timeout=60):
        expression = f"{CALL}({json.dumps(script)}, {json.dumps(list(args))}, {json.dumps(asynchronous)})"
        answer = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True, "userGesture": True},
                           timeout=timeout)
        if "exceptionDetails" in answer:
            details = answer["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise DevToolsError(f"the page's script threw: {text}")
        return json.loads(answer["result"]["value"])

    def execute(self, script, *args):
        return self._call(script, args, False)

    def execute_async(self, script, *args):
        return self._call(script, args, True)

    def url(self):
        return self.execute("return location.href")

    def find_elements(self, css):
        return [e[ELEMENT] for e in self.execute(
            "return [...document.querySelectorAll(arguments[0])]", css)]

    def screenshot(self):
        """The page as PNG bytes."""
        return base64.b64decode(self.send("Page.captureScreenshot", {"format": "png"})["data"])

    # Input.
    def aim(self, element):
        return self.execute(AIM, {ELEMENT: element})

    def mouse(self, kind, x, y, buttons=0, count=0):
        params = {"type": kind, "x": x, "y": y, "buttons": buttons}
        if kind != "mouseMoved":
            params.update(button="left", clickCount=count)
        self.send("Input.dispatchMouseEvent", params)

    def click_at(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, buttons=1, count=1)
        self.mouse("mouseReleased", x, y, buttons=0, count=1)

    def pointer_to_corner(self):
        self.mouse("mouseMoved", 0, 0)

    def click_once(self, element):
        """A left click at the element's centre, as the mouse gives it; an error naming "element
        click intercepted" when another element is on top there."""
        aim = self.aim(element)
        if not aim["width"] or not aim["height"]:
            raise DevToolsError(f"element not interactable (no size): {aim['html']}")
        if not aim["reaches"]:
            raise DevToolsError(f"element click intercepted: {aim['html']} is covered by "
                                f"{aim['cover']}")
        self.click_at(aim["x"], aim["y"])

    def type(self, element, text):
        """The field's text replaced by `text`, typed in: the field focused, its text selected,
        and the new text inserted as the keyboard's input method does (Delete for no text)."""
        self.execute("const e = arguments[0]; e.focus();"
                     "if (typeof e.select === 'function') e.select();"
                     "else document.execCommand('selectAll');", {ELEMENT: element})
        if text:
            self.insert_text(text)
        elif self.execute("return arguments[0].value !== ''", {ELEMENT: element}):
            self.key("Delete", "Delete", 46)

    def insert_text(self, text):
        self.send("Input.insertText", {"text": text})

    def key(self, key, code, virtual):
        """One key pressed and let go in the page (a named key: Delete, Enter ...)."""
        for kind in ("rawKeyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "key": key, "code": code,
                                                 "windowsVirtualKeyCode": virtual,
                                                 "nativeVirtualKeyCode": virtual})

    def close(self):
        for session in self.sessions.values():
            try:
                self.browser.send("Target.detachFromTarget", {"sessionId": session}, timeout=5)
            except DevToolsError:
                pass
        self.sessions.clear()

"""One X connection for a whole benchmark run: keys through XTEST, as a keyboard sends them, and
the moments top-level windows appear, read from the server's own structure events. Nothing here
starts a process, so a timed interval holds only the system's own work.

libX11 and libXtst are loaded with ctypes (both come with the desktop build's packages)."""

import ctypes
import ctypes.util
import select
import time

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
_x11.XOpenDisplay.restype = ctypes.c_void_p
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
_x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
_x11.XPending.argtypes = [ctypes.c_void_p]
_x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
_x11.XFlush.argtypes = [ctypes.c_void_p]
_x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_x11.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_x11.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(Window),
                                ctypes.POINTER(ctypes.c_int)]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
_x11.XSendEvent.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
_x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

SUBSTRUCTURE_NOTIFY = 1 << 19
SUBSTRUCTURE_REDIRECT = 1 << 20
CREATE_NOTIFY, DESTROY_NOTIFY, UNMAP_NOTIFY, MAP_NOTIFY, REPARENT_NOTIFY = 16, 17, 18, 19, 21
CLIENT_MESSAGE = 33


class _Any(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", Window), ("window", Window),
                ("parent", Window)]  # `parent` is a ReparentNotify's


class _Event(ctypes.Union):
    _fields_ = [("any", _Any), ("pad", ctypes.c_long * 24)]


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", Window), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XClient:
    """Watches the root window's children. A client window counts as shown when the frame the
    window manager put it in is mapped (or when it is mapped on the root itself)."""

    def __init__(self, display_name):
        self.dpy = _x11.XOpenDisplay(display_name.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display_name}")
        self.root = _x11.XDefaultRootWindow(self.dpy)
        self.fd = _x11.XConnectionNumber(self.dpy)
        self.frame_of = {}  # frame -> client
        self.shown = []  # (time.time(), client window, name) in the order they were shown
        self.gone = set()  # client windows unmapped or destroyed since
        _x11.XSelectInput(self.dpy, self.root, SUBSTRUCTURE_NOTIFY)
        _x11.XSync(self.dpy, 0)

    def close(self):
        if self.dpy:
            _x11.XCloseDisplay(self.dpy)
            self.dpy = None

    def name(self, window):
        text = ctypes.c_char_p()
        if not _x11.XFetchName(self.dpy, window, ctypes.byref(text)) or not text.value:
            return None
        value = text.value.decode("latin-1")
        _x11.XFree(text)
        return value

    def _tree(self, window):
        """`window`'s parent and children (None, [] when it is gone)."""
        root, parent = Window(), Window()
        children, count = ctypes.POINTER(Window)(), ctypes.c_uint()
        if not _x11.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return None, []
        found = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return parent.value, found

    def _child_of_frame(self, frame):
        return self._tree(frame)[1]

    def handle_events(self):
        """Reads every queued event; the read time is the event's time, so call this as soon as
        the connection is readable."""
        while _x11.XPending(self.dpy):
            event = _Event()
            _x11.XNextEvent(self.dpy, ctypes.byref(event))
            now = time.time()
            e = event.any
            if e.type == REPARENT_NOTIFY and e.event == self.root:
                # Root hears of its own children leaving: the client went into a frame.
                self.frame_of[e.parent] = e.window
            elif e.type == MAP_NOTIFY and e.event == self.root:
                client = self.frame_of.get(e.window, e.window)
                name = self.name(client)
                if name is None:  # a frame reparented before we watched: look inside it
                    for child in self._child_of_frame(e.window) or []:
                        name = self.name(child)
                        if name is not None:
                            client = child
                            break
                self.gone.discard(client)
                self.shown.append((now, client, name))
            elif e.type in (UNMAP_NOTIFY, DESTROY_NOTIFY) and e.event == self.root:
                self.gone.add(self.frame_of.get(e.window, e.window))

    def key(self, name):
        """Presses and releases one key; gives the time the press left for the server."""
        code = _x11.XKeysymToKeycode(self.dpy, _x11.XStringToKeysym(name.encode()))
        if not code:
            raise RuntimeError(f"no key code for {name}")
        _xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        _xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        sent = time.time()
        _x11.XFlush(self.dpy)
        return sent

    def focused(self, window):
        """Whether the keyboard focus is on `window` or inside it."""
        focus, revert = Window(), ctypes.c_int()
        _x11.XGetInputFocus(self.dpy, ctypes.byref(focus), ctypes.byref(revert))
        at = focus.value
        while at and at != self.root:
            if at == window:
                return True
            at = self._tree(at)[0]
        return False

    def activate(self, window):
        """Asks the window manager to raise and focus `window` (as a pager does)."""
        message = _ClientMessage()
        message.type = CLIENT_MESSAGE
        message.send_event = 1
        message.window = window
        message.message_type = _x11.XInternAtom(self.dpy, b"_NET_ACTIVE_WINDOW", 0)
        message.format = 32
        message.data[0] = 2  # source: a pager
        message.data[1] = 0  # CurrentTime
        event = _Event()
        ctypes.memmove(ctypes.byref(event), ctypes.byref(message), ctypes.sizeof(message))
        _x11.XSendEvent(self.dpy, self.root, 0, SUBSTRUCTURE_NOTIFY | SUBSTRUCTURE_REDIRECT,
                        ctypes.byref(event))
        _x11.XFlush(self.dpy)


def wait_on(sources, done, timeout):
    """Runs the event sources (objects with `fd` and `handle_events`) until `done()` is true or
    `timeout` seconds pass; gives done()'s last value."""
    deadline = time.monotonic() + timeout
    for source in sources:
        source.handle_events()
    while True:
        value = done()
        if value:
            return value
        left = deadline - time.monotonic()
        if left <= 0:
            return value
        select.select([s.fd for s in sources], [], [], left)
        for source in sources:  # each reads without blocking, all of them every time
            source.handle_events()

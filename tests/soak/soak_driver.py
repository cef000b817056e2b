"""The soak: the real executable, built with AddressSanitizer and UndefinedBehaviorSanitizer and run
with WebKit's own allocator switched to the system one (Malloc=1, so memory WebKit hands us goes
through the sanitizer's allocator too), driven for a long time through the cashier's roads (sign-in,
orders with Submit & Print and F11, the F6 order-status window, the daily report and a reprint)
while the native commands run mixed and concurrent inside the page (native_load.js). It watches the
process: sanitizer and engine reports, its end, its resident memory and its open files.

Everything runs on loopback: the reference service, two virtual printers (the service's settings
send the road's bills to one, the page's own load goes to the other), WebKitWebDriver.

    soak_driver.py --minutes 60 [--seed N] [--log FILE]

Each sample is a JSON line in the log; the last line is the summary. Exit status 0 when the run had
no report, no crash, no lost road and no unexpected command outcome."""

import argparse
import base64
import datetime
import glob
import json
import os
import random
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_harness  # noqa: E402
from desktop_harness import children_of  # noqa: E402,F401  (window_churn.py takes it from here)
from e2e_harness import (  # noqa: E402
    Display, Keyboard, ReferenceService, Session, VirtualPrinter, free_port, wait_until)

DEMO = "morvenline-demo"
# How long the idle road leaves the executable alone: longer than the engine keeps its shared
# script context without use.
IDLE_SECONDS = 25
DEMO_NAME = "Morvenline Demo Restaurant"

# What in the executable's output is a fault: sanitizer reports, the engine's allocator giving up,
# glibc's heap checks, GLib criticals (an object misused), and a page's web process that ended
# (the executable loads the page again and says so).
FAULT_LINES = re.compile(
    r"ERROR: AddressSanitizer|runtime error:|ERROR: LeakSanitizer|pas panic|"
    r"free\(\): invalid|double free|corrupted|malloc\(\): |-CRITICAL \*\*|GLib-GObject-WARNING|"
    r"Segmentation fault|Aborted|the page's process (crashed|exceeded)")


def sanitizer_env(report_dir):
    return {
        "Malloc": "1",
        # Leaks are measured as resident memory over the run: the toolkit's start-up allocations,
        # kept for the process's life, would drown a leak report.
        "ASAN_OPTIONS": f"log_path={report_dir}/asan:detect_leaks=0:abort_on_error=1:"
                        "handle_abort=1:detect_odr_violation=0",
        "UBSAN_OPTIONS": f"log_path={report_dir}/ubsan:print_stacktrace=1:halt_on_error=1",
    }


def small_png(width=96, height=48):
    """A black-and-white PNG (a checker of 8-pixel squares) as the pages send it: a data URL."""
    rows = b""
    for y in range(height):
        row = bytes(255 if ((x // 8) + (y // 8)) % 2 else 0 for x in range(width))
        rows += b"\x00" + row
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    png = (b"\x89PNG\r\n\x1a\n" +
           chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
    return "data:image/png;base64," + base64.b64encode(png).decode()


def pending_order(total, hour):
    return {
        "created_at": f"{datetime.date.today().isoformat()} {hour:02d}:15:00",
        "order_type": "dining", "seating_table_id": 3, "waiter_id": 1, "client_id": None,
        "payment_method": "cash", "payment_status": "pending", "order_status": "new",
        "subtotal": total, "tax_amount": "0.00", "discount_amount": "0.00", "total_amount": total,
        "cashier_username": "cashier1",
        "items": [{"product_id": 1, "product_name": "Idli", "quantity": 2, "unit_price": "40.00",
                   "total_price": "80.00", "gst_amount": "0.00", "item_status": "completed"}],
    }


class PingListener:
    """A loopback listener that takes every connection at once and closes it: what a printer's
    reachability check needs, without the queue of the printer that is busy with the load's jobs."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(128)
        self.port = self.socket.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.close()

    def stop(self):
        self.socket.close()


def process_of(parent_pid, exe):
    """The child of `parent_pid` running `exe`."""
    exe = os.path.realpath(exe)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            if ppid == parent_pid and os.path.realpath(f"/proc/{entry}/exe") == exe:
                return int(entry)
        except (OSError, ValueError, IndexError):
            continue
    return None


def rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


def rss_parts_kib(pid):
    """Resident memory by kind: anonymous (the heaps), file-backed, shared memory (the engine's
    buffers shared with its web processes)."""
    parts = {}
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key = line.split(":")[0]
                if key in ("RssAnon", "RssFile", "RssShmem"):
                    parts[key[3:].lower()] = int(line.split()[1])
    except OSError:
        return None
    return parts


def open_files(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/fd"))
    except OSError:
        return None


def open_files_of_kind(pid, kind):
    """How many of the open files are `kind` (anon_inode:[eventfd]: one per event loop of a thread,
    anon_inode:[pidfd]: one per child process watched)."""
    count = 0
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                count += os.readlink(f"/proc/{pid}/fd/{fd}") == kind
            except OSError:
                pass
    except OSError:
        return None
    return count


GDB = shutil.which("gdb")


def heap_in_use_kib(pid):
    """The bytes the sanitizer's allocator has handed out and not had back, read by attaching gdb
    for a moment (the executable pauses for a few seconds). Resident memory says little under
    AddressSanitizer: freed blocks wait in its quarantine (up to 256 MiB) and its allocator keeps
    what it mapped, so resident memory climbs until they are full whatever the program holds."""
    if not GDB:
        return None
    for attempt in range(3):
        # A process has one tracer at a time: another gdb on it (a heap profile) makes this wait.
        if attempt:
            time.sleep(2)
        try:
            out = subprocess.run(
                [GDB, "-p", str(pid), "-batch", "-nx",
                 "-ex", "print (long)__sanitizer_get_current_allocated_bytes()"],
                capture_output=True, text=True, timeout=120).stdout
        except (OSError, subprocess.TimeoutExpired):
            continue
        found = re.search(r"^\$1 = (\d+)$", out, re.M)
        if found:
            return int(found.group(1)) // 1024
    return None


def threads(pid):
    try:
        return len(os.listdir(f"/proc/{pid}/task"))
    except OSError:
        return None


def kinds(names):
    counts = {}
    for name in names:
        counts[name] = counts.get(name, 0) + 1
    return dict(sorted(counts.items()))


def thread_kinds(pid):
    """The threads by name (the engine names its own; ours and the sanitizer's carry the
    executable's name), so that a growing count shows whose threads they are."""
    names = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            try:
                with open(f"/proc/{pid}/task/{task}/comm") as f:
                    names.append(re.sub(r"[0-9]+$", "N", f.read().strip()))
            except OSError:
                pass
    except OSError:
        return None
    return kinds(names)


def file_kinds(pid):
    """The open files by kind: sockets, pipes, the kinds of anonymous inode, or the path."""
    names = []
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                target = os.readlink(f"/proc/{pid}/fd/{fd}")
            except OSError:
                continue
            target = re.sub(r"/proc/[0-9]+/", "/proc/N/", target)
            names.append(re.sub(r":\[[0-9]+\]$", "", target))
    except OSError:
        return None
    return kinds(names)


class Soak:
    def __init__(self, app, seed, log, workers=4, roads=None, keep=None, only=None, heap_every=0,
                 view_window_gap=60):
        """`roads`: the roads in this order, over and over (else picked by the seed); `keep`: a
        folder that gets the executable's output and the sanitizer reports at the end;
        `heap_every`: every how many samples the heap in use is read too (0: never);
        `view_window_gap`: the least seconds between two web view windows of the page's load."""
        self.seed = seed
        self.heap_every = heap_every
        self.view_window_gap = view_window_gap
        self.road_list = roads
        self.only = only
        self.road_count = 0
        self.random = random.Random(seed)
        self.log = log
        self.workers = workers
        self.started = time.monotonic()
        self.problems = []
        self.roads = {}
        self.load_totals = None
        self.load_seen = None
        self.samples = []
        self.home = tempfile.mkdtemp(prefix="morvenline-soak-")
        self.keep = keep
        self.reports = os.path.join(self.home, "reports")
        os.makedirs(self.reports)
        e2e_harness.APP = app
        self.app_path = app

        self.display = self.printer = self.load_printer = self.service = self.page = None
        self.ping_listener = None
        try:
            self.display = Display()
            self.printer = VirtualPrinter()
            self.load_printer = VirtualPrinter()
            self.ping_listener = PingListener()
            self.closed_port = free_port()
            self.service = ReferenceService(self.printer.port)
            self.keys = Keyboard(self.display)
            self.page = Session(self.display, self.home, sanitizer_env(self.reports))
            self.pid = wait_until(lambda: process_of(self.page.driver.pid, app), 30, 0.2)
            if not self.pid:
                raise RuntimeError("the executable did not start")
        except BaseException:
            self.stop()
            raise
        self.main_windows = self.display.windows_named("Morvenline")
        self.main_handle = self.page.command("GET", "/window")
        self.png = small_png()
        with open(os.path.join(HERE, "native_load.js"), encoding="utf-8") as f:
            self.load_source = "const started =\n" + f.read() + "\nreturn started;"

    # What happened.
    def note(self, record):
        record["t"] = round(time.monotonic() - self.started, 1)
        line = json.dumps(record, ensure_ascii=False)
        self.log.write(line + "\n")
        self.log.flush()

    def problem(self, text):
        self.problems.append(text)
        self.note({"problem": text})

    def alive(self):
        try:
            with open(f"/proc/{self.pid}/stat") as f:
                return f.read().rsplit(")", 1)[1].split()[0] != "Z"
        except OSError:
            return False

    def fault_lines(self):
        lines = []
        for path in sorted(glob.glob(os.path.join(self.reports, "*"))):
            with open(path, errors="replace") as f:
                lines += [f"{os.path.basename(path)}: {line.rstrip()}" for line in f][:60]
        with open(os.path.join(self.home, "webdriver.log"), errors="replace") as f:
            lines += [line.rstrip() for line in f if FAULT_LINES.search(line)]
        return lines

    def sample(self, phase):
        web = [p for p in children_of(self.pid)]
        record = {"sample": phase, "rss_kib": rss_kib(self.pid),
                  "rss_parts_kib": rss_parts_kib(self.pid), "fds": open_files(self.pid),
                  "threads": threads(self.pid),
                  "eventfds": open_files_of_kind(self.pid, "anon_inode:[eventfd]"),
                  "pidfds": open_files_of_kind(self.pid, "anon_inode:[pidfd]"),
                  "children": len(web),
                  "children_rss_kib": sum(rss_kib(p) or 0 for p in web),
                  "thread_kinds": thread_kinds(self.pid), "file_kinds": file_kinds(self.pid)}
        if self.heap_every and (len(self.samples) % self.heap_every == 0 or phase != "run"):
            record["heap_in_use_kib"] = heap_in_use_kib(self.pid)
        self.samples.append(record)
        self.note(record)
        return record

    # The native load inside the page.
    def load_running(self):
        try:
            return self.page.execute("return !!window.__soak")
        except e2e_harness.WebDriverError:
            return False

    def start_load(self):
        config = {"seed": self.random.randrange(1, 2**31), "workers": self.workers,
                  "printerPort": self.load_printer.port, "pingPort": self.ping_listener.port,
                  "closedPort": self.closed_port, "only": self.only,
                  "png": self.png, "viewWindowGapMs": int(self.view_window_gap * 1000)}
        started = self.page.execute(self.load_source, config)
        if started not in ("started", "running"):
            self.problem(f"the native load did not start: {started}")
        self.load_seen = None

    def read_load(self):
        """Folds the page's counts into the run's; a page loaded anew starts from zero."""
        stats = self.page.execute("return window.__soak ? window.__soak.stats() : null")
        if stats is None:
            self.load_seen = None
            return None
        def zero():
            return {"calls": 0, "unexpected": 0, "windows": 0, "viewWindows": 0, "events": 0,
                    "byCommand": {}, "errors": []}
        totals = self.load_totals or zero()
        seen = self.load_seen or zero()
        for key in ("calls", "unexpected", "windows", "viewWindows", "events"):
            totals[key] += stats[key] - seen[key]
        for name, counts in stats["byCommand"].items():
            before = seen["byCommand"].get(name, {"ok": 0, "bad": 0})
            entry = totals["byCommand"].setdefault(name, {"ok": 0, "bad": 0})
            entry["ok"] += counts["ok"] - before["ok"]
            entry["bad"] += counts["bad"] - before["bad"]
        for error in stats["errors"][len(seen["errors"]):]:
            self.problem(f"native load: {error}")
            totals["errors"].append(error)
        self.load_totals = totals
        self.load_seen = json.loads(json.dumps(stats))
        return stats

    def ensure_load(self):
        if self.load_running():
            self.read_load()
        else:
            self.load_seen = None
            self.start_load()

    def stop_load(self):
        if self.load_running():
            self.read_load()
            self.page.execute_async("const done = arguments[0]; window.__soak.stop().then(done);")
            self.read_load()

    def pause_windows(self, on):
        self.page.execute("window.__soak && window.__soak.pause(arguments[0])", on)
        if on:
            # The page's own windows go before a road that looks for a new one.
            wait_until(lambda: self.page.invoke("plugin:window|get_all_windows").get("value")
                       == ["main"], 15, 0.2)

    # The cashier's roads.
    def button(self, text, timeout=30):
        return self.page.wait_for("button", timeout, text)

    def on_path(self, path):
        return self.page.execute("return location.pathname") == path

    def sign_in(self):
        self.page.wait_for_path("/", 40)
        self.page.click(self.page.wait_for('[data-testid="restaurant-dropdown"]'))
        self.page.click(self.page.wait_for('[role="option"] button', text=DEMO_NAME))
        wait_until(lambda: DEMO_NAME in self.page.text(
            self.page.wait_for('[data-testid="restaurant-dropdown"]')), 10, 0.2)
        self.page.click(self.button("Save & Proceed"))
        self.page.wait_for_path("/login")
        self.page.type(self.page.wait_for('input[name="username"]'), "cashier1")
        self.page.type(self.page.wait_for('input[name="password"]'),
                       self.service.passwords["cashier1"])
        self.page.click(self.page.wait_for('button[type="submit"]'))
        self.page.wait_for_path(f"/dash/{DEMO}/cashier/home", 40)
        self.order_entry()

    def order_entry(self):
        self.page.wait_for('[data-testid="product-card"]', 40)
        registered = wait_until(lambda: self.page.invoke(
            "plugin:global-shortcut|is_registered", {"shortcut": "Escape"}).get("value"), 20, 0.2)
        if not registered:
            raise AssertionError("the order-entry screen did not register its keys")

    def go_home(self):
        if not self.on_path(f"/dash/{DEMO}/cashier/home"):
            self.page.click(self.page.wait_for(f'a[href$="/{DEMO}/cashier/home"]'))
            self.page.wait_for_path(f"/dash/{DEMO}/cashier/home")
        self.order_entry()

    def road_logout_and_sign_in(self):
        self.page.click(self.page.wait_for('[data-testid="cashier-sidebar"] button', text="Logout"))
        self.sign_in()

    def road_order(self):
        self.go_home()
        known = {o["id"] for o in self.service.orders(DEMO)}
        cards = self.page.find_all('[data-testid="product-card"]')
        for _ in range(1 + self.random.randrange(4)):
            self.page.click(cards[self.random.randrange(min(len(cards), 6))])
        self.keys.press(self.random.choice(["F1", "F2", "F3", "F5"]))
        self.keys.press("F11")  # the printer check, the order, the print question
        self.keys.answer_dialog("morvenline", "Return", self.main_windows, timeout=40)
        fresh = wait_until(lambda: [o for o in self.service.orders(DEMO) if o["id"] not in known],
                           40, 0.3)
        if not fresh:
            raise AssertionError("Submit & Print stored no order")
        job = self.printer.next_job(40)
        if f"Order #: {fresh[0]['id']} " not in job["transcript"]:
            raise AssertionError(f"the bill of order {fresh[0]['id']} did not print")
        if not wait_until(lambda: self.page.text(
                self.page.wait_for('[data-testid="total-amount"]')) == "₹0.00", 15, 0.2):
            raise AssertionError("the screen did not reset after Submit & Print")

    def road_order_status(self):
        self.go_home()
        [pending] = self.service.insert_orders(DEMO, [pending_order("80.00", 11)])
        self.pause_windows(True)
        try:
            main = self.page.windows()
            self.keys.press("F6")
            opened = wait_until(lambda: [h for h in self.page.windows() if h not in main], 20, 0.2)
            if not opened:
                raise AssertionError("F6 opened no window")
            self.page.switch_to(opened[0])
            try:
                self.page.wait_for_path(f"/dash/{DEMO}/cashier/order_status_change")
                self.page.type(self.page.wait_for('input[aria-label="Order Number or ID"]'),
                               str(pending))
                self.page.click(self.page.wait_for('button[type="submit"]'))
                self.page.wait_for('[data-testid="order-card"]')
                self.page.click(self.page.wait_for('[role="radio"]', text="UPI / QR"))
                self.page.click(self.button("MARK AS PAID"))
                # The window shows its success and closes itself: it may be gone before the
                # success is looked for.
                if not wait_until(lambda: opened[0] not in self.page.windows(), 20, 0.2):
                    raise AssertionError("the order-status window did not close itself")
            finally:
                self.page.switch_to(self.main_handle)
        finally:
            self.pause_windows(False)
        stored = [o for o in self.service.orders(DEMO) if o["id"] == pending][0]
        if stored["payment_status"] != "paid":
            raise AssertionError(f"order {pending} not marked paid: {stored['payment_status']}")

    def road_report(self):
        self.go_home()
        self.page.click(self.page.wait_for(f'a[href$="/{DEMO}/cashier/dailyreport"]'))
        self.page.wait_for_path(f"/dash/{DEMO}/cashier/dailyreport")
        rows = wait_until(lambda: self.page.find_all(
            '[data-testid="bill-row"], [data-testid="bill-card"]'), 30, 0.3)
        if not rows:
            raise AssertionError("the day's bills were not listed within 30 s")
        # The order screen's last toast ("Payment Status: …") may still lie over the report's
        # buttons at the top right: wait for it to go, the pointer off it (hovered, it stays), as
        # a cashier would, so a click cannot land on it.
        self.page.pointer_to_corner()
        if not wait_until(lambda: not self.page.find_all("[data-sonner-toast]"), 20, 0.2):
            raise AssertionError("a toast stayed over the daily report for 20 s")
        # The page's own windows go while the road answers its questions, as they do while the
        # order-status road looks for its window: the dialog is looked up among the display's
        # windows, and a search while windows vanish can come back empty.
        self.pause_windows(True)
        try:
            self.page.click(self.button("Print Report"))
            self.keys.answer_dialog("Print Report", "Return", self.main_windows, timeout=40)
            job = self.printer.next_job(40)
            if "*** End of Report ***" not in job["transcript"]:
                raise AssertionError("the report did not print")
            if self.random.random() < 0.5:
                # The rows found before may have been drawn anew since (the list refreshes).
                rows = self.page.find_all('[data-testid="bill-row"], [data-testid="bill-card"]')
                self.page.click(self.page.button_in(rows[0], "Reprint"))
                self.keys.answer_dialog("Reprint Bill", "Return", self.main_windows, timeout=40)
                job = self.printer.next_job(40)
                if "Order #: " not in job["transcript"]:
                    raise AssertionError("the reprint did not print")
        finally:
            self.pause_windows(False)

    def road_idle(self):
        """The counter at rest: nothing reaches the native side for a while, so the engine lets go
        of what it keeps for the bridge's messages (its shared script context goes after some
        seconds without use). Then the page's load starts again."""
        self.stop_load()
        self.page.execute("delete window.__soak")
        time.sleep(IDLE_SECONDS)
        self.start_load()

    ROADS = [("order", 5), ("order_status", 2), ("report", 2), ("sign_in", 1), ("idle", 1)]

    def next_road(self):
        if self.road_list:
            self.road_count += 1
            return self.road_list[(self.road_count - 1) % len(self.road_list)]
        names = [name for name, weight in self.ROADS for _ in range(weight)]
        return self.random.choice(names)

    def run_road(self, name):
        fn = {"order": self.road_order, "order_status": self.road_order_status,
              "report": self.road_report, "sign_in": self.road_logout_and_sign_in,
              "idle": self.road_idle}[name]
        begun = time.monotonic()
        entry = self.roads.setdefault(name, {"done": 0, "failed": 0})
        try:
            fn()
            entry["done"] += 1
            self.note({"road": name, "s": round(time.monotonic() - begun, 1)})
        except Exception as error:  # a road that went wrong: noted, and the run goes on from home
            entry["failed"] += 1
            self.problem(f"road {name}: {type(error).__name__}: {error}; {self.scene()}")
            self.recover()

    def scene(self):
        """What the screen showed when a road went wrong: the page, its error banner, the windows."""
        try:
            shown = self.page.execute(
                "const e = document.querySelector('[data-testid=report-error]');"
                "return [location.pathname, e ? e.textContent : null];")
        except Exception as error:  # the page itself may be what went wrong
            shown = f"page unreadable: {error}"
        names = self.display.run("xdotool", "search", "--onlyvisible", "--name", ".").stdout.split()
        titles = [self.display.run("xdotool", "getwindowname", w).stdout.strip() for w in names]
        return f"page {shown}, windows {titles}"

    def recover(self):
        """Back to a known place after a failed road: close stray dialogs, then the order entry."""
        for _ in range(3):
            self.keys.press("Escape")
        try:
            self.page.switch_to(self.main_handle)
            if self.on_path("/"):
                self.sign_in()
            else:
                self.go_home()
        except Exception as error:
            self.problem(f"recovery: {type(error).__name__}: {error}")

    # The run.
    def clean_printer_folders(self):
        """The printers keep every job's files; the load prints thousands."""
        cutoff = time.time() - 120
        for printer in (self.printer, self.load_printer):
            for path in glob.glob(os.path.join(printer.out, "*")):
                try:
                    if os.path.getmtime(path) < cutoff:
                        os.remove(path)
                except OSError:
                    pass
        while True:  # the load printer's jobs are not looked at
            try:
                self.load_printer.jobs.get_nowait()
            except Exception:
                break

    def run(self, seconds, sample_every=30):
        self.sample("start")
        self.sign_in()
        self.start_load()
        self.sample("signed-in")
        warmed = None
        next_sample = time.monotonic() + sample_every
        deadline = self.started + seconds
        while time.monotonic() < deadline and self.alive():
            self.run_road(self.next_road())
            if not self.alive():
                break
            try:
                self.ensure_load()
            except Exception as error:
                self.problem(f"native load: {type(error).__name__}: {error}")
            if warmed is None and time.monotonic() - self.started > min(seconds * 0.2, 600):
                warmed = self.sample("warm")
            if time.monotonic() >= next_sample:
                self.sample("run")
                self.clean_printer_folders()
                next_sample = time.monotonic() + sample_every
            faults = self.fault_lines()
            if faults:
                break
        alive = self.alive()
        if alive:
            try:
                self.stop_load()
            except Exception as error:
                self.problem(f"stopping the native load: {type(error).__name__}: {error}")
        if alive:
            self.settle()
        end = self.sample("end")
        if warmed is None:
            warmed = self.samples[1] if len(self.samples) > 1 else self.samples[0]
        faults = self.fault_lines()
        summary = {
            "summary": True,
            "seed": self.seed,
            "seconds": round(time.monotonic() - self.started),
            "alive": alive,
            "faults": faults[:80],
            "problems": self.problems[:80],
            "roads": self.roads,
            "load": self.load_totals,
            "rss_kib": {"start": self.samples[0]["rss_kib"], "warm": warmed["rss_kib"],
                        "end": end["rss_kib"],
                        "max": max((s["rss_kib"] or 0) for s in self.samples)},
            "fds": {"start": self.samples[0]["fds"], "warm": warmed["fds"], "end": end["fds"],
                    "max": max((s["fds"] or 0) for s in self.samples)},
            "threads": {"warm": warmed["threads"], "end": end["threads"],
                        "max": max((s["threads"] or 0) for s in self.samples)},
            "thread_kinds": {"warm": warmed["thread_kinds"], "end": end["thread_kinds"]},
            "heap_in_use_kib": heap_summary(self.samples, warmed),
            "eventfds": {"warm": warmed["eventfds"], "end": end["eventfds"]},
            "pidfds": {"warm": warmed["pidfds"], "end": end["pidfds"]},
        }
        if not alive:
            summary["faults"].append("the executable ended during the run")
        self.note(summary)
        return summary

    def settle(self, timeout=30):
        """After the load has stopped: its windows' web processes end, and with them the threads
        and open files they had in the executable. The end sample waits for that, so what it
        counts is what stays."""
        base = self.samples[1]["children"] if len(self.samples) > 1 else 2
        wait_until(lambda: len(children_of(self.pid)) <= base, timeout, 0.5)
        time.sleep(2)

    def stop(self):
        for part, step in ((self.page, "close"), (self.service, "stop"), (self.printer, "stop"),
                           (self.load_printer, "stop"), (self.ping_listener, "stop"),
                           (self.display, "stop")):
            if part is None:
                continue
            try:
                getattr(part, step)()
            except Exception:
                pass
        if self.keep and os.path.exists(os.path.join(self.home, "webdriver.log")):
            os.makedirs(self.keep, exist_ok=True)
            shutil.copy(os.path.join(self.home, "webdriver.log"), self.keep)
            shutil.copytree(self.reports, os.path.join(self.keep, "reports"), dirs_exist_ok=True)
        shutil.rmtree(self.home, ignore_errors=True)


def heap_summary(samples, warmed):
    """The heap in use at the first reading after warm-up, at the end and at its highest."""
    read = [s for s in samples if s.get("heap_in_use_kib") is not None]
    if not read:
        return None
    after = [s for s in read if s["t"] >= warmed["t"]] or read
    return {"warm": after[0]["heap_in_use_kib"], "end": read[-1]["heap_in_use_kib"],
            "max": max(s["heap_in_use_kib"] for s in read), "readings": len(read)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--minutes", type=float, default=60)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--workers", type=int, default=4)
    parser.add_argument("--app", default=os.environ.get(
        "MORVENLINE_SOAK_APP", os.path.join(ROOT, "build/asan/tests/e2e/morvenline-e2e")))
    parser.add_argument("--roads", default=None,
                        help="comma-separated roads to run in turn "
                        "(order,order_status,report,sign_in,idle)")
    parser.add_argument("--only", default=None,
                        help="comma-separated kinds of native call of the page's load (all when absent)")
    parser.add_argument("--heap-every", type=int, default=0,
                        help="read the heap in use (through gdb) every N samples (0: never)")
    parser.add_argument("--view-window-gap", type=float, default=60,
                        help="least seconds between two web view windows of the page's load")
    parser.add_argument("--log", default=None)
    parser.add_argument("--keep", default=None,
                        help="folder for the executable's output and the sanitizer reports")
    args = parser.parse_args()
    log = open(args.log, "a", encoding="utf-8") if args.log else sys.stdout
    soak = Soak(os.path.abspath(args.app), args.seed, log, args.workers,
                roads=args.roads.split(",") if args.roads else None, keep=args.keep,
                only=args.only.split(",") if args.only else None, heap_every=args.heap_every,
                view_window_gap=args.view_window_gap)
    try:
        summary = soak.run(args.minutes * 60)
    finally:
        soak.stop()
    print(json.dumps({k: summary[k] for k in ("seconds", "alive", "rss_kib", "heap_in_use_kib",
                                              "fds", "threads", "roads")}),
          file=sys.stderr)
    clean = summary["alive"] and not summary["faults"] and not summary["problems"]
    sys.exit(0 if clean else 1)


if __name__ == "__main__":
    main()

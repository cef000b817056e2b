"""The real executable under a virtual display: start-up, the command bridge, page-created windows.

Usage: desktop_test.py <executable> [unittest names...]"""

import glob
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import (  # noqa: E402
    App, Display, FullBacklogListener, PrinterListener, ReportServer, WebDriver, children_of,
    wait_until)

EXECUTABLE = None


class DesktopCase(unittest.TestCase):
    window_manager = True

    def setUp(self):
        self.display = Display(window_manager=self.window_manager)
        self.addCleanup(self.display.stop)
        self.server = ReportServer()
        self.addCleanup(self.server.stop)

    def start(self, start_path=None, extra_env=None, home=None):
        app = App(EXECUTABLE, self.display, start_path, extra_env, home)
        self.addCleanup(app.stop)
        return app

    def page(self, name, **query):
        query = dict(report=self.server.port, **query)
        return f"/{name}?" + "&".join(f"{k}={v}" for k, v in query.items())

    def web_process(self, app, other_than=None, timeout=30):
        """The pid of the application's web process (there is one per page), once there is one."""
        found = []

        def look():
            for pid in children_of(app.process.pid):
                try:
                    with open(f"/proc/{pid}/comm") as c:
                        name = c.read().strip()
                except OSError:
                    continue
                if name.startswith("WebKitWebProc") and pid != other_than:
                    found.append(pid)
                    return True
            return False

        self.assertTrue(wait_until(look, timeout), "no web process")
        return found[0]


class StartupTest(DesktopCase):
    def test_main_window_opens_maximised_and_closing_it_ends_the_process(self):
        app = self.start()
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window, "window main did not map")
        state = self.display.window_state(window)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state)
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state)
        self.display.close_window(window)
        code, _ = app.wait(30)
        self.assertEqual(code, 0)

    def test_local_storage_outlives_a_restart(self):
        home = tempfile.mkdtemp(prefix="morvenline-desktop-")
        self.addCleanup(shutil.rmtree, home, True)
        first = self.start(self.page("storage.html", mode="write"), home=home)
        self.server.expect("written")
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window)
        self.display.close_window(window)
        self.assertEqual(first.wait(30)[0], 0)
        self.start(self.page("storage.html", mode="read"), home=home)
        self.assertEqual(self.server.expect("read"), {"restaurant": "kovai-kitchen"})

    @unittest.skipUnless(shutil.which("dbus-daemon"), "needs dbus-daemon for a session bus")
    def test_a_start_on_a_session_bus_writes_no_warning(self):
        # A session bus of the test's own, as a desktop session has: the toolkit asks it for the
        # accessibility bus (and the engine for what it needs), with its accessibility on.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(bus.wait)
        self.addCleanup(bus.kill)
        address = bus.stdout.readline().strip()
        self.assertTrue(address.startswith("unix:"), address)
        app = self.start(extra_env={"DBUS_SESSION_BUS_ADDRESS": address, "NO_AT_BRIDGE": None})
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window, "window main did not map")
        # The start page loads and draws meanwhile.
        self.assertFalse(wait_until(lambda: app.process.poll() is not None, 3), "it ended")
        self.display.close_window(window)
        code, err = app.wait(30)
        self.assertEqual(code, 0, err)
        self.assertEqual(err, "")

    def test_failing_context_exits_101_with_one_line_and_no_window(self):
        app = self.start(extra_env={"MORVENLINE_TEST_FAIL_APP_CONTEXT": "1"})
        code, err = app.wait(30)
        self.assertEqual(code, 101)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertTrue(err.endswith("\n"))
        self.assertEqual(self.display.windows_named("Morvenline"), [])

    def test_failing_application_build_exits_101_with_a_fatal_report(self):
        # Without a display the framework cannot build the application.
        app = self.start(extra_env={"DISPLAY": None, "WAYLAND_DISPLAY": None})
        code, err = app.wait(30)
        self.assertEqual(code, 101)
        self.assertIn("running the application", err)


class WebProcessEndTest(DesktopCase):
    def test_a_page_whose_process_crashed_is_loaded_again_a_few_times(self):
        app = self.start(self.page("revive.html"))
        named = {"ok": True, "value": "Morvenline"}
        self.assertEqual(self.server.expect("loaded"), {"loads": 1, "name": named})
        process = None
        for loads in (2, 3, 4):
            process = self.web_process(app, other_than=process)
            os.kill(process, signal.SIGKILL)
            self.assertEqual(self.server.expect("loaded"), {"loads": loads, "name": named})
        # The fourth end within the minute: the page is left, the application goes on.
        os.kill(self.web_process(app, other_than=process), signal.SIGKILL)
        with self.assertRaises(AssertionError):
            self.server.expect("loaded", timeout=5)
        self.assertIsNone(app.process.poll())
        window = self.display.wait_for_window("Morvenline")
        self.display.close_window(window)
        code, err = app.wait(30)
        self.assertEqual(code, 0, err)
        self.assertEqual(err.count("the page's process crashed; reloading the page"), 3, err)
        self.assertIn("the page's process crashed again; not reloading it", err)


class EnginePaintingTest(DesktopCase):
    def test_without_a_gpu_the_pages_paint_on_the_cpu_unless_the_environment_says_otherwise(self):
        if glob.glob("/dev/dri/renderD*"):
            self.skipTest("this machine has a GPU")
        for given, expected in ((None, "0"), ("2", "2")):
            app = self.start(extra_env={"WEBKIT_SKIA_GPU_PAINTING_THREADS": given})
            with open(f"/proc/{self.web_process(app)}/environ", "rb") as f:
                env = dict(item.split(b"=", 1) for item in f.read().split(b"\0") if b"=" in item)
            self.assertEqual(env.get(b"WEBKIT_SKIA_GPU_PAINTING_THREADS"), expected.encode(), given)
            app.stop()


class BareDisplayTest(DesktopCase):
    """A display without a window manager (Xvfb alone, as `xvfb-run scripts/run` gives)."""

    window_manager = False

    def test_main_window_fills_the_screen_when_no_window_manager_can_maximise_it(self):
        self.start()
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window, "window main did not map")
        # Nothing maximises it here: the window opens at the monitor's work area itself (the whole
        # 1280 x 1024 screen, which no panel takes a part of).
        self.assertEqual(self.display.window_geometry(window), (1280, 1024))
        self.assertEqual(self.display.window_position(window), (0, 0))


def session_socket_name(display):
    """The session's abstract socket name, made as the program makes it: the identifier, the user,
    the display without its screen, and a hash of the runtime folder."""
    digest = 14695981039346656037
    for byte in display.env.get("XDG_RUNTIME_DIR", "").encode():
        digest = ((digest ^ byte) * 1099511628211) % 2**64
    return f"com.morvenline.pc/{os.getuid()}/{display.name}/{digest:016x}"


class SingleCopyTest(DesktopCase):
    """One copy per user session: a second start hands over to the running one and ends."""

    def test_a_second_start_brings_the_first_window_back_and_ends(self):
        first = self.start()
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window, "window main did not map")
        self.display.run("xdotool", "windowminimize", "--sync", window)
        self.assertTrue(wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" in self.display.window_state(window), 10))

        # Started again in the same session (another home, the display named with its screen).
        second = self.start(extra_env={"DISPLAY": self.display.name + ".0"})
        code, err = second.wait(30)
        self.assertEqual(code, 0, err)
        self.assertIsNone(first.process.poll(), "the first copy ended")
        self.assertTrue(wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" not in self.display.window_state(window), 10),
            "the first window stayed minimised")
        self.assertTrue(wait_until(lambda: self.display.run(
            "xdotool", "getactivewindow").stdout.strip() == window, 10),
            "the first window did not come to the front")
        self.assertEqual(self.display.windows_named("Morvenline"), [window])

        # A copy that was killed leaves nothing behind that would stop the next start.
        first.stop()
        self.assertTrue(wait_until(lambda: not self.display.windows_named("Morvenline"), 10))
        third = self.start()
        self.assertIsNotNone(self.display.wait_for_window("Morvenline"), "the next start showed no window")
        self.assertIsNone(third.process.poll(), "the next start ended")

    def test_silent_callers_do_not_keep_a_second_start_from_handing_over(self):
        first = self.start()
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window, "window main did not map")

        # Local programs of this user that connect to the session's socket and say nothing, more
        # of them than the listener's queue holds; each keeps its connection open.
        silent = []
        self.addCleanup(lambda: [s.close() for s in silent])
        for _ in range(40):
            caller = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            caller.setblocking(False)
            try:
                caller.connect(b"\0" + session_socket_name(self.display).encode())
            except BlockingIOError:  # the queue is full
                caller.close()
                continue
            silent.append(caller)
        self.assertGreaterEqual(len(silent), 15)

        second = self.start()
        try:
            code, err = second.wait(60)
        except subprocess.TimeoutExpired:
            self.fail("the second start did not hand over: a second copy runs")
        self.assertEqual(code, 0, err)
        self.assertNotIn("starting a second one", err)
        self.assertIsNone(first.process.poll(), "the first copy ended")
        self.assertEqual(self.display.windows_named("Morvenline"), [window])

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root and setpriv to hold the name as another user")
    def test_a_name_held_by_another_user_does_not_stop_the_start(self):
        name = session_socket_name(self.display)
        holder = subprocess.Popen(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", sys.executable, "-c",
             "import socket, sys, time\n"
             "s = socket.socket(socket.AF_UNIX)\n"
             "s.bind(b'\\0' + sys.argv[1].encode()); s.listen(4); print('held', flush=True)\n"
             "while True:\n"
             "    c, _ = s.accept(); c.sendall(b'ok\\n'); c.close()\n", name],
            stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "held")

        # Another user's program that answers like a copy neither takes this user's start away
        # nor is asked to present anything.
        app = self.start()
        self.assertIsNotNone(self.display.wait_for_window("Morvenline"),
                             "the start ended on another user's answer")
        self.assertIsNone(app.process.poll(), "the start ended on another user's answer")
        app.stop()
        self.assertIn("held by another user's program", app.output[1])


class BridgeTest(DesktopCase):
    def test_commands_reach_the_handler_the_plugins_and_the_permission_check(self):
        printer = PrinterListener()
        self.addCleanup(printer.stop)
        self.start(self.page("bridge.html", printer=printer.port))
        r = self.server.expect("bridge")
        self.assertTrue(r["hasBridge"])
        self.assertEqual(r["metadata"], {"windowLabel": "main", "webviewLabel": "main"})
        self.assertEqual(r["ping"], {"ok": True, "value": True})
        self.assertTrue(printer.accepted.wait(5), "the printer listener saw no connection")
        self.assertEqual(r["capital"], {"ok": False, "error": "Command Ping_printer not found"})
        self.assertEqual(r["blank"], {"ok": False, "error": "Command ping_printer  not found"})
        self.assertEqual(r["unknown"], {"ok": False, "error": "Command open_cash_drawer not found"})
        self.assertEqual(r["notAllowed"], {
            "ok": False, "error": "Command plugin:window|set_title not allowed by ACL"})
        self.assertEqual(r["notRegistered"], {"ok": False, "error": "Command read_file not found"})
        self.assertEqual(r["appName"], {"ok": True, "value": "Morvenline"})
        self.assertEqual(r["appVersion"], {"ok": True, "value": "1.0.1"})
        self.assertEqual(r["appIdentifier"], {"ok": True, "value": "com.morvenline.pc"})
        self.assertEqual(r["maximized"], {"ok": True, "value": True})
        self.assertEqual(r["title"], {"ok": True, "value": "Morvenline"})
        self.assertEqual(len(r["monitors"]["value"]), 1)
        screen = {"width": 1280, "height": 1024}
        self.assertEqual(r["current"]["value"]["size"], screen)
        inner = r["innerSize"]["value"]
        self.assertEqual(inner["width"], 1280)  # maximised: as wide as the screen
        self.assertGreater(inner["height"], 900)
        self.assertEqual(r["webviews"],
                         {"ok": True, "value": [{"label": "main", "windowLabel": "main"}]})
        self.assertEqual(r["concurrent"], [{"ok": True, "value": "Morvenline"}] * 20)

    def test_pages_of_another_origin_get_no_bridge_and_are_refused(self):
        self.start(self.page("foreign.html"))
        self.assertEqual(self.server.expect("opened"), {"ok": True, "value": None})
        r = self.server.expect("foreign")
        self.assertEqual(r["bridge"], "undefined")
        # The handler lives in the bridge's own script world; the page reaches the native side only
        # through the relay, which sends the frame's origin, and the native side refuses it.
        self.assertFalse(r["handler"])
        self.assertEqual(r["direct"],
                         {"ok": False, "error": "Refused: the page is not one of the application's own"})
        self.assertEqual(r["plain"],
                         {"ok": False, "error": "Refused: the page is not one of the application's own"})

    def test_events_reach_the_listeners_they_target(self):
        self.start(self.page("events.html"))
        r = self.server.expect("events")
        self.assertEqual(len(set(r["ids"].values())), 4, "event ids must differ")
        for step in ("unlisten", "emit", "emitTo"):
            self.assertEqual(r[step], {"ok": True, "value": None}, step)
        self.assertFalse(r["badTarget"]["ok"])
        payloads = {name: [m["payload"] for m in got] for name, got in r["seen"].items()}
        self.assertEqual(payloads["any"], [{"n": 1}, {"n": 2}])
        self.assertEqual(payloads["main"], [{"n": 1}, {"n": 2}])
        self.assertEqual(payloads["other"], [{"n": 1}])  # emit_to another label passes it by
        self.assertEqual(payloads["gone"], [])
        self.assertEqual({m["event"] for m in r["seen"]["any"]}, {"test://note"})
        self.assertEqual([m["id"] for m in r["seen"]["main"]], [r["ids"]["main"]] * 2)

    def test_every_call_of_a_long_mixed_run_is_answered(self):
        # Resolving and rejecting calls interleaved, tens of thousands of them: each gets its reply
        # and the application stays up.
        app = self.start(self.page("stress.html", n=3000, skip="bare"))
        self.assertEqual(self.server.expect("done", timeout=240), {"total": 18000 * 2})
        self.assertIsNone(app.process.poll())


class StuckPrinterTest(DesktopCase):
    def test_bills_stuck_on_a_dead_printer_hold_back_no_other_command(self):
        # A printer that never accepts a connection: a bill has no connect time-out of its own, so
        # each one stays in its connection attempt. More of them than there are cores.
        stuck = FullBacklogListener()
        self.addCleanup(stuck.stop)
        healthy = PrinterListener()
        self.addCleanup(healthy.stop)
        silent = FullBacklogListener()
        self.addCleanup(silent.stop)
        bills = 2 * (os.cpu_count() or 1) + 4
        app = self.start(self.page("stuck.html", stuck=stuck.port, healthy=healthy.port,
                                   silent=silent.port, bills=bills))
        r = self.server.expect("stuck", timeout=60)
        self.assertEqual(r["billsSettled"], 0, "the bills were meant to be stuck")
        # A ping to a healthy printer answers true within its 2 s bound.
        self.assertEqual((r["ping"]["ok"], r["ping"].get("value")), (True, True), r["ping"])
        self.assertLess(r["ping"]["ms"], 2000)
        for ping in r["pings"]:
            self.assertEqual((ping["ok"], ping.get("value")), (True, True), ping)
            self.assertLess(ping["ms"], 2000)
        # A report to a silent printer fails within its 3 s (with a margin for the bridge).
        report = r["dailyReport"]
        self.assertEqual(report["error"],
                         'Daily report print failed: Io("Io(\\"connection timed out\\")")')
        self.assertGreater(report["ms"], 2900)
        self.assertLess(report["ms"], 3000 + 1000)
        print(f"ping while {bills} bills are stuck: {r['ping']['ms']:.1f} ms; 8 at once: "
              f"{max(p['ms'] for p in r['pings']):.1f} ms at most; report to a silent printer: "
              f"{report['ms']:.0f} ms", file=sys.stderr)

        # Standard output: every line whole, the nine pings' and the bills' alike.
        app.stop()
        up = f"127.0.0.1:{healthy.port}"
        lines = app.output[0].splitlines()
        expected = {f"Pinging printer at {up}", f"Successfully connected to printer at {up}"}
        expected |= {f"Printing bill (Order ID: STUCK-{n}) to printer 127.0.0.1:{stuck.port}"
                     for n in range(bills)}
        for line in lines:
            self.assertIn(line, expected)
        self.assertEqual(lines.count(f"Pinging printer at {up}"), 9)
        self.assertEqual(lines.count(f"Successfully connected to printer at {up}"), 9)
        self.assertEqual(len(lines), 18 + bills)


class WindowsTest(DesktopCase):
    def test_page_created_window_and_web_view(self):
        self.start(self.page("windows.html"))
        created = self.server.expect("created")
        self.assertEqual(created["create"], {"ok": True, "value": None})
        self.assertEqual(created["windowEvent"]["event"], "morvenline://created")
        # A creation that fails answers the call and reports itself as an error event.
        self.assertEqual(created["duplicate"], {"ok": True, "value": None})
        self.assertEqual(created["duplicateEvent"]["event"], "morvenline://error")
        self.assertIn("already exists", created["duplicateEvent"]["payload"])
        self.assertEqual(created["createWebview"], {"ok": True, "value": None})
        self.assertEqual(created["webviewEvent"]["event"], "morvenline://created")
        self.assertEqual(created["webviewError"], {"ok": True, "value": None})
        self.assertIn("No-Such-Window", created["webviewErrorEvent"]["payload"])
        self.assertEqual(created["missingLabel"], {
            "ok": False,
            "error": "invalid args `label` for command `create`: missing required key label"})

        child = self.server.expect("child")
        self.assertEqual(child["metadata"],
                         {"windowLabel": "OrderStatus-1", "webviewLabel": "OrderStatusWebview-1"})
        self.assertEqual(child["path"], "/child.html")
        self.assertEqual(child["origin"], "morvenline://localhost")
        self.assertEqual(child["appName"], {"ok": True, "value": "Morvenline"})
        self.assertEqual(child["visible"], {"ok": True, "value": True})
        # A window the pages create is granted like window main.
        self.assertTrue(child["store"]["ok"], child["store"])
        self.assertEqual(child["notAllowed"], {
            "ok": False, "error": "Command plugin:window|set_focus not allowed by ACL"})
        # Local storage is shared by every window; session storage stays with its window.
        self.assertEqual(child["localShared"], "from main")
        self.assertIsNone(child["sessionOwn"])

        window = self.display.wait_for_window("Extra window")
        self.assertIsNotNone(window, "the page-created window did not map")
        self.server.go.set()

        closed = self.server.expect("closed")
        self.assertEqual(closed["close"], {"ok": True, "value": None})
        self.assertEqual(closed["closeEvent"]["event"], "morvenline://close-requested")
        # A close request with a listener leaves the decision to the page: still open.
        self.assertIn("OrderStatus-1", closed["stillThere"]["value"])
        self.assertEqual(closed["destroy"], {"ok": True, "value": None})
        self.assertEqual(closed["destroyedEvent"]["event"], "morvenline://destroyed")
        self.assertEqual(closed["after"], {"ok": True, "value": ["main"]})
        self.assertEqual(self.display.windows_named("Extra window"), [])

    def test_a_command_outlives_the_window_that_started_it(self):
        printer = FullBacklogListener()
        self.addCleanup(printer.stop)
        app = self.start(self.page("linger.html", printer=printer.port))
        self.server.expect("child-started")
        after = self.server.expect("after")
        self.assertEqual(after["windows"], {"ok": True, "value": ["main"]})
        self.assertEqual(after["name"], {"ok": True, "value": "Morvenline"})
        self.assertIsNone(app.process.poll(), "the application ended")


class ShippedExecutableTest(DesktopCase):
    SEAMS = {
        "MORVENLINE_AUTOMATION": "1",
        "MORVENLINE_TEST_START_PATH": "/child.html",
        "MORVENLINE_BENCH_BARE_HANDLER": "1",
        "MORVENLINE_TEST_FAIL_APP_CONTEXT": "1",
    }

    def test_the_shipped_executable_honours_no_test_seam(self):
        shipped = os.environ["MORVENLINE_SHIPPED_APP"]
        # The shipped executable does not even hold the names; the test executable does.
        with open(shipped, "rb") as f:
            shipped_bytes = f.read()
        with open(EXECUTABLE, "rb") as f:
            test_bytes = f.read()
        for name in self.SEAMS:
            self.assertNotIn(name.encode(), shipped_bytes, name)
            self.assertIn(name.encode(), test_bytes, name)

        # Each variable set on its own: the ordinary start (window main maximised, the process
        # running, exit code 0 when the window is closed), as with none.
        for name, value in self.SEAMS.items():
            with self.subTest(name):
                env = {name: value}
                if name == "MORVENLINE_AUTOMATION":
                    # What WebKitWebDriver sets: the address of the inspector server, on loopback.
                    probe = socket.socket()
                    probe.bind(("127.0.0.1", 0))
                    env["WEBKIT_INSPECTOR_SERVER"] = f"127.0.0.1:{probe.getsockname()[1]}"
                    probe.close()
                app = App(shipped, self.display, extra_env=env)
                self.addCleanup(app.stop)
                window = self.display.wait_for_window("Morvenline")
                self.assertIsNotNone(window, "window main did not map")
                self.assertIsNone(app.process.poll(), "the application ended")
                self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", self.display.window_state(window))
                self.display.close_window(window)
                code, _ = app.wait(30)
                self.assertEqual(code, 0)


class AutomationTest(DesktopCase):
    def test_webdriver_drives_window_main_and_its_bridge(self):
        driver = WebDriver(EXECUTABLE, self.display)
        self.addCleanup(driver.stop)
        session = driver.new_session()
        self.assertIn("sessionId", session, session)
        sid = session["sessionId"]
        self.assertEqual(session["capabilities"]["browserName"], "Morvenline")
        self.assertEqual(driver.request("GET", f"/session/{sid}/url"), "morvenline://localhost/")
        self.assertEqual(driver.request("GET", f"/session/{sid}/title"), "Morvenline test")
        script = ("const done = arguments[0];"
                  "window.__MORVENLINE__.invoke('plugin:app|name', {}).then(done, e => done('error ' + e));")
        self.assertEqual(driver.request("POST", f"/session/{sid}/execute/async",
                                        {"script": script, "args": []}), "Morvenline")
        driver.request("POST", f"/session/{sid}/url", {"url": "morvenline://localhost/child.html"})
        self.assertEqual(driver.request("GET", f"/session/{sid}/title"), "Child page")
        driver.request("DELETE", f"/session/{sid}")


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)

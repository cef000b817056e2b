"""The real executable against hostile input: values nested past the limit through the store (set,
get, save, a restart with the file, a file nested 60,000 deep), a frame of another origin that
knows the bridge's token, and texts that are not valid Unicode.

Usage: hostile_input_test.py <executable> [unittest names...]"""

import json
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_harness import App, Display, PrinterListener, RELAY_CALL_JS, ReportServer  # noqa: E402

EXECUTABLE = None
FOREIGN = "Refused: the page is not one of the application's own"

# Served on the test's listener (another origin) inside an application page; it gets the token from
# the page that embeds it and tries the commands with it.
FOREIGN_FRAME = """<!doctype html><html><head><meta charset="utf-8"><title>Foreign frame</title>
<script>
""" + RELAY_CALL_JS + """
const params = new URLSearchParams(location.search);
window.addEventListener("message", async (event) => {
  const token = event.data && event.data.token;
  const message = (c, a) => JSON.stringify({ t: token, c, a });
  const printer = Number(params.get("printer"));
  const handlers = window.webkit && window.webkit.messageHandlers;
  const result = {
    token: typeof token === "string" && token.length > 0,
    bridge: typeof window.__MORVENLINE__,
    handler: !!(handlers && handlers.morvenline),
    ping: await relayCall(message("ping_printer", { ip: "127.0.0.1", port: printer })),
    report: await relayCall(message("print_daily_report", { ip: "127.0.0.1", port: printer })),
    load: await relayCall(message("plugin:store|load", { path: "foreign.json" })),
    name: await relayCall(message("plugin:app|name", {})),
  };
  await fetch("/report/frame", { method: "POST", body: JSON.stringify(result) });
});
parent.postMessage("ready", "*");
</script></head><body>foreign frame</body></html>"""


class HostileCase(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.stop)
        self.server = ReportServer()
        self.addCleanup(self.server.stop)
        self.home = tempfile.mkdtemp(prefix="morvenline-hostile-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.folder = os.path.join(self.home, "data", "com.morvenline.pc")
        os.makedirs(self.folder)

    def start(self, name, **query):
        query = dict(report=self.server.port, **query)
        path = f"/hostile/{name}?" + "&".join(f"{k}={v}" for k, v in query.items())
        app = App(EXECUTABLE, self.display, path, home=self.home)
        self.addCleanup(app.stop)
        return app

    def close(self, app):
        window = self.display.wait_for_window("Morvenline")
        self.assertIsNotNone(window)
        self.display.close_window(window)
        code, err = app.wait(30)
        self.assertEqual(code, 0, err)


class NestingTest(HostileCase):
    def test_nested_store_value_through_set_get_save_and_a_restart_with_the_file(self):
        depth = 60000
        deep_text = '{"restaurant_settings": ' + "[" * depth + "]" * depth + "}"
        with open(os.path.join(self.folder, "deep.json"), "w") as f:
            f.write(deep_text)

        first = self.start("nested.html", mode="write")
        w = self.server.expect("written", timeout=60)
        self.assertTrue(w["opened"]["ok"], w["opened"])
        self.assertEqual(w["deepest"], {"ok": True, "value": None})
        too_deep = ("invalid args for command `plugin:store|set`: "
                    "JSON nesting is deeper than 128 levels")
        self.assertEqual(w["tooDeep"], {"ok": False, "error": too_deep})
        # The page's own JSON.stringify may give up first; either way the call rejects.
        self.assertFalse(w["huge"]["ok"], w["huge"])
        # A text 60,000 deep made by the page itself reaches the native side and is refused there.
        self.assertEqual(w["hugeText"], {"ok": False, "e": too_deep})
        self.assertTrue(w["got"], "the value at the limit came back whole")
        self.assertEqual(w["keys"], {"ok": True, "value": ["deepest"]})
        self.assertEqual(w["saved"], {"ok": True, "value": None})
        self.close(first)

        with open(os.path.join(self.folder, "nested.json")) as f:
            text = f.read()
        self.assertLess(len(text), 100_000)
        self.assertEqual(list(json.loads(text)), ["deepest"])

        second = self.start("nested.html", mode="read")
        r = self.server.expect("read", timeout=60)
        self.assertTrue(r["opened"]["ok"], r["opened"])
        self.assertTrue(r["got"], "the saved value read back after the restart")
        self.assertFalse(r["deepFile"]["ok"])
        self.assertIn("JSON nesting is deeper than 128 levels", r["deepFile"]["error"])
        self.assertEqual(r["after"], {"ok": True, "value": "Morvenline"})
        self.assertIsNone(second.process.poll(), "the application ended")
        self.close(second)
        with open(os.path.join(self.folder, "deep.json")) as f:
            self.assertEqual(f.read(), deep_text, "the refused file is left as it was")


class FrameOriginTest(HostileCase):
    def test_a_foreign_frame_with_the_token_is_refused(self):
        printer = PrinterListener()
        self.addCleanup(printer.stop)
        self.server.pages["foreign-frame"] = FOREIGN_FRAME
        app = self.start("frames.html", printer=printer.port)
        own = self.server.expect("own")
        self.assertEqual(own["own"], {"ok": True, "value": "Morvenline"})
        self.assertTrue(own["leaked"])
        r = self.server.expect("frame")
        self.assertTrue(r["token"], "the frame was given the token")
        self.assertEqual(r["bridge"], "undefined")
        self.assertFalse(r["handler"])
        self.assertEqual(r["ping"], {"ok": False, "error": FOREIGN})
        self.assertEqual(r["report"], {"ok": False, "error": FOREIGN})
        self.assertEqual(r["load"],
                         {"ok": False, "error": "Command plugin:store|load not allowed by ACL"})
        self.assertEqual(r["name"],
                         {"ok": False, "error": "Command plugin:app|name not allowed by ACL"})
        time.sleep(0.5)
        self.assertFalse(printer.accepted.is_set(), "the frame reached the printer")
        self.assertFalse(os.path.exists(os.path.join(self.folder, "foreign.json")))
        self.close(app)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "foreign.json")))


class UnicodeTest(HostileCase):
    def test_lone_surrogates_are_an_argument_error(self):
        printer = PrinterListener()
        self.addCleanup(printer.stop)
        self.start("surrogate.html", printer=printer.port)
        r = self.server.expect("surrogate")
        for command, key in (("ping_printer", "ping"), ("ping_printer", "lowHalf"),
                             ("plugin:store|load", "store")):
            self.assertEqual(r[key], {"ok": False, "error": f"invalid args for command `{command}`: "
                                      "a text is not valid Unicode (a lone surrogate)"}, key)
        self.assertFalse(printer.accepted.is_set())
        self.assertTrue(r["pair"]["ok"], r["pair"])


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv[1])
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)

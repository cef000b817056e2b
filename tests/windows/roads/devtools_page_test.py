"""The Windows roads' page driver (devtools.py) on Debian's Chromium, headless, against small pages
of a loopback HTTP server: clicks are the browser's own trusted mouse events at the element's
centre and are refused while another element covers it, typing replaces a field's text with
trusted input, scripts carry elements both ways and name a node that has left the page, and a
window the page opens is a second target to switch to.

Usage: devtools_page_test.py [unittest names...]"""

import http.server
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "e2e"))
from devtools import Browser, DevToolsError  # noqa: E402
from windows_harness import DevToolsPage, chromium_of_profile, kill_chromium_of  # noqa: E402

CHROMIUM = os.environ.get("MORVENLINE_CHROMIUM", "/usr/bin/chromium")

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>driver</title><style>
body { margin: 0; height: 3000px; }
#target { position: absolute; left: 100px; top: 50px; width: 200px; height: 40px; }
#covered { position: absolute; left: 100px; top: 150px; width: 200px; height: 40px; }
#veil { position: absolute; left: 0; top: 120px; width: 400px; height: 100px; background: #0008; }
#far { position: absolute; left: 100px; top: 2500px; width: 80px; height: 30px; }
</style></head><body>
<button id="target">Target</button>
<button id="covered">Covered</button><div id="veil" class="veil"></div>
<button id="far">Far</button>
<input id="name" value="old text"><input id="port" type="number" value="9100">
<script>
window.clicks = [];
for (const b of document.querySelectorAll('button'))
  b.addEventListener('click', (e) => clicks.push({ id: b.id, trusted: e.isTrusted,
    x: e.clientX, y: e.clientY, rect: b.getBoundingClientRect().toJSON() }));
window.inputs = [];
for (const f of document.querySelectorAll('input'))
  f.addEventListener('input', (e) => inputs.push({ id: f.id, trusted: e.isTrusted, value: f.value }));
</script></body></html>"""


class Pages(http.server.ThreadingHTTPServer):
    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                body = PAGE.encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
        super().__init__(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()
        self.base = f"http://127.0.0.1:{self.server_address[1]}/"


class DevToolsPageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pages = Pages()
        cls.profile = tempfile.mkdtemp(prefix="morvenline-devtools-")
        cls.chromium = subprocess.Popen(
            [CHROMIUM, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
             "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--password-store=basic",
             f"--user-data-dir={cls.profile}", "--remote-debugging-port=0",
             "--window-size=800,600", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cls.browser = Browser.of_profile(cls.profile)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        cls.chromium.terminate()
        try:
            cls.chromium.wait(10)
        except subprocess.TimeoutExpired:
            cls.chromium.kill()
        kill_chromium_of(cls.profile)
        shutil.rmtree(cls.profile, ignore_errors=True)
        cls.pages.shutdown()

    def setUp(self):
        target = self.browser.send("Target.createTarget", {"url": self.pages.base})["targetId"]
        self.addCleanup(self.browser.send, "Target.closeTarget", {"targetId": target})
        self.page = DevToolsPage(self.browser, target)
        self.addCleanup(self.page.close)
        self.page.wait_for("#target")

    def test_a_click_is_a_trusted_mouse_click_at_the_centre_and_a_covered_element_is_named(self):
        for css, centre in (("#target", (200, 70)), ("#far", None)):
            with self.subTest(css):
                self.page.click(self.page.wait_for(css))
                click = self.page.execute("return clicks.pop()")
                self.assertEqual(click["id"], css[1:])
                self.assertTrue(click["trusted"])
                rect = click["rect"]  # scrolled into view first, where needed
                self.assertAlmostEqual(click["x"], rect["x"] + rect["width"] / 2, delta=1)
                self.assertAlmostEqual(click["y"], rect["y"] + rect["height"] / 2, delta=1)
                if centre:
                    self.assertEqual((round(click["x"]), round(click["y"])), centre)
        with self.assertRaises(DevToolsError) as raised:
            self.page.click(self.page.wait_for("#covered"), patience=0.5)
        self.assertIn("element click intercepted", str(raised.exception))
        self.assertIn('class="veil"', str(raised.exception))
        self.assertEqual(self.page.execute("return clicks"), [])
        # Once the veil has gone, the click goes through.
        self.page.execute("setTimeout(() => document.querySelector('#veil').remove(), 600)")
        self.page.click(self.page.wait_for("#covered"), patience=5)
        self.assertEqual(self.page.execute("return clicks.map((c) => c.id)"), ["covered"])

    def test_typing_replaces_the_fields_text_with_trusted_input(self):
        for css, text in (("#name", "Priya"), ("#port", "9107"), ("#name", "")):
            with self.subTest(css=css, text=text):
                field = self.page.wait_for(css)
                self.page.execute("inputs.length = 0")
                self.page.type(field, text)
                self.assertEqual(self.page.execute("return arguments[0].value", {
                    "element-6066-11e4-a52e-4f735466cecf": field}), text)
                inputs = self.page.execute("return inputs")
                self.assertTrue(inputs and all(i["trusted"] for i in inputs), inputs)
                self.assertEqual(inputs[-1]["value"], text)

    def test_scripts_carry_elements_both_ways_and_name_a_node_that_left_the_page(self):
        [first, *rest] = self.page.find_all("button")
        self.assertEqual(len(rest), 2)
        self.assertEqual(self.page.text(first), "Target")
        self.assertEqual(self.page.find_all("#target"), [first])  # the same node, the same id
        self.assertEqual(self.page.execute_async(
            "const [a, b, done] = arguments; setTimeout(() => done(a + b), 50);", 2, 3), 5)
        self.assertEqual(self.page.execute("return { n: null, u: undefined, list: [1, 'a'] }"),
                         {"n": None, "u": None, "list": [1, "a"]})
        self.page.execute("document.querySelector('#target').remove()")
        with self.assertRaises(DevToolsError) as raised:
            self.page.text(first)
        self.assertIn("stale element reference", str(raised.exception))
        with self.assertRaises(DevToolsError) as raised:
            self.page.execute("throw new Error('the page says no')")
        self.assertIn("the page says no", str(raised.exception))

    def test_a_window_the_page_opens_is_a_second_target(self):
        before = self.page.windows()
        self.assertIn(self.page.target, before)
        self.page.execute(f"window.open('{self.pages.base}?second', '_blank')")
        opened = [t for t in self.wait_for_windows(len(before) + 1) if t not in before]
        self.assertEqual(len(opened), 1)
        main = self.page.target
        self.page.switch_to(opened[0])
        self.page.wait_for("#target")
        self.assertTrue(self.page.url().endswith("?second"))
        self.page.execute("window.close()")
        self.assertEqual(self.wait_for_windows(len(before)), before)
        self.page.switch_to(main)
        self.assertFalse(self.page.url().endswith("?second"))

    def wait_for_windows(self, count):
        from desktop_harness import wait_until
        return wait_until(lambda: (lambda w: w if len(w) == count else None)(self.page.windows()),
                          10, 0.1) or self.page.windows()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + sys.argv[1:], verbosity=2)

"""Web view windows opened and closed, several side by side, in the sanitizer build: what the
executable keeps of them afterwards (threads by name, open files, web processes).

    window_churn.py [--windows 50] [--side-by-side 4] [--life-ms 1500]

Each of `side-by-side` loops in the main page opens a web view window on the application's start
page, leaves it `life-ms`, and closes it, `windows` times. Twenty seconds after the last one has
closed, the threads and open files are counted again.

What it showed with the engine of Debian 12 (WebKitGTK 2.50.6): every web view we made is released
(finalized) and no web process is left, yet with four windows side by side and 1.5 s lives the
engine sometimes keeps one thread named "ReceiveQueue" (with an eventfd) for good: 2 and 1 of 100
windows, 3 and 0 of 200, 5 and 8 of 240 (none in a run of 100 with lives of 0 to 1.2 s). With one
window at a time (160) or two side by side (2 x 80) it kept none. Web views not under WebDriver's
control showed it just the same (0 of 100, 8 of 240). The application opens its windows one at a
time, so the soak's page load does too (native_load.js).

Run it inside tests/support/loopback-only, with the environment tests/soak/run sets."""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_driver import ROOT, Soak, children_of, file_kinds, thread_kinds  # noqa: E402

CHURN = """
const [windows, sideBySide, life, done] = arguments;
window.__churn = "running";
const invoke = window.__MORVENLINE__.invoke;
const loop = async (w) => {
  for (let i = 0; i < windows; i++) {
    const label = `churn-${w}-${i}`;
    const options = { label, title: "", visible: false, focus: false, width: 400, height: 300,
                      url: "index.html" };
    await invoke("plugin:webview|create_webview_window", { options });
    await new Promise((r) => setTimeout(r, life));
    await invoke("plugin:window|destroy", { label });
  }
};
Promise.all(Array.from({ length: sideBySide }, (_, w) => loop(w)))
  .then(() => (window.__churn = "done"), (e) => (window.__churn = String(e)));
done("started");
"""


def counts(soak):
    return {"threads": thread_kinds(soak.pid), "files": file_kinds(soak.pid),
            "web processes": len(children_of(soak.pid)) - 1}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows", type=int, default=50, help="windows per loop")
    parser.add_argument("--side-by-side", type=int, default=4, help="loops at once")
    parser.add_argument("--life-ms", type=int, default=1500)
    parser.add_argument("--app", default=os.environ.get(
        "MORVENLINE_SOAK_APP", os.path.join(ROOT, "build/asan/tests/e2e/morvenline-e2e")))
    args = parser.parse_args()
    soak = Soak(os.path.abspath(args.app), 1, sys.stdout)
    try:
        soak.sign_in()
        before = counts(soak)
        soak.page.execute_async(CHURN, args.windows, args.side_by_side, args.life_ms)
        while soak.page.execute("return window.__churn") == "running":
            time.sleep(2)
        outcome = soak.page.execute("return window.__churn")
        time.sleep(20)
        after = counts(soak)
    finally:
        soak.stop()
    print(json.dumps({"outcome": outcome, "windows": args.windows * args.side_by_side,
                      "side by side": args.side_by_side, "life ms": args.life_ms,
                      "before": before, "after": after}, indent=1))
    sys.exit(0 if outcome == "done" else 1)


if __name__ == "__main__":
    main()

"""Web view windows opened and closed, several side by side, in the sanitizer build: what the
executable keeps of them afterwards (threads by name, open files, web processes).

    window_churn.py [--windows 50] [--side-by-side 4] [--life-ms 1500] [--bare]

Each of `side-by-side` loops in the main page opens a web view window on the application's start
page (a bare window with --bare), leaves it `life-ms`, and closes it, `windows` times. Twenty
seconds after the last one has closed, the threads, the open files and the heap in use are counted
again.

What it showed with the engine of Debian 12 (WebKitGTK 2.50.6): every web view, window, content
manager and settings object we make is released (finalized) and no web process is left, yet the
engine kept part of each web view window:
- about 11 to 20 KB of heap in use per web view window: 200 of them (two side by side, 0.5 s
  lives) took the heap in use from 6.4 to 8.7 MB, 200 one at a time (0.3 s lives) from 5.2 to
  9.3 MB, where 200 bare windows took it from 6.4 to 4.6 MB. Heap profiles with full stacks
  (tests/soak/heap_profile) before and after 200 web view windows put it on a text view of the
  toolkit (GtkTextView, with its buffer, layout, adjustments and style objects) that the engine
  makes in every web view's construction, for its key bindings (it connects "backspace",
  "move-cursor" and the other editing signals to it), and forgets when the web view goes: each of
  those stacks grew by exactly 200 allocations, and none of ours did. The application now
  destroys that text view with its window (src/framework/gtk/key_binding_view.cpp): 200 web view
  windows one at a time (0.3 s lives) then took the heap in use from 6.4 to 4.8 MB;
- now and then one thread named "ReceiveQueue" (with an eventfd) for good: with four side by side
  and 1.5 s lives, 2 and 1 of 100 windows, 3 and 0 of 200, 5 and 8 of 240 (none in a run of 100
  with lives of 0 to 1.2 s); two side by side, none of 2 x 80 with 1.5 s lives but 2 of 200 with
  0.5 s; one at a time, none of 160. Web views not under WebDriver's control showed it just the
  same (0 of 100, 8 of 240).
The application opens its windows one at a time, so the soak's page load does too (native_load.js).

Run it inside tests/support/loopback-only, with the environment tests/soak/run sets."""

import argparse
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from soak_driver import (  # noqa: E402
    ROOT, Soak, children_of, file_kinds, heap_in_use_kib, thread_kinds)

CHURN = """
const [windows, sideBySide, life, bare, done] = arguments;
window.__churn = "running";
const invoke = window.__MORVENLINE__.invoke;
const loop = async (w) => {
  for (let i = 0; i < windows; i++) {
    const label = `churn-${w}-${i}`;
    const options = { label, title: "", visible: false, focus: false, width: 400, height: 300 };
    if (!bare) options.url = "index.html";
    await invoke(bare ? "plugin:window|create" : "plugin:webview|create_webview_window", { options });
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
            "web processes": len(children_of(soak.pid)) - 1, "heap in use kib": heap_in_use_kib(soak.pid)}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--windows", type=int, default=50, help="windows per loop")
    parser.add_argument("--side-by-side", type=int, default=4, help="loops at once")
    parser.add_argument("--life-ms", type=int, default=1500)
    parser.add_argument("--bare", action="store_true", help="bare windows, without a web view")
    parser.add_argument("--app", default=os.environ.get(
        "MORVENLINE_SOAK_APP", os.path.join(ROOT, "build/asan/tests/e2e/morvenline-e2e")))
    args = parser.parse_args()
    soak = Soak(os.path.abspath(args.app), 1, sys.stdout)
    try:
        soak.sign_in()
        before = counts(soak)
        soak.page.execute_async(CHURN, args.windows, args.side_by_side, args.life_ms, args.bare)
        while soak.page.execute("return window.__churn") == "running":
            time.sleep(2)
        outcome = soak.page.execute("return window.__churn")
        time.sleep(20)
        after = counts(soak)
    finally:
        soak.stop()
    print(json.dumps({"outcome": outcome, "windows": args.windows * args.side_by_side,
                      "bare": args.bare,
                      "side by side": args.side_by_side, "life ms": args.life_ms,
                      "before": before, "after": after}, indent=1))
    sys.exit(0 if outcome == "done" else 1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""The command bridge's round trip against a bare script message with reply, in the same web view
and run: sequential and concurrent calls of a cheap command.

Usage: bench/bridge_bench.py [executable] [rounds]   (default: build/native/src/host/morvenline-test-app)
Runs on a virtual display of its own (Xvfb + openbox)."""

import os
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "desktop"))
from desktop_harness import App, Display, ReportServer  # noqa: E402


def main():
    executable = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "build/native/src/host/morvenline-test-app")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    display = Display()
    server = ReportServer()
    app = None
    try:
        app = App(executable, display, f"/bench.html?report={server.port}&rounds={rounds}",
                  {"MORVENLINE_BENCH_BARE_HANDLER": "1"})
        result = server.expect("bench", timeout=300)
    finally:
        if app:
            app.stop()
        server.stop()
        display.stop()

    print(f"bridge round trip, {result['rounds']} calls per run, best of 3 (microseconds per call)")
    print(f"{'case':<26}{'sequential':>12}{'x bare':>9}{'concurrent':>13}{'x bare':>9}")
    seq, con = result["sequential"], result["concurrent"]
    for name in ("bare", "pluginCommand", "appCommandNotFound"):
        print(f"{name:<26}{seq[name]:>12.1f}{seq[name] / seq['bare']:>9.2f}"
              f"{con[name]:>13.1f}{con[name] / con['bare']:>9.2f}")
    print(f"added by the bridge, sequential: plugin command {seq['pluginCommand'] - seq['bare']:.1f} us,"
          f" application command {seq['appCommandNotFound'] - seq['bare']:.1f} us")


if __name__ == "__main__":
    main()

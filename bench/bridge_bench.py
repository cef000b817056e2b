#!/usr/bin/env python3
"""The command bridge's round trip against its floor, a bare script message with reply, in the same
web view and run: sequential and concurrent calls of `ping_printer` (a real command on the task
pool) to a loopback port that refuses and to one that listens, an invalid `ping_printer` call, a
plugin command and an unknown name. Every case runs in every round, in an order that turns from
round to round; each figure is the median over the rounds, each ratio the median of the rounds'
ratios to the floor of the same round.

Usage: bench/bridge_bench.py [executable] [rounds] [calls per round]
       (default: build/native/src/host/morvenline-test-app, 9 rounds, 1000 calls)
Runs on a virtual display of its own (Xvfb + openbox). Traffic goes to 127.0.0.1 only."""

import os
import socket
import statistics
import sys
import threading

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(root, "tests", "desktop"))
from desktop_harness import App, Display, ReportServer  # noqa: E402

CASES = ("bare", "pingRefused", "pingListening", "pingInvalidArgs", "pluginCommand",
         "appCommandNotFound")


def refused_port():
    """A loopback port that nobody listens on: connections to it are refused at once."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class Listener:
    """A printer that accepts every connection and closes it, as a ping needs."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(512)
        self.port = self.socket.getsockname()[1]
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            connection.close()

    def stop(self):
        self.socket.close()


def main():
    executable = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        root, "build/native/src/host/morvenline-test-app")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    display = Display()
    server = ReportServer()
    printer = Listener()
    app = None
    try:
        app = App(executable, display,
                  f"/bench.html?report={server.port}&rounds={rounds}&calls={calls}"
                  f"&refused={refused_port()}&listening={printer.port}",
                  {"MORVENLINE_BENCH_BARE_HANDLER": "1"}, capture=False)  # two lines a ping
        result = server.expect("bench", timeout=60 + rounds * calls * 0.01)
    finally:
        if app:
            app.stop()
        printer.stop()
        server.stop()
        display.stop()

    check = result["check"]
    expected = {"pingRefused": {"ok": True, "value": False},
                "pingListening": {"ok": True, "value": True}}
    for name, reply in expected.items():
        if check[name] != reply:
            raise SystemExit(f"{name} replied {check[name]}, not {reply}")
    if check["pingInvalidArgs"].get("ok") is not False:
        raise SystemExit(f"pingInvalidArgs replied {check['pingInvalidArgs']}")

    print(f"bridge round trip, {calls} calls a case in each of {len(result['rounds'])} rounds, "
          "interleaved; median over the rounds (microseconds per call), ratio to the bare "
          "message of the same round")
    print(f"{'case':<22}{'sequential':>12}{'x bare':>9}{'concurrent':>13}{'x bare':>9}")
    for name in CASES:
        line = f"{name:<22}"
        for mode in ("sequential", "concurrent"):
            times = [r[mode][name] for r in result["rounds"]]
            ratios = [r[mode][name] / r[mode]["bare"] for r in result["rounds"]]
            line += f"{statistics.median(times):>{12 if mode == 'sequential' else 13}.1f}"
            line += f"{statistics.median(ratios):>9.2f}"
        print(line)


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Start-up to first paint of the start page: the application against WebKitGTK's own MiniBrowser
# showing the same page, side by side in one run on one virtual display (Xvfb + openbox), the four
# starts of a round one after the other:
#   - the test build's start page (a flat background) against MiniBrowser showing it from disk;
#   - the shipped executable's real start page (the restaurant choice: a photograph blended over
#     dark brown, matched with a tolerance) against MiniBrowser showing the same web build from a
#     loopback HTTP server.
#   bench/startup_bench.sh [runs]     (default 7)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-7}
app=$root/build/native/src/host/morvenline-test-app
shipped=$root/build/native/src/host/morvenline
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
page=$root/tests/fixtures/test-web/index.html
colour=1e6b52         # the test page's background
real_colour=3e2723/48 # the real start page's background, under the blended photograph

work=$(mktemp -d)
cleanup() {
  [ -n "${http_pid:-}" ] && kill "$http_pid" 2>/dev/null || true
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cc -O2 -o "$work/first_paint" bench/first_paint.c -lX11

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
export DISPLAY=":$(head -1 "$work/display")"
openbox --sm-disable >/dev/null 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break; sleep 0.05; done

# The web build, for MiniBrowser, on a loopback port of its own.
port_file=$work/http_port
python3 -c '
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
open(sys.argv[2], "w").write(str(server.server_address[1]))
server.serve_forever()' "$root/web/build" "$port_file" &
http_pid=$!
for _ in $(seq 100); do [ -s "$port_file" ] && break; sleep 0.05; done
real_page=http://127.0.0.1:$(cat "$port_file")/

measure() {  # prints the milliseconds to first paint of one fresh start: colour, then the command
  local home want=$1
  shift
  home=$(mktemp -d -p "$work")
  mkdir -p "$home/cache"
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$work/first_paint" "$want" 30 "$@" || echo timeout
  sleep 0.5
}

app_times=()
mini_times=()
real_times=()
real_mini_times=()
for _ in $(seq "$runs"); do
  app_times+=("$(measure "$colour" "$app")")
  mini_times+=("$(measure "$colour" "$minibrowser" "file://$page")")
  real_times+=("$(measure "$real_colour" "$shipped")")
  real_mini_times+=("$(measure "$real_colour" "$minibrowser" "$real_page")")
done

# A time-out counts as the longest time (it sorts after every number).
median() { printf '%s\n' "$@" | sed 's/^timeout$/1e9/' | sort -g | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
echo "start-up to first paint, $runs runs each, alternating (ms)"
echo "  morvenline-test-app, test page:   ${app_times[*]}"
echo "  MiniBrowser, test page (file):    ${mini_times[*]}"
echo "  morvenline, real start page:      ${real_times[*]}"
echo "  MiniBrowser, real start page:     ${real_mini_times[*]}"
awk -v a="$(median "${app_times[@]}")" -v m="$(median "${mini_times[@]}")" \
  'BEGIN { printf "test page:  median application %.1f ms, MiniBrowser %.1f ms, ratio %.2f\n", a, m, a / m }'
awk -v a="$(median "${real_times[@]}")" -v m="$(median "${real_mini_times[@]}")" \
  'BEGIN { printf "start page: median application %.1f ms, MiniBrowser %.1f ms, ratio %.2f\n", a, m, a / m }'

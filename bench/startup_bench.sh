#!/usr/bin/env bash
# Start-up to first paint of the start page: the application against WebKitGTK's own MiniBrowser
# showing the same page from disk, side by side in one run on one virtual display (Xvfb + openbox).
#   bench/startup_bench.sh [runs]     (default 7; the test build's start page is the page shown)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${1:-7}
app=$root/build/native/src/host/morvenline-test-app
minibrowser=/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser
page=$root/tests/fixtures/test-web/index.html
colour=1e6b52  # the page's background

work=$(mktemp -d)
cleanup() {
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

measure() {  # prints the milliseconds to first paint of one fresh start
  local home
  home=$(mktemp -d -p "$work")
  HOME=$home XDG_DATA_HOME=$home/data XDG_CACHE_HOME=$home/cache XDG_CONFIG_HOME=$home/config \
    GDK_BACKEND=x11 NO_AT_BRIDGE=1 "$work/first_paint" "$colour" 30 "$@"
  sleep 0.5
}

app_times=()
mini_times=()
for _ in $(seq "$runs"); do
  app_times+=("$(measure "$app")")
  mini_times+=("$(measure "$minibrowser" "file://$page")")
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
app_median=$(median "${app_times[@]}")
mini_median=$(median "${mini_times[@]}")
echo "start-up to first paint, $runs runs each, alternating (ms)"
echo "  morvenline-test-app: ${app_times[*]}"
echo "  MiniBrowser (file):  ${mini_times[*]}"
awk -v a="$app_median" -v m="$mini_median" \
  'BEGIN { printf "median: application %.1f ms, MiniBrowser %.1f ms, ratio %.2f\n", a, m, a / m }'

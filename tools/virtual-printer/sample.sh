#!/usr/bin/env bash
# Prints a sample restaurant bill, daily sales report and image bill on the virtual printer and
# leaves what it recorded (.bin, .txt, .png per job) in a folder, default build/virtual-printer-sample.
#   tools/virtual-printer/sample.sh [OUT_DIR]
# Uses the programs of the native build (scripts/build); set BUILD_DIR for another build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build/native}
bin=$build/tools/virtual-printer
out=${1:-$root/build/virtual-printer-sample}

for exe in virtual-printer virtual-printer-sample; do
  if [ ! -x "$bin/$exe" ]; then
    echo "sample.sh: $bin/$exe is missing; build first (scripts/build)" >&2
    exit 1
  fi
done
mkdir -p "$out"
rm -f "$out"/[0-9]*.bin "$out"/[0-9]*.txt "$out"/[0-9]*.png

log=$(mktemp)
"$bin/virtual-printer" --port 0 --out "$out" >"$log" &
printer=$!
trap 'kill "$printer" 2>/dev/null || true; wait "$printer" 2>/dev/null || true; rm -f "$log"' EXIT

# The first line names the port.
for _ in $(seq 100); do
  port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$log")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "${port:-}" ] || { echo "sample.sh: the virtual printer did not start" >&2; exit 1; }

jobs=(bill report image)
for job in "${jobs[@]}"; do
  want=$(( $(grep -c '^job ' "$log" || true) + 1 ))
  # One connection per job, closed when the bytes are written, as the printing commands do.
  "$bin/virtual-printer-sample" "$job" >/dev/tcp/127.0.0.1/"$port"
  # Wait for the job's line before the next job, so the files are numbered in this order.
  for _ in $(seq 100); do
    [ "$(grep -c '^job ' "$log" || true)" -ge "$want" ] && break
    sleep 0.1
  done
done

n=1
for job in "${jobs[@]}"; do
  echo "$job: $out/$n.png ($out/$n.txt)"
  n=$((n + 1))
done
grep '^job ' "$log"

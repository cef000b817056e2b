#!/usr/bin/env bash
# Draws the interface's pictures into static/ with ImageMagick: the restaurant selection's
# background (a heap of coins), the sign-in background (stacked bank notes), the page icon and
# the product logo. The files are committed; run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=static
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Deterministic pseudo-random numbers: awk with a fixed seed.
coins() {
  awk -v seed=7 -v w=2400 -v h=1594 'BEGIN {
    srand(seed);
    for (i = 0; i < 300; i++) {
      r = 50 + int(rand() * 70); x = int(rand() * w); y = int(rand() * h);
      tone = rand();
      if (tone < 0.55) { edge = "#8a6a1f"; face = "#d9b44a"; hi = "#f4dc8a" }
      else if (tone < 0.85) { edge = "#6d6d6d"; face = "#b9b9b9"; hi = "#e8e8e8" }
      else { edge = "#6b3d1e"; face = "#b87333"; hi = "#e0a36b" }
      printf "fill %s circle %d,%d %d,%d\n", edge, x, y, x + r, y;
      printf "fill %s circle %d,%d %d,%d\n", face, x, y, x + r - 6, y;
      printf "fill none stroke %s stroke-width 3 circle %d,%d %d,%d stroke none\n", edge, x, y, x + r - 16, y;
      printf "fill %s circle %d,%d %d,%d\n", hi, x - r / 3, y - r / 3, x - r / 3 + r / 5, y - r / 3;
    }
  }'
}
coins > "$tmp/coins.mvg"
convert -size 2400x1594 xc:'#2b1d12' -draw "$(cat "$tmp/coins.mvg")" \
  -blur 0x1.2 -seed 11 -attenuate 0.35 +noise Gaussian -quality 88 -strip "$out/bg.jpg"

notes() {
  awk -v seed=5 'BEGIN {
    srand(seed);
    split("#6f9a6b #8fb58a #c98fa5 #b5a06a #7d9cc0", colours, " ");
    for (i = 0; i < 60; i++) {
      x = -120 + int(rand() * 1000); y = -80 + int(rand() * 1150);
      c = colours[1 + int(rand() * 5)];
      a = -25 + rand() * 50;
      printf "push graphic-context translate %d,%d rotate %.1f\n", x, y, a;
      printf "fill #00000055 rectangle 6,6 426,206\n";
      printf "fill %s stroke #2f3b2f stroke-width 2 rectangle 0,0 420,200\n", c;
      printf "fill none stroke #ffffff99 stroke-width 3 rectangle 14,14 406,186\n";
      printf "fill #ffffff66 stroke none circle 330,100 380,100\n";
      printf "fill #2f3b2f88 rectangle 40,40 200,60\n";
      printf "fill #2f3b2f66 rectangle 40,140 160,150\n";
      printf "pop graphic-context\n";
    }
  }'
}
notes > "$tmp/notes.mvg"
convert -size 960x1088 xc:'#3b4a3a' -draw "$(cat "$tmp/notes.mvg")" -blur 0x0.8 \
  -seed 3 -attenuate 0.25 +noise Gaussian -strip "PNG24:$out/login_bg.png"

convert -size 128x128 xc:none -fill '#6b7280' -draw 'roundrectangle 4,4 123,123 26,26' \
  -fill '#e5e7eb' -draw 'path "M30 92 L38 40 L64 66 L90 40 L98 92 L84 92 L80 64 L64 80 L48 64 L44 92 Z"' \
  -depth 8 -strip "$out/favicon.png"

sed -n "s/^  '\(.*\)' +\$/\1/p; s/^  '\(.*\)';\$/\1/p" src/lib/brand/logo-svg.ts | tr -d '\n' > "$tmp/logo.svg"
convert -background none -density 310 "$tmp/logo.svg" -resize 3300x3300 \
  -gravity center -extent 3300x3300 -depth 8 -strip "$out/morvenline.png"

ls -l "$out"/bg.jpg "$out"/login_bg.png "$out"/favicon.png "$out"/morvenline.png

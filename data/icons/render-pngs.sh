#!/usr/bin/env bash
# Renders the hand-drawn SVG icons into the PNG sizes that desktops look for; the PNGs are
# committed so that a build needs no image tools.
set -euo pipefail
cd "$(dirname "$0")"
for svg in *.svg; do
  name=${svg%.svg}
  for size in 16 32 48 128; do
    mkdir -p "$size"
    convert -background none -density 300 "$svg" -resize "${size}x${size}" "PNG32:$size/$name.png"
  done
done

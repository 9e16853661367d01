#!/usr/bin/env bash
# Makes docs/terminal-pixels.png: the saver's first frame of picture 1 in real terminals under
# Xvfb, side by side: mlterm with sixel (every pixel) and xterm with half blocks (one pixel in
# sixteen, what a terminal without pixels shows). A speed of 3276 holds the first palette
# step for half a minute, so both show the same colours.
# Usage: tools/make_terminal_picture.sh [BUILD_DIR [OUT_DIR]]   (default: build/default docs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/default}")
saver=$build/quivelon/quivelon
if [ ! -x "$saver" ] || [ ! -f "$build/quiveopt-data/QUIV0001.PIC" ]; then
  echo "make_terminal_picture: build the saver and its data first: cmake --build $build" >&2
  exit 1
fi
script=make_terminal_picture
. tools/docs_script.sh
require_tools "xvfb mlterm xterm xdotool imagemagick" Xvfb mlterm xterm xdotool import convert
out_dir=$(output_dir "${2:-docs}")

work=$(mktemp -d)
servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2> /dev/null || true; done
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" >&2 || rm -rf "$work"
}
trap cleanup EXIT
cp "$build"/quiveopt-data/QUIV0001.PIC "$work/"
"$build/tools/quivepic" starter-options "$work"
# OPT_SPEED, a little-endian 16-bit word at offset 21: 3276 (0x0CCC).
printf '\xcc\x0c' | dd of="$work/QUIVELON.OPT" bs=1 seek=21 conv=notrunc status=none
mkdir -p "$work/home"

# shoot NAME DISPLAY GRAPHICS TERMINAL...: the terminal running the saver, its screen cropped
# to the picture and the colour bar.
shoot() {
  local name=$1 display=$2 graphics=$3 class=$4
  shift 4
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp > /dev/null 2>&1 &
  servers+=($!)
  sleep 1
  HOME=$work/home DISPLAY=$display LANG=C.UTF-8 "$@" -e "$saver" -C "$work" \
    --graphics "$graphics" > /dev/null 2>&1 &
  local terminal=$!
  sleep 3
  # The window itself: no frame or border of the X server's around it.
  DISPLAY=$display import -window "$(DISPLAY=$display xdotool search --class "$class" | head -1)" \
    "$work/$name-screen.png"
  kill "$terminal" 2> /dev/null || true
  # The window's 2-pixel frame shaved, the black around the picture trimmed, a few pixels of
  # it left.
  convert "$work/$name-screen.png" -shave 2x2 -trim +repage \
    -bordercolor black -border 4 "$work/$name.png"
}

shoot sixel :97 sixel mlterm mlterm -g 100x40 --sbmod=none
shoot cells :98 palette xterm xterm -geometry 100x40

# The same height for both (whole pixels, no smoothing), a caption under each.
height=$(identify -format '%h' "$work/sixel.png")
caption() {
  convert "$work/$1.png" -filter point -resize "x$height" -background black -fill white \
    -font DejaVu-Sans -pointsize 18 -gravity south -splice 0x34 -annotate +0+6 "$2" \
    "$work/$1-captioned.png"
}
caption sixel "mlterm, sixel: every pixel"
caption cells "xterm, half blocks: one pixel in sixteen"
convert "$work/sixel-captioned.png" "$work/cells-captioned.png" -background black -splice 16x0 \
  +append -strip "$out_dir/terminal-pixels.png"
echo "made $out_dir/terminal-pixels.png ($(identify -format '%wx%h' "$out_dir/terminal-pixels.png"))"

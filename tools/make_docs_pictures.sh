#!/usr/bin/env bash
# Makes the README's pictures: menu.png (the options menu), preview-1.png to preview-3.png
# (three pictures, each in another palette, rolled for two seconds), saver.png (the saver
# on options saved by the options program, rolled for three seconds), own-picture.png (a
# picture drawn by ImageMagick, encoded by quivepic as picture 1 and shown by the saver) and preview-1.gif to
# preview-3.gif (the same three previews through one full turn of the palette at speed 1,
# made from the program's own headless frames with ImageMagick's convert and gifsicle).
# The program runs headless on a copy of the build's data directory, so the options file
# there stays as it is.
# Usage: tools/make_docs_pictures.sh [BUILD_DIR [OUT_DIR]]   (default: build/default docs)
set -euo pipefail
cd "$(dirname "$0")/.."

build=$(realpath "${1:-build/default}")
program=$build/quiveopt/quiveopt
saver=$build/quivelon/quivelon
if [ ! -x "$program" ] || [ ! -x "$saver" ] || [ ! -f "$build/quiveopt-data/QUIV0001.PIC" ]; then
  echo "make_docs_pictures: build the program and its data first: cmake --build $build" >&2
  exit 1
fi
script=make_docs_pictures
. tools/docs_script.sh
require_tools "imagemagick and gifsicle" convert gifsicle identify
out_dir=$(output_dir "${2:-docs}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/quiveopt-data/QUIV000?.PIC "$build/quiveopt-data/QUIVELON.HLP" "$work/"
# The starter options: picture 1, palette 1, speed 5, no password.
"$build/tools/quivepic" starter-options "$work"

headless() {
  (cd "$work" && "$program" --headless --seed 1 "$@")
}

shoot() {
  local keys=$1 out=$2
  headless --keys "$keys" --settle-ms 2000 --screenshot "$out_dir/$out"
  echo "$out_dir/$out"
}

# One full turn is 240 steps. At speed 1 (a step every 10 ms) it takes 2.4 s: 48 frames,
# one every 5 steps, shown 50 ms each. Every pixel changes colour at every step, so each
# frame carries the whole picture; a turn of 60 frames would pass 1 MB. The rolled palette
# holds the same colours in another order, so gifsicle keeps one colour table for all.
readonly turn_steps=240 steps_per_frame=5 frame_delay_cs=5 max_bytes=1000000

# The preview's frames (the 320-wide ones) of a run that previews for one full turn.
preview_frames() {
  local keys=$1 frames=$2
  mkdir "$frames"
  headless --keys "$keys" --settle-ms $(((turn_steps + 1) * 10)) --frames "$frames"
  identify -format '%w %i\n' "$frames"/*.png | awk '$1 == 320 { print $2 }'
}

animate() {
  local keys=$1 out=$2
  local frames=$work/frames-${out%.gif}
  local all
  mapfile -t all < <(preview_frames "$keys" "$frames")
  if [ "${#all[@]}" -le "$turn_steps" ] || ! cmp -s "${all[0]}" "${all[turn_steps]}"; then
    echo "make_docs_pictures: $out: the preview did not come back to its first frame" >&2
    exit 1
  fi
  local chosen=() i
  for ((i = 0; i < turn_steps; i += steps_per_frame)); do chosen+=("${all[i]}"); done
  # Each PNG frame holds at most 256 colours, so convert keeps them exact.
  convert "${chosen[@]}" +adjoin "$frames/gif-%03d.gif"
  gifsicle -O3 --delay "$frame_delay_cs" --loopcount=forever "$frames"/gif-*.gif \
    -o "$out_dir/$out"
  local bytes
  bytes=$(stat -c %s "$out_dir/$out")
  echo "$out_dir/$out: ${#chosen[@]} frames, $bytes bytes"
  if [ "$bytes" -ge "$max_bytes" ]; then
    echo "make_docs_pictures: $out is $bytes bytes, not under $max_bytes" >&2
    exit 1
  fi
}

# The empty password, then the menu's items: 1 picture, 2 palette, 7 preview.
shoot '\r' menu.png
shoot '\r7\r' preview-1.png
shoot '\r1\r2\r2\r2\r7\r' preview-2.png
shoot '\r1\r8\r2\r6\r7\r' preview-3.png

# Speed 1 through the menu (4), saved (8), then leave (9): the preview takes its speed
# from the options read at start.
headless --keys '\r4\r1\r8\r9\r' > /dev/null
animate '\r7\r' preview-1.gif
animate '\r1\r2\r2\r2\r7\r' preview-2.gif
animate '\r1\r8\r2\r6\r7\r' preview-3.gif

# Picture 4 in palette 5, saved by the options program, then shown by the saver.
(cd "$work" && "$program" --headless --keys '\r1\r4\r2\r5\r8\r9\r' --settle-ms 0 >/dev/null)
(cd "$work" && "$saver" --headless --keys '\w3000;x' --seed 1 --screenshot "$out_dir/saver.png")
echo "$out_dir/saver.png"

# A picture of one's own: drawn by ImageMagick, encoded as picture 1 of a folder of its own
# with the starter options, then shown by the saver.
own=$work/own
mkdir "$own"
"$build/tools/quivepic" starter-options "$own"
convert -seed 7 -size 640x480 plasma:fractal "$own/mine.png"
"$build/tools/quivepic" -C "$own" encode mine.png --picture 1
(cd "$own" && "$saver" --headless --keys '\w3000;x' --seed 1 --screenshot "$out_dir/own-picture.png")
echo "$out_dir/own-picture.png"

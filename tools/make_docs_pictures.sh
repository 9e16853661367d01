#!/usr/bin/env bash
# Makes the README's pictures: menu.png (the options menu), preview-1.png to
# preview-3.png (three pictures, each in another palette, rolled for two seconds) and
# saver.png (the saver on options saved by the options program, rolled for three seconds).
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
mkdir -p "${2:-docs}"
out_dir=$(realpath "${2:-docs}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/quiveopt-data/QUIV000?.PIC "$build/quiveopt-data/QUIVELON.HLP" "$work/"
# The starter options: picture 1, palette 1, no password.
"$build/tools/quivepic" starter-options "$work"

shoot() {
  local keys=$1 out=$2
  (cd "$work" && "$program" --headless --keys "$keys" --settle-ms 2000 --seed 1 \
                            --screenshot "$out_dir/$out")
  echo "$out_dir/$out"
}
# The empty password, then the menu's items: 1 picture, 2 palette, 7 preview.
shoot '\r' menu.png
shoot '\r7\r' preview-1.png
shoot '\r1\r2\r2\r2\r7\r' preview-2.png
shoot '\r1\r8\r2\r6\r7\r' preview-3.png
# Picture 4 in palette 5, saved by the options program, then shown by the saver.
(cd "$work" && "$program" --headless --keys '\r1\r4\r2\r5\r8\r9\r' --settle-ms 0 >/dev/null)
(cd "$work" && "$saver" --headless --keys '\w3000;x' --seed 1 --screenshot "$out_dir/saver.png")
echo "$out_dir/saver.png"

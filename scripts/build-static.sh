#!/usr/bin/env bash
# Builds the given targets statically, with the console host only and no printer backend and without sanitizers, into
# build-static/ (or KELD_STATIC_BUILD_DIR): the programs that the QEMU guest and the benchmark run.
#
#   bash scripts/build-static.sh keld keldpack floppy_guest
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
static=${KELD_STATIC_BUILD_DIR:-$repo/build-static}
cmake -S "$repo" -B "$static" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELD_STATIC=ON -DKELD_WINDOW_HOST=OFF -DKELD_PRINTER=OFF \
  -DKELD_SANITIZE=OFF >/dev/null
cmake --build "$static" --target "$@" >/dev/null

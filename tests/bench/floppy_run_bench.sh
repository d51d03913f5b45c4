#!/usr/bin/env bash
# Benchmark: a full 1.44 MB diskette run onto a virtual floppy through the disk code, once onto a
# matching diskette and once formatting while copying. Prints wall time and peak memory of each.
# Not a test: nothing is asserted, timings vary from machine to machine.
#
#   bash tests/bench/floppy_run_bench.sh
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/keld-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The QEMU test's guest program, built without sanitizers in the static folder they share.
static=${KELD_STATIC_BUILD_DIR:-$repo/build-static}
bash "$repo/scripts/build-static.sh" floppy_guest
cp "$static/tests/floppy_guest" floppy_run

head -c 1474560 /dev/urandom > image.bin
run() {  # run LABEL [force]
  head -c 1474560 /dev/zero > floppy.img
  local start end
  start=$(date +%s%N)
  KELD_DRIVES=A=$work/floppy.img ./floppy_run run a: image.bin ${2:-} > out.txt
  end=$(date +%s%N)
  cmp -s floppy.img image.bin || { echo "$1: the floppy does not hold the image"; exit 1; }
  printf '%-34s %8.1f ms   peak memory %s\n' "$1" "$(( (end - start) / 1000 ))e-3" \
    "$(grep -m1 '^PEAK' out.txt | cut -d' ' -f2-)"
}
run "matching diskette"
run "format while copying (/F)" force
echo "(format while copying includes the one-second pause after the first track is formatted)"

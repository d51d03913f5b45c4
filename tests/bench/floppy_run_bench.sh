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

g++ -std=c++20 -O2 ${KELD_GUEST_CXXFLAGS:-} -I"$repo" -o floppy_run \
  "$repo"/tests/qemu/floppy_guest.cpp "$repo"/tests/qemu/guest_support.cpp \
  "$repo"/disk/*.cpp "$repo"/disk/nt/*.cpp "$repo"/disk/win9x/*.cpp \
  "$repo"/platform/vwin32_addresses.cpp "$repo"/platform/vwin32_device.cpp \
  "$repo"/platform/drives_linux.cpp "$repo"/platform/error_map.cpp "$repo"/platform/media.cpp \
  "$repo"/platform/volume.cpp "$repo"/platform/medium_virtual.cpp "$repo"/platform/medium_faulty.cpp \
  "$repo"/platform/medium_linux_floppy.cpp "$repo"/platform/medium_linux_block.cpp "$repo"/platform/direct_io.cpp \
  "$repo"/platform/whole_disk_linux.cpp \
  "$repo"/payload/disk_geometry.cpp "$repo"/core/restore_state.cpp "$repo"/core/track_position.cpp -lz -pthread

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

#!/usr/bin/env bash
# Benchmark: keldpack's payload on a 1.44 MB diskette of text and programs from /usr/share and
# /usr/bin, against gzip -9 of the same image, at levels 9, 12 (the default) and max, with the
# time each takes beside gzip -9's. Ratios measured side by side in one run; nothing is asserted.
#
#   bash scripts/build.sh && bash tests/bench/diskette_pack_bench.sh
#
# KELD_BUILD names another build folder (default: build/, the release that scripts/build.sh makes).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELD_BUILD:-$repo/build}
keldpack=$build/keldpack
[ -x "$keldpack" ] || { echo "no keldpack in $build (run bash scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/keld-diskette-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
# Sets wall and cpu to the wall and CPU seconds (user + system, all threads) of a command.
timed() {
  local TIMEFORMAT='%R %U %S' real user sys
  { time "$@" >/dev/null 2>&1; } 2>time.out
  read -r real user sys <time.out
  wall=$real cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }')
}

mkfs.fat -C floppy.img 1440 >/dev/null
for f in /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 /usr/bin/gzip /usr/bin/make \
  /usr/bin/diff /usr/bin/tar /usr/bin/sed /usr/bin/grep /usr/share/common-licenses/LGPL-2.1 /usr/bin/find \
  /usr/bin/awk /usr/bin/xargs /usr/bin/cmp; do
  [ -f "$f" ] && mcopy -i floppy.img "$(readlink -f "$f")" "::$(basename "$f")" 2>/dev/null || true
done
gzip9=$(gzip -9 -c floppy.img | wc -c)
timed gzip -9 -c floppy.img
printf 'gzip -9 of the image: %s bytes, %s s wall, %s s CPU\n' "$gzip9" "$wall" "$cpu"
for level in 9 12 max; do
  timed "$keldpack" pack floppy.img -o "floppy-$level.keld" --level $level
  "$keldpack" verify "floppy-$level.keld" >/dev/null || { echo "level $level: the packed file is not sound" >&2; exit 1; }
  payload=$("$keldpack" info "floppy-$level.keld" | awk -F': *' '/^Payload size/ { print $2 + 0 }')
  printf 'keldpack --level %-3s payload %s bytes: %s of gzip -9; %s s wall, %s s CPU (%s processors)\n' \
    "$level" "$payload" "$(ratio "$payload" "$gzip9")" "$wall" "$cpu" "$(nproc)"
done
echo "(goals: level 12 <= 0.97, max <= 0.95 of gzip -9)"

#!/usr/bin/env bash
# Benchmark: a large removable medium restored by keld against a plain zlib program doing the same
# work, the packer against gzip, and the size of the program every packed file carries. Prints
# ratios measured side by side in one run; nothing is asserted, timings vary from run to run.
#
#   bash scripts/build.sh && bash tests/bench/large_image_bench.sh     (several minutes)
#
# KELD_BUILD names another build folder (default: build/, the release that scripts/build.sh makes).
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${KELD_BUILD:-$repo/build}
keld=$build/keld keldpack=$build/keldpack
[ -x "$keld" ] && [ -x "$keldpack" ] || { echo "no keld and keldpack in $build (run bash scripts/build.sh)" >&2; exit 1; }
work=$(mktemp -d /tmp/keld-large-bench.XXXXXX)
hogs=()
cleanup() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export KELD_UI=console

# The reference: inflate the payload's raw DEFLATE stream with zlib, CRC-32 it, write it out in
# pieces of 256 KiB.
cat >reference.c <<'EOF'
#include <stdio.h>
#include <stdlib.h>
#include <zlib.h>
static unsigned char src[8192], dst[262144];
int main(int argc, char** argv) {
  FILE* in = fopen(argv[1], "rb"); FILE* out = fopen(argv[4], "wb");
  long left = atol(argv[3]); uLong crc = crc32(0, Z_NULL, 0);
  z_stream z = {0}; int rc = Z_OK; (void)argc;
  if (!in || !out || fseek(in, atol(argv[2]), SEEK_SET) != 0 || inflateInit2(&z, -15) != Z_OK) return 1;
  setvbuf(out, NULL, _IONBF, 0);
  z.next_out = dst; z.avail_out = sizeof dst;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) { size_t n = fread(src, 1, left < 8192 ? (size_t)left : 8192, in); left -= (long)n;
      if (n == 0) return 1; z.next_in = src; z.avail_in = (uInt)n; }
    rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return 1;
    if (z.avail_out == 0 || rc == Z_STREAM_END) {
      size_t n = sizeof dst - z.avail_out;
      if (n) { crc = crc32(crc, dst, (uInt)n); if (fwrite(dst, 1, n, out) != n) return 1; }
      z.next_out = dst; z.avail_out = sizeof dst;
    }
  }
  fprintf(stderr, "%08lX\n", crc); return fclose(out) != 0;
}
EOF
# Runs a command and prints its wall seconds, CPU seconds (user + system) and peak RSS in KiB.
cat >measure.c <<'EOF'
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
int main(int argc, char** argv) {
  struct timespec a, b; struct rusage ru; int status; (void)argc;
  clock_gettime(CLOCK_MONOTONIC, &a);
  pid_t pid = fork();
  if (pid == 0) { execvp(argv[1], argv + 1); _exit(127); }
  wait4(pid, &status, 0, &ru);
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("%.3f %.3f %ld\n", (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) / 1e9,
         (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6,
         ru.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
EOF
cc -O2 -o reference reference.c -lz
cc -O2 -o measure measure.c

info_field() { "$keldpack" info "$1" | sed -n "s/^$2: *\([0-9]*\).*/\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# A FAT medium of the given size in MiB with about the given MiB of random data and of text.
make_medium() {
  local image=$1 mib=$2 random_mib=$3 text_mib=$4
  mkfs.fat -C "$image" $((mib * 1024)) >/dev/null
  # mkfs.fat may round the file system down to whole tracks; the image is what its boot sector says.
  local sectors
  sectors=$(od -An -tu4 -j32 -N4 "$image" | tr -d ' ')
  [ "$sectors" -gt 0 ] && truncate -s $((sectors * 512)) "$image"
  if [ "$random_mib" -gt 0 ]; then
    head -c $((random_mib << 20)) /dev/urandom >random.bin
    mcopy -i "$image" random.bin ::random.bin
    rm -f random.bin
  fi
  if [ "$text_mib" -gt 0 ]; then
    : >text.txt
    find /usr/share/doc /usr/share/common-licenses -type f \( -name copyright -o -name 'GPL*' \) 2>/dev/null |
      head -2000 | xargs cat >corpus.txt 2>/dev/null || true
    [ -s corpus.txt ] || seq 1 200000 >corpus.txt
    while [ "$(stat -c %s text.txt)" -lt $((text_mib << 20)) ]; do cat corpus.txt >>text.txt; done
    rm -f corpus.txt
    head -c $((text_mib << 20)) text.txt >text.cut && mv text.cut text.txt
    mcopy -i "$image" text.txt ::text.txt
    rm -f text.txt
  fi
}

# Appends a run's "wall cpu rss" to the list in the variable named $1.
keep() { printf -v "$1" '%s%s\n' "${!1}" "$2"; }
# The median of each column of such a list: one slow or fast round moves none of the figures.
medians() {
  awk '{ for (k = 1; k <= 3; ++k) v[k, NR] = $k } END {
    for (k = 1; k <= 3; ++k) {
      for (i = 1; i <= NR; ++i) a[i] = v[k, i]
      for (i = 2; i <= NR; ++i) for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
      printf "%s%s", a[int((NR + 1) / 2)], (k < 3 ? " " : "\n")
    } }' <<<"$1"
}
# Runs a command for measure after the dirty pages of the runs before it have reached the disk:
# otherwise whichever run comes after a writer pays for its writeback.
measured() { sync; ./measure "$@" 2>/dev/null | tail -1; }

# keld's /D= run, Test only and the reference on one packed file, "wall cpu rss" for each: the
# median of five rounds, the three taking turns within a round.
PAUSES=1.7
ROUNDS=5
run_three() {
  local packed=$1 offset length runs_convert="" runs_testonly="" runs_reference=""
  offset=$(info_field "$packed" "Payload offset")
  length=$(info_field "$packed" "Compressed size")
  for _ in $(seq $ROUNDS); do
    keep runs_convert "$(measured "./$packed" /Q /D=out.img </dev/null)"
    rm -f out.img
    keep runs_reference "$(measured ./reference "./$packed" $((offset + 51)) "$length" ref.img)"
    rm -f ref.img
    keep runs_testonly "$(printf 'test\n' | measured "./$packed")"
  done
  convert=$(medians "$runs_convert") testonly=$(medians "$runs_testonly") reference=$(medians "$runs_reference")
}

report_times() {
  local label=$1
  read -r cw cc cr <<<"$convert"
  read -r tw tc tr <<<"$testonly"
  read -r rw rc rr <<<"$reference"
  printf '%-30s %8s %8s %8s  (medians of %s rounds)\n' "$label" "wall s" "CPU s" "RSS KiB" "$ROUNDS"
  printf '  %-28s %8s %8s %8s\n' "/Q /D=out.img" "$cw" "$cc" "$cr" "Test only" "$tw" "$tc" "$tr" \
    "reference (zlib+CRC+write)" "$rw" "$rc" "$rr"
  printf '  CPU ratio /D= %s, Test only %s (goal <= 1.10)\n' "$(ratio "$cc" "$rc")" "$(ratio "$tc" "$rc")"
  printf '  wall less %s s of pauses, ratio /D= %s, Test only %s (goal <= 1.15)\n' "$PAUSES" \
    "$(ratio "$(awk -v w="$cw" -v p=$PAUSES 'BEGIN { print w - p }')" "$rw")" \
    "$(ratio "$(awk -v w="$tw" -v p=$PAUSES 'BEGIN { print w - p }')" "$rw")"
}

echo "== 256 MiB FAT medium: 100 MiB random, 23 MiB text, packed at the default level"
make_medium big.img 256 100 23
pack=$(./measure "$keldpack" pack big.img -o big.keld 2>/dev/null | tail -1)
gzip6=$(./measure sh -c 'gzip -6 -c big.img >/dev/null' | tail -1)
read -r pw pc pr <<<"$pack"
read -r gw gc _ <<<"$gzip6"
printf 'keldpack %s s wall (peak %s KiB), gzip -6 %s s: ratio %s\n' "$pw" "$pr" "$gw" "$(ratio "$pw" "$gw")"
run_three big.keld
report_times "quiet machine"
rss256=$(awk '{ print $3 }' <<<"$convert")

echo "== the same while three busy loops load the machine"
for _ in 1 2 3; do
  sh -c 'while :; do :; done' &
  hogs+=($!)
done
run_three big.keld
report_times "busy machine"
for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
hogs=()
rm -f big.img big.keld

echo "== peak memory of /D= by medium size (goal <= 16 MiB and flat)"
mkfs.fat -C small.img 1440 >/dev/null
"$keldpack" pack small.img -o small.keld >/dev/null
rss144=$(./measure ./small.keld /Q /D=out.img </dev/null 2>/dev/null | tail -1 | awk '{ print $3 }')
rm -f out.img small.img small.keld
make_medium gig.img 1024 8 8
"$keldpack" pack gig.img -o gig.keld >/dev/null
rm -f gig.img
rss1g=$(./measure ./gig.keld /Q /D=out.img </dev/null 2>/dev/null | tail -1 | awk '{ print $3 }')
rm -f out.img gig.keld
printf '1.44 MB: %s KiB, 256 MiB: %s KiB, 1 GiB: %s KiB\n' "$rss144" "$rss256" "$rss1g"

echo "== 1.44 MB diskette of text and programs against gzip -9"
mkfs.fat -C floppy.img 1440 >/dev/null
for f in /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/Apache-2.0 /usr/bin/gzip /usr/bin/make \
  /usr/bin/diff /usr/bin/tar /usr/bin/sed /usr/bin/grep /usr/share/common-licenses/LGPL-2.1 /usr/bin/find \
  /usr/bin/awk /usr/bin/xargs /usr/bin/cmp; do
  [ -f "$f" ] && mcopy -i floppy.img "$(readlink -f "$f")" "::$(basename "$f")" 2>/dev/null || true
done
gzip9=$(gzip -9 -c floppy.img | wc -c)
printf 'gzip -9 of the image: %s bytes\n' "$gzip9"
for level in 9 12; do
  "$keldpack" pack floppy.img -o floppy.keld --level $level -f >/dev/null
  payload=$(info_field floppy.keld "Payload size")
  printf 'keldpack --level %-2s payload %s bytes: %s of gzip -9 (goal <= 0.97)\n' "$level" "$payload" \
    "$(ratio "$payload" "$gzip9")"
done
echo "(the default level is 12)"

echo "== the program every packed file carries"
stub=$(info_field floppy.keld "Program size")
printf 'keld as keldpack embeds it: %s bytes (goal <= 600000)\n' "$stub"

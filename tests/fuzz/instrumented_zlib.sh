#!/usr/bin/env bash
# Builds zlib from Debian's source package with the fuzzer's coverage instrumentation and the
# sanitizers, so that the harnesses that inflate see zlib's branches too (the system's libz.so
# is blind to them). The library is kept in DIR and built only once.
# Usage: instrumented_zlib.sh DIR      (prints the folder holding libz.a and zlib.h)
set -euo pipefail
dir=$(realpath -m "$1")
if [[ -f $dir/install/lib/libz.a && -f $dir/install/include/zlib.h ]]; then
  echo "$dir/install"
  exit 0
fi
mkdir -p "$dir"
cd "$dir"
if ! compgen -G "zlib-*/inflate.c" >/dev/null; then
  # The source lists only, in a sources file of their own beside the system's binary lists.
  list=/etc/apt/sources.list.d/keld-deb-src.sources
  if [[ ! -f $list ]]; then
    [[ $(id -u) -eq 0 ]] || { echo "instrumented_zlib.sh: run as root once to add the source lists" >&2; exit 1; }
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  fi
  # The source of the zlib the programs link (its zlib.h is the one they were compiled against);
  # the newest one when that version is no longer served.
  installed=$(dpkg-query -W -f='${Version}' zlib1g-dev 2>/dev/null || true)
  fetch() {
    { [[ -n $installed ]] && apt-get source --download-only "zlib=$installed"; } || apt-get source --download-only zlib
  }
  if ! fetch >/dev/null 2>&1; then
    [[ $(id -u) -eq 0 ]] || { echo "instrumented_zlib.sh: apt-get update needs root" >&2; exit 1; }
    apt-get update -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
      -o APT::Get::List-Cleanup=0 >/dev/null
    fetch >/dev/null 2>&1 || { echo "instrumented_zlib.sh: no source package of zlib" >&2; exit 1; }
  fi
  dsc=$(ls zlib_*.dsc | head -n 1)
  # dpkg-source verifies the package's checksums; unpacking needs no build dependencies.
  dpkg-source --no-check -x "$dsc" >/dev/null 2>&1 || dpkg-source -x "$dsc" >/dev/null
fi
src=$(dirname "$(ls zlib-*/inflate.c | head -n 1)")
mkdir -p build install/lib install/include
flags="-O1 -g -fPIC -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
objects=()
for c in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr \
    gzclose gzlib gzread gzwrite; do
  clang $flags -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN -I"$src" -c "$src/$c.c" -o "build/$c.o"
  objects+=("build/$c.o")
done
rm -f install/lib/libz.a
ar rcs install/lib/libz.a "${objects[@]}"
cp "$src/zlib.h" "$src/zconf.h" install/include/
echo "$dir/install"

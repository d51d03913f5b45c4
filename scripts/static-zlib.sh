#!/usr/bin/env bash
# Builds a static zlib from Debian's source package with a given C compiler and flags: the fuzz
# build's instrumented zlib, and the zlib that keld.exe links (Debian has no mingw-w64 zlib). The
# source is fetched once into DIR (apt-get source, from a deb-src list of its own) and reused; the
# library is built only when DIR holds none yet.
# Usage: static-zlib.sh DIR CC [CFLAGS...]      (prints the folder holding lib/libz.a and include/)
set -euo pipefail
dir=$(realpath -m "$1")
cc=$2
shift 2
flags=("$@")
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
    [[ $(id -u) -eq 0 ]] || { echo "static-zlib.sh: run as root once to add the source lists" >&2; exit 1; }
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources >"$list"
  fi
  # The source of the zlib the programs link (its zlib.h is the one they were compiled against);
  # the newest one when that version is no longer served.
  installed=$(dpkg-query -W -f='${Version}' zlib1g-dev 2>/dev/null || true)
  fetch() {
    { [[ -n $installed ]] && apt-get source --download-only "zlib=$installed"; } || apt-get source --download-only zlib
  }
  if ! fetch >/dev/null 2>&1; then
    [[ $(id -u) -eq 0 ]] || { echo "static-zlib.sh: apt-get update needs root" >&2; exit 1; }
    apt-get update -o Dir::Etc::sourcelist="$list" -o Dir::Etc::sourceparts=- \
      -o APT::Get::List-Cleanup=0 >/dev/null
    fetch >/dev/null 2>&1 || { echo "static-zlib.sh: no source package of zlib" >&2; exit 1; }
  fi
  dsc=$(ls zlib_*.dsc | head -n 1)
  # dpkg-source verifies the package's checksums; unpacking needs no build dependencies.
  dpkg-source --no-check -x "$dsc" >/dev/null 2>&1 || dpkg-source -x "$dsc" >/dev/null
fi
src=$(dirname "$(ls zlib-*/inflate.c | head -n 1)")
mkdir -p build install/lib install/include
ar=ar
# A cross compiler's own archiver, when it has one beside it (x86_64-w64-mingw32-gcc -> -ar).
case $cc in
  *-gcc|*-gcc-posix) cand=${cc%-gcc*}-ar; command -v "$cand" >/dev/null && ar=$cand ;;
esac
objects=()
for c in adler32 crc32 deflate infback inffast inflate inftrees trees zutil compress uncompr \
    gzclose gzlib gzread gzwrite; do
  "$cc" "${flags[@]}" -D_LARGEFILE64_SOURCE=1 -DHAVE_HIDDEN -I"$src" -c "$src/$c.c" -o "build/$c.o"
  objects+=("build/$c.o")
done
rm -f install/lib/libz.a
"$ar" rcs install/lib/libz.a "${objects[@]}"
cp "$src/zlib.h" "$src/zconf.h" install/include/
echo "$dir/install"

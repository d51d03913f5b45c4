#!/usr/bin/env bash
# Builds keld, keldpack and the tests: by default a size-optimised release into build/, whose keld
# is the program keldpack embeds; with KELD_SANITIZE=ON an ASan+UBSan build into build-sanitize/,
# a folder of its own, so that the release's keldpack never finds a sanitizer keld beside it.
#
# The keld that packed files carry (build/keld, and standalone/keld beside a sanitizer build) is
# built against a Debian 11 root, kept as build-debian11-root/ beside the build folders and shared by
# them (made once, as root, from Debian's archive by scripts/debian11-root.sh; KELD_DEBIAN11_ROOT
# names another), so that it
# starts on systems with glibc 2.31. KELD_DEBIAN11=OFF builds it against this machine instead.
#
# keld.exe, the program of files packed for Windows, is cross-compiled with mingw-w64 into
# build-windows/ (scripts/build-windows.sh) and copied beside keld, where keldpack finds it and the
# package takes it from; KELD_WINDOWS=OFF leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KELD_SANITIZE:-OFF}" = ON ]; then
  dir=build-sanitize type=RelWithDebInfo
else
  dir=build type=MinSizeRel
fi
root=""
if [ "${KELD_DEBIAN11:-ON}" = ON ]; then
  root=${KELD_DEBIAN11_ROOT:-$PWD/build-debian11-root}
  bash scripts/debian11-root.sh "$root" ||
    { echo "no Debian 11 root for the shipped keld (KELD_DEBIAN11=OFF builds it against this machine)" >&2; exit 1; }
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKELD_SANITIZE="${KELD_SANITIZE:-OFF}" \
  -DKELD_DEBIAN11_ROOT="$root" >/dev/null
cmake --build "$dir"
if [ "${KELD_WINDOWS:-ON}" = ON ]; then
  bash scripts/build-windows.sh >/dev/null ||
    { echo "keld.exe cannot be built (KELD_WINDOWS=OFF leaves it out)" >&2; exit 1; }
  cp build-windows/keld.exe "$dir/keld.exe"
fi

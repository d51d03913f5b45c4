#!/usr/bin/env bash
# Builds keld.exe, the restorer for Windows (64-bit, the NT family), cross-compiled with mingw-w64
# into build-windows/keld.exe: size-optimised, stripped, linked statically (the C++ runtime, libgcc,
# winpthread and zlib inside; it imports only the system's own DLLs). zlib is built once from
# Debian's source package with the cross compiler (scripts/static-zlib.sh) into
# build-windows-zlib/, beside the build folders.
# Usage: build-windows.sh [BUILD_DIR]   (KELD_WINDOWS_TYPE=RelWithDebInfo for a build with symbols)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
type=${KELD_WINDOWS_TYPE:-MinSizeRel}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  { echo "build-windows.sh: no x86_64-w64-mingw32-g++-posix (install g++-mingw-w64-x86-64-posix)" >&2; exit 1; }
zlib=$(bash scripts/static-zlib.sh "${KELD_WINDOWS_ZLIB:-$PWD/build-windows-zlib}" x86_64-w64-mingw32-gcc-posix -Os \
  -ffunction-sections -fdata-sections)
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE="$type" -DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include" >/dev/null
cmake --build "$dir" --target keld

#!/usr/bin/env bash
# Builds keld, keldpack and the tests: by default a size-optimised release into build/, whose keld
# is the program keldpack embeds; with KELD_SANITIZE=ON an ASan+UBSan build into build-sanitize/,
# a folder of its own, so that the release's keldpack never finds a sanitizer keld beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${KELD_SANITIZE:-OFF}" = ON ]; then
  dir=build-sanitize type=RelWithDebInfo
else
  dir=build type=MinSizeRel
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DKELD_SANITIZE="${KELD_SANITIZE:-OFF}" >/dev/null
cmake --build "$dir"

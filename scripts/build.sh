#!/usr/bin/env bash
# Builds keld, keldpack and the tests into build/ (KELD_SANITIZE=ON adds ASan and UBSan).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELD_SANITIZE="${KELD_SANITIZE:-OFF}" >/dev/null
cmake --build build

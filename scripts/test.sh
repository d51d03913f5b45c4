#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
KELD_SANITIZE=ON bash "$repo/scripts/build.sh"
cd "$repo"
ctest --test-dir build-sanitize --output-on-failure --timeout 600 -j2
KELDPACK="$repo/build-sanitize/keldpack" bash tests/qemu/floppy_qemu_test.sh
# The fuzz harnesses, about ten seconds each; scripts/fuzz.sh 600 runs them for longer.
bash scripts/fuzz.sh 10

#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test, then the unit
# tests under ThreadSanitizer.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/scripts/install-deps.sh"
KELD_SANITIZE=ON bash "$repo/scripts/build.sh"
cd "$repo"
ctest --test-dir build-sanitize --output-on-failure --timeout 600 -j2
# The unit tests once more, in one process, under ThreadSanitizer (the window host's tests stay
# with the run above: FLTK itself is not instrumented).
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELD_TSAN=ON >/dev/null
cmake --build build-tsan --target keld_tests
build-tsan/tests/keld_tests --gtest_filter=-Gui* --gtest_brief=1 </dev/null
bash tests/qemu/floppy_qemu_test.sh
# The fuzz harnesses, about ten seconds each; scripts/fuzz.sh 600 runs them for longer.
bash scripts/fuzz.sh 10

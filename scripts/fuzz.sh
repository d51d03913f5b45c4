#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang, ASan and UBSan into build-fuzz/ and runs each: first
# over its kept regression inputs, then for SECONDS (default 10) from its seed corpus. Findings go
# to build-fuzz/findings/; keep each one under tests/fuzz/regressions/<harness>/ once it is fixed
# (tests/fuzz/held_back/<harness>/ holds inputs that still hang, and seeds that lead to them within
# a short run: neither run nor seeded here until the fault is mended).
# Usage: scripts/fuzz.sh [SECONDS] [HARNESS...]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}; shift || true
cd "$repo"
# zlib instrumented like the harnesses, so that coverage leads the decompressor's inputs through it;
# the system's copy, blind to the fuzzer, only when its source cannot be had.
zlib_options=()
if zlib=$(bash tests/fuzz/instrumented_zlib.sh build-fuzz/zlib); then
  zlib_options=(-DZLIB_LIBRARY="$zlib/lib/libz.a" -DZLIB_LIBRARY_RELEASE="$zlib/lib/libz.a" -DZLIB_INCLUDE_DIR="$zlib/include")
else
  echo "WARNING: zlib is not instrumented; the harnesses that inflate run blind inside it" >&2
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKELD_SANITIZE=ON -DKELD_FUZZ=ON -DKELD_WINDOW_HOST=OFF -DKELD_PRINTER=OFF "${zlib_options[@]}" >/dev/null
cmake --build build-fuzz --target fuzz_targets
harnesses=("$@")
if [[ ${#harnesses[@]} -eq 0 ]]; then  # every harness there is a source of
  for source in tests/fuzz/fuzz_*.cpp; do harnesses+=("$(basename "$source" .cpp)"); done
fi
# Absolute paths: a harness may change its working folder while it runs an input.
findings=$repo/build-fuzz/findings
mkdir -p "$findings"
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1
for harness in "${harnesses[@]}"; do
  name=${harness#fuzz_}
  bin=build-fuzz/tests/fuzz/$harness
  if compgen -G "tests/fuzz/regressions/$name/*" >/dev/null; then
    "$bin" -close_fd_mask=3 -timeout=10 "$repo"/tests/fuzz/regressions/$name/* </dev/null
  fi
  # The kept seeds stay as they are; what the run learns lives in build-fuzz.
  corpus=$repo/build-fuzz/corpus/$name
  mkdir -p "$corpus"
  cp -n tests/fuzz/corpus/$name/* "$corpus"/
  echo "fuzzing $name for ${seconds}s"
  log=$findings/$name.log
  if ! "$bin" -max_total_time="$seconds" -max_len=200000 -timeout=10 -rss_limit_mb=1024 -close_fd_mask=3 \
      -artifact_prefix="$findings/$name-" "$corpus" </dev/null >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "FAIL: $harness found a fault; see build-fuzz/findings" >&2
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$log" || true
done
echo "fuzzing: no findings"

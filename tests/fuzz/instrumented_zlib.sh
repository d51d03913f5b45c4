#!/usr/bin/env bash
# Builds zlib from Debian's source package with the fuzzer's coverage instrumentation and the
# sanitizers, so that the harnesses that inflate see zlib's branches too (the system's libz.so
# is blind to them). The library is kept in DIR and built only once.
# Usage: instrumented_zlib.sh DIR      (prints the folder holding libz.a and zlib.h)
set -euo pipefail
exec bash "$(dirname "$0")/../../scripts/static-zlib.sh" "$1" clang -O1 -g -fPIC \
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined

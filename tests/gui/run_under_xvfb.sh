#!/usr/bin/env bash
# Runs a command (the unit tests of the window host) on a private Xvfb server.
set -euo pipefail
command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
source "$(dirname "$0")/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb
"$@"

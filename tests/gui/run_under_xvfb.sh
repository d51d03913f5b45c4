#!/usr/bin/env bash
# Runs a command (the unit tests of the window host) on a private Xvfb server.
set -euo pipefail
source "$(dirname "$0")/xvfb.sh"
trap stop_xvfb EXIT
start_xvfb
"$@"

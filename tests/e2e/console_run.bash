# Shared by the console end-to-end scripts: a work folder, checks on a run's output, and `run`,
# which starts a self-restoring file with standard input from $input and keeps out.log, err.log
# and its exit code in rc. Sourced after `set -euo pipefail`, with the built programs as $1 and $2.
keld=$(realpath "$1") keldpack=$(realpath "$2")
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1 KELD_UI=console
unset KELD_SYSTEM
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }
lacks() { if grep -qF -- "$2" "$1"; then fail "$1 has '$2'"; fi; }
input=/dev/null
run() {
  rc=0
  timeout 120 "$@" <"$input" >out.log 2>err.log || rc=$?
  [[ $rc -ne 124 ]] || fail "$* hung"
}

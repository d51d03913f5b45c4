# Shared by the console end-to-end scripts: the common set-up (setup.bash) and `run`, which starts a
# self-restoring file through the console host with standard input from $input and keeps out.log,
# err.log and its exit code in rc. Sourced after `set -euo pipefail`, with the built programs as $1
# and $2.
source "$(dirname "${BASH_SOURCE[0]}")/setup.bash"
export KELD_UI=console

input=/dev/null
run() {
  rc=0
  timeout 120 "$@" <"$input" >out.log 2>err.log || rc=$?
  [[ $rc -ne 124 ]] || fail "$* hung"
}

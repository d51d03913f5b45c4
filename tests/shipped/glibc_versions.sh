#!/usr/bin/env bash
# The C library versions that programs and shared objects ask the loader for: none may be newer
# than the given glibc version, or the file does not start on a system that has only that one.
#   bash glibc_versions.sh 2.31 FILE...
set -euo pipefail
limit=$1
shift
fail=0
for file in "$@"; do
  [[ -f $file ]] || { echo "FAIL: no file $file" >&2; exit 1; }
  # The versions the file needs (its .gnu.version_r), not those it defines.
  versions=$(readelf -V --wide "$file" | awk '/^Version needs section/ { r = 1 } /^Version (definition|symbols) section/ { r = 0 } r' |
    sed -n 's/.*Name: GLIBC_\([0-9.]*\).*/\1/p' | sort -u -V)
  [[ -n $versions ]] || { echo "FAIL: $file names no glibc version: readelf found nothing to check" >&2; exit 1; }
  newest=$(printf '%s\n' "$versions" | tail -1)
  too_new=$(while read -r v; do
    [[ $(printf '%s\n%s\n' "$v" "$limit" | sort -V | tail -1) == "$limit" ]] || echo "$v"
  done <<<"$versions")
  if [[ -n $too_new ]]; then
    echo "FAIL: $file needs versions newer than GLIBC_$limit:" $too_new >&2
    objdump -T "$file" | grep -F "$(printf 'GLIBC_%s\n' $too_new)" >&2 || true
    fail=1
  else
    echo "$file: glibc $newest at most"
  fi
done
exit $fail

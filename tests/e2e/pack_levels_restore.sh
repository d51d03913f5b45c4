#!/usr/bin/env bash
# Files packed at each kind of level, by the whole-image compressor (diskettes) and the streaming
# one (media above 16 MiB), restore byte for byte; a long label reaches the list cut, not whole.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
unset KELD_DRIVES

head -c 200000 /dev/urandom > noise.bin
seq 1 60000 > counting.txt
mkfs.fat -C disk.img 1440 >/dev/null
mcopy -i disk.img noise.bin counting.txt ::
mkfs.fat -C large.img $((20 * 1024)) >/dev/null
mcopy -i large.img noise.bin counting.txt ::
head -c 100000 /dev/zero | tr '\0' '\n' > label.txt

for case in "disk.img 0" "disk.img 1" "disk.img 9" "disk.img 12" "large.img 6" "large.img 12"; do
  read -r image level <<<"$case"
  "$keldpack" pack "$image" -o packed.keld --force --level "$level" --label label.txt >/dev/null 2>&1 ||
    fail "pack $image at level $level"
  rm -f restored.img
  run ./packed.keld /D=restored.img /Q
  [[ $rc -eq 0 ]] || fail "$image at level $level: exit $rc: $(tail -3 out.log) $(cat err.log)"
  cmp -s "$image" restored.img || fail "$image at level $level: the restored image differs"
done
has out.log "... 98000 more lines not shown"

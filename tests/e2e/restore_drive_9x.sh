#!/usr/bin/env bash
# The drive path of the 9x family (KELD_SYSTEM=9x: DOS and BIOS requests through the emulated
# VWIN32 device) on virtual floppies, through the console host: a matching diskette, a 720 KB one
# under a 1.44 MB image, an unformatted one, /F, a write-protected one, an empty drive, a large
# removable medium, and the same diskettes as the NT family writes.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
# Writes the self-restoring file $1 onto the medium $2 as A: through the family $3.
write_a() {
  local file=$1 medium=$2 family=$3; shift 3
  KELD_SYSTEM=$family KELD_DRIVES="A=$work/$medium" run "./$file" a: /Q /T0 "$@"
}
succeeded() {
  [[ $rc -eq 0 ]] || fail "$1: exit $rc: $(cat out.log err.log)"
  has out.log "The operation completed with no error."
}

pack_sample 200000

# A diskette formatted as the image is written as it is.
mkfs.fat -C matching.img 1440 >/dev/null
write_a disk.keld matching.img 9x
succeeded "matching diskette"
lacks out.log "Formatting while copying"
cmp disk.img matching.img || fail "matching diskette differs from the image"

# A 720 KB diskette in the 1.44 MB drive: its boot sector names another format, so the image goes on
# formatted while copying. So does an unformatted diskette, and /F on a matching one.
for medium in small unformatted forced; do
  case $medium in
    small) mkfs.fat -C $medium.img 720 >/dev/null; write_a disk.keld $medium.img 9x ;;
    unformatted) : > $medium.img; write_a disk.keld $medium.img 9x ;;
    forced) mkfs.fat -C $medium.img 1440 >/dev/null; write_a disk.keld $medium.img 9x /F ;;
  esac
  succeeded "$medium diskette"
  has out.log "Formatting while copying"
  cmp disk.img $medium.img || fail "$medium diskette differs from the image"
done

# Write-protected: status 19 and message 4, the diskette left as it was. Empty drive: 21 and 57.
head -c 1474560 /dev/zero | tr '\0' '\345' > protected.img
chmod a-w protected.img
cp protected.img protected.orig
write_a disk.keld protected.img 9x
[[ $rc -eq 19 ]] || fail "write-protected diskette: exit $rc: $(cat out.log)"
has out.log "Write error, diskette is write protected."
cmp protected.img protected.orig || fail "the write-protected diskette was changed"
write_a disk.keld missing.img 9x
[[ $rc -eq 21 ]] || fail "empty drive: exit $rc: $(cat out.log)"
has out.log "The diskette is not ready."
[[ ! -e missing.img ]] || fail "an empty drive got a diskette"

# A medium held by another program is not written.
mkfs.fat -C held.img 1440 >/dev/null
cp held.img held.orig
flock held.img -c "$(printf '%q ' env KELD_SYSTEM=9x KELD_DRIVES="A=$work/held.img" "./disk.keld" a: /Q /T0) </dev/null >out.log 2>err.log" || true
has out.log "Your diskette is locked by another program"
has out.log "Open drive error =2002"
cmp held.img held.orig || fail "the held diskette was changed"

# A removable medium larger than the image, with more sectors than 16 bits can count: every sector
# lands where it belongs.
mkfs.fat -C large.img 40960 >/dev/null
mcopy -i large.img noise.bin ::NOISE.BIN
"$keldpack" pack large.img -o large.keld >/dev/null
head -c 50000000 /dev/zero | tr '\0' '\167' > card.img
write_a large.keld card.img 9x
succeeded "large medium"
cmp -n "$(stat -c %s large.img)" large.img card.img || fail "large medium differs from the image"
[[ $(stat -c %s card.img) -eq 50000000 ]] || fail "the large medium changed its size"

# The same file through either family gives the same diskette.
for start in zeros small; do
  for family in nt 9x; do
    case $start in
      zeros) head -c 1474560 /dev/zero > $family.img ;;
      small) rm -f $family.img; mkfs.fat -C $family.img 720 >/dev/null ;;
    esac
    write_a disk.keld $family.img $family
    succeeded "$start diskette through $family"
  done
  cmp nt.img 9x.img || fail "the families wrote different diskettes from $start"
done
echo "restore_drive_9x: all checks passed"

#!/usr/bin/env bash
# A packed FAT image written through the console host onto virtual floppies (plain files mapped to
# drive letters): a matching medium, a smaller or unformatted one (format while copying), /F, a
# write-protected one and an empty drive, the drive confirmation, and the program's own drive.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
# Writes disk.keld onto the medium $1 as A: from the command line.
write_a() {
  local medium=$1; shift
  KELD_DRIVES="A=$work/$medium" run ./disk.keld a: /Q /T0 "$@"
}

pack_sample 200000
crc=$("$keldpack" info disk.keld | awk '/^Stored CRC-32:/ {print $3}')

# A formatted 1.44 MB diskette takes the image as it is.
head -c 1474560 /dev/zero > matching.img
write_a matching.img
[[ $rc -eq 0 ]] || fail "matching medium exit $rc: $(cat out.log err.log)"
cmp disk.img matching.img || fail "matching medium differs from the image"
lacks out.log "Formatting while copying"
has out.log "KELD -   Expected/Actual CheckSums are:X\"$crc\",X\"$crc\""
has out.log "The operation completed with no error."
has out.log "Now you MUST REMOVE the diskette from the drive."

# With a drive word, /Q and /T1 the program quits by itself after a successful run, even while its
# input stays open.
head -c 1474560 /dev/zero > auto.img
mkfifo held
sleep 100 >held &
holder=$!
rc=0
KELD_DRIVES="A=$work/auto.img" timeout 60 ./disk.keld a: /Q /T1 <held >out.log 2>err.log || rc=$?
kill $holder 2>/dev/null || true
[[ $rc -eq 0 ]] || fail "automatic quit: exit $rc: $(cat out.log err.log)"
cmp disk.img auto.img || fail "automatic quit: medium differs from the image"

# A 720 KB diskette, an unformatted one, and /F: formatted while copying.
for medium in small unformatted forced; do
  case $medium in
    small) head -c 737280 /dev/zero > $medium.img; write_a $medium.img ;;
    unformatted) : > $medium.img; write_a $medium.img ;;
    forced) head -c 1474560 /dev/zero > $medium.img; write_a $medium.img /F ;;
  esac
  [[ $rc -eq 0 ]] || fail "$medium medium exit $rc: $(cat out.log err.log)"
  has out.log "Formatting while copying"
  cmp disk.img $medium.img || fail "$medium medium differs from the image"
done

# A write-protected diskette is left as it was (19, message 4); an empty drive fails too (21, 57).
head -c 1474560 /dev/zero | tr '\0' '\345' > protected.img
chmod a-w protected.img
cp protected.img protected.orig
write_a protected.img
[[ $rc -eq 19 ]] || fail "write-protected medium: exit $rc: $(cat out.log)"
has out.log "Write error, diskette is write protected."
lacks out.log "The operation completed with no error."
cmp protected.img protected.orig || fail "the write-protected medium was changed"
write_a missing.img
[[ $rc -eq 21 ]] || fail "empty drive: exit $rc: $(cat out.log)"
has out.log "The diskette is not ready."
lacks out.log "The operation completed with no error."
[[ ! -e missing.img ]] || fail "an empty drive got a medium"

# B: from the drive list asks first; No leaves everything, Yes writes.
head -c 1474560 /dev/zero > b.img
export KELD_DRIVES="A=$work/a.img,B=$work/b.img"
printf 'drive B:\nok\nno\n' > cmd.txt; input=cmd.txt
run ./disk.keld /Q
has out.log "? Are you sure you want to write to drive B ?"
lacks out.log "Working... This may take some time"
cmp b.img <(head -c 1474560 /dev/zero) || fail "B: was written after No"
printf 'drive B:\nok\nyes\n' > cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "B: run exit $rc: $(cat out.log err.log)"
cmp disk.img b.img || fail "B: differs from the image"

# The drive that holds the program's own file is refused.
mkdir -p mnt
cp disk.keld mnt/
export KELD_DRIVES="A=$work/a.img,B=$work/mnt"
printf 'drive B:\nok\nyes\n' > cmd.txt
run ./mnt/disk.keld
has err.log "KELD: KELD cannot write on the source file diskette."
lacks out.log "The operation completed with no error."
echo "restore_drive: all checks passed"

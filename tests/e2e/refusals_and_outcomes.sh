#!/usr/bin/env bash
# What a run must never do: write a drive or a file the user did not ask for, empty a file before
# the image is whole, report a run that restored nothing as a success, or call a damaged file
# unreadable. Each case compares the user's files byte for byte and checks the exit code and the
# line that tells the cause.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"

pack_sample 100000
"$keldpack" pack disk.img -o secret.keld --password abc >/dev/null
printf 'my notes\n' > notes.txt; cp notes.txt notes.orig
head -c 1474560 /dev/zero | tr '\0' '\366' > a.img; cp a.img a.orig
export KELD_DRIVES="A=$work/a.img,C=fixed,G=none"
untouched() { cmp notes.txt notes.orig || fail "$1: notes.txt changed"; cmp a.img a.orig || fail "$1: A: was written"; }
no_leftovers() { [[ -z $(ls -A | grep '^\.notes') ]] || fail "$1: a temporary file was left: $(ls -A)"; }

# Drive words that name no removable drive are refused as named, never swapped for A:.
printf 'ok\n' > ok.txt; input=ok.txt
for quick in "" /Q; do
  for word in z:=15 c:=991 g:=15; do
    run ./disk.keld "${word%=*}" $quick
    [[ $rc -eq $(( ${word#*=} & 255 )) ]] || fail "drive ${word%=*} $quick: exit $rc"  # 991 reads as 223
    has out.log "Open drive error =${word#*=}"
    untouched "drive ${word%=*} $quick"
  done
done
# No drive at all: the list holds only the image file item, and OK without a file name asks for
# one instead of opening a drive; the run restores nothing and says so in its status.
KELD_DRIVES= run ./disk.keld /Q
[[ $rc -eq 1 ]] || fail "no drive at all: exit $rc"
has out.log "No diskette drive was found"
has out.log "No image file is named"
lacks out.log "Open drive error"
input=/dev/null

# /D= leaves the named file as it was until the image is whole.
run ./disk.keld /D=notes.txt
[[ $rc -eq 1 ]] || fail "quit before OK: exit $rc"
untouched "quit before OK"; no_leftovers "quit before OK"
printf 'password wrong\nok\n' > cmd.txt; input=cmd.txt
run ./secret.keld /D=notes.txt
[[ $rc -eq 1 ]] || fail "wrong password at the end of input: exit $rc"
has out.log "Invalid password"
untouched "wrong password"; no_leftovers "wrong password"
input=/dev/null
cp disk.keld damaged.keld
printf '\x07' | dd of=damaged.keld bs=1 seek=$((offset + 51)) conv=notrunc status=none
run ./damaged.keld /D=notes.txt /Q
[[ $rc -eq 30 ]] || fail "damaged stream: exit $rc: $(cat err.log)"
untouched "damaged stream"; no_leftovers "damaged stream"
cp disk.keld badcrc.keld
printf '\x01\x02\x03\x04' | dd of=badcrc.keld bs=1 seek=$((offset + 47)) conv=notrunc status=none
run ./badcrc.keld /D=notes.txt /Q
[[ $rc -eq 4 ]] || fail "checksum mismatch: exit $rc"
untouched "checksum mismatch"; no_leftovers "checksum mismatch"
# An interrupt while the run waits for OK, and a kill that cannot be caught.
for sig in TERM KILL; do
  rm -f held; mkfifo held
  sleep 60 >held & holder=$!
  ./disk.keld /D=notes.txt <held >out.log 2>err.log & pid=$!
  for _ in $(seq 100); do grep -qF "Image for a" out.log && break; sleep 0.1; done
  kill -$sig $pid; wait $pid || true
  kill $holder 2>/dev/null || true
  untouched "SIG$sig"
  [[ $sig == KILL ]] || no_leftovers "SIG$sig"
  rm -f .notes.txt.*
done
# A whole image replaces the file; the file keeps its mode.
chmod 640 notes.txt
run ./disk.keld /D=notes.txt /Q
[[ $rc -eq 0 ]] || fail "/D= onto an existing file: exit $rc: $(cat out.log err.log)"
cmp disk.img notes.txt || fail "the image did not replace notes.txt"
[[ $(stat -c %a notes.txt) == 640 ]] || fail "notes.txt lost its mode"
no_leftovers "a whole image"
cp notes.orig notes.txt

# Words that name no image file are refused, not turned into a drive run.
for word in /D= /D /Dut.img -d; do
  run ./disk.keld $word /Q
  [[ $rc -eq 2 ]] || fail "$word: exit $rc"
  has out.log "KELD -  The option $word names no image file: write it as /D=file."
  untouched "$word"
  [[ ! -e ut.img && ! -e t.img ]] || fail "$word wrote a file of its own"
done

# A block device is a medium, never an image file; a character device is fine.
if mknod blockdev b 7 250 2>/dev/null; then
  run ./disk.keld /D=blockdev /Q
  [[ $rc -eq 2 ]] || fail "block device: exit $rc"
  has out.log "KELD -  blockdev is a block device: a medium is written by a drive run, not by /D=."
  rm -f blockdev
else
  echo "note: no block device node can be made here; the unit test covers the refusal" >&2
fi
run ./disk.keld /D=/dev/null /Q
[[ $rc -eq 0 ]] || fail "/dev/null: exit $rc"
run ./disk.keld /D=/dev/full /Q
[[ $rc -eq 8 ]] || fail "a full device: exit $rc"
has out.log "Output volume full, aborting."
lacks out.log "The operation completed with no error."

# A self-restoring file in a folder deeper than 255 characters reads itself.
deep=$work/$(printf 'folder-%02d/' $(seq 1 40))
mkdir -p "$deep"; cp disk.keld "$deep"
run "$deep/disk.keld" /D="$work/deep.img" /Q
[[ $rc -eq 0 ]] || fail "deep folder: exit $rc: $(cat err.log)"
cmp disk.img deep.img || fail "deep folder: image differs"

# A stream damaged before the message table is whole: a bad block type, an empty stream.
run ./damaged.keld /Q
[[ $rc -eq 30 ]] || fail "bad block type: exit $rc"
[[ $(head -n 1 err.log) == "KELD -  The image file is damaged: its compressed data cannot be decoded." ]] ||
  fail "bad block type: first line $(head -n 1 err.log)"
lacks err.log "can't open"
cp disk.keld empty.keld
printf '\0\0\0\0' | dd of=empty.keld bs=1 seek=$((offset + 38)) conv=notrunc status=none
run ./empty.keld /Q
[[ $rc -eq 30 ]] || fail "empty stream: exit $rc"
lacks err.log "can't open"

# /H: the usage text, and a failed run still closes as a failure.
printf 'test\n' > cmd.txt; input=cmd.txt
run ./badcrc.keld /H
[[ $rc -eq 4 ]] || fail "/H with a bad checksum: exit $rc"
has out.log " - Usage"
lacks out.log "The operation completed with no error."
has out.log "Write error, be sure the diskette is not write protected"
run ./disk.keld /H
[[ $rc -eq 0 ]] || fail "/H Test only: exit $rc"
has out.log " - Usage"
has out.log "The operation completed with no error."

# A run that restored nothing exits 1; a Test only that passed exits 0.
printf 'test\n' > cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "Test only: exit $rc"
mkdir -p mnt; cp disk.keld mnt/
printf 'drive B:\nok\nno\n' > cmd.txt
KELD_DRIVES="A=$work/a.img,B=$work/b.img" run ./disk.keld
[[ $rc -eq 1 ]] || fail "No to the drive question: exit $rc"
printf 'drive B:\nok\nyes\n' > cmd.txt
KELD_DRIVES="A=$work/a.img,B=$work/mnt" run ./mnt/disk.keld
[[ $rc -eq 1 ]] || fail "own drive refused: exit $rc"
has err.log "KELD cannot write on the source file diskette."
untouched "the end"

# The console lists the drives, the selected one marked; a malformed KELD_DRIVES item is named.
printf 'drive B:\ndrives\n' > cmd.txt
KELD_DRIVES="A=$work/a.img,B=$work/b.img,C=fixed,oops" run ./disk.keld
has out.log "  A:  $work/a.img (virtual floppy)"
has out.log "* B:  $work/b.img (virtual floppy)  (selected)"
has out.log "  C:  fixed disk (never written)"
has err.log "keld: warning: KELD_DRIVES item 'oops' is not LETTER=path or LETTER=type; it is ignored"
echo "refusals_and_outcomes: all checks passed"

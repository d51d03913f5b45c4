#!/usr/bin/env bash
# A packed FAT image restored through the console host: /D=, Test only, Help, a stop, and damaged
# files that must end with a message and a failure status, never a hang or a success.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
unset KELD_DRIVES

write_sample_texts
pack_sample 300000 --label label.txt --message message.txt

# /D= with /Q and no input: the whole job runs, then Quit.
run ./disk.keld /D=restored.img /Q
[[ $rc -eq 0 ]] || fail "/D= run exit $rc: $(cat out.log err.log)"
cmp disk.img restored.img || fail "restored image differs"
has out.log "Label text : =================================================="
has out.log "Backup of the"
has out.log "sample disk"
has out.log "Message to user text : ========================================"
has out.log "Keep it dry"
lacks out.log "Technical data text"
has out.log "Image for a 1474560 bytes diskette"
has out.log "The operation completed with no error."
has out.log "Now you MUST REMOVE the diskette from the drive."
lacks out.log "CheckSums"

# Test only: the checksum line with equal values, no message 42, nothing written.
printf 'test\n' > cmd.txt; input=cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "Test only exit $rc: $(cat out.log err.log)"
crc=$("$keldpack" info disk.keld | awk '/^Stored CRC-32:/ {print $3}')
has out.log "KELD -   Expected/Actual CheckSums are:X\"$crc\",X\"$crc\""
has out.log "The operation completed with no error."
lacks out.log "Now you MUST REMOVE"
[[ $(ls) == "$(printf 'cmd.txt\ndisk.img\ndisk.keld\nerr.log\nlabel.txt\nmessage.txt\nnoise.bin\nout.log\nrestored.img')" ]] ||
  fail "Test only wrote something: $(ls)"

# Help, then a stop before OK: nothing runs, so nothing is stopped, and the OK after it converts.
printf 'help\nesc\nok\n' > cmd.txt
run ./disk.keld /D=stopped.img
[[ $rc -eq 0 ]] || fail "a stop before OK: exit $rc: $(cat out.log err.log)"
has out.log " - Usage"
has out.log "  /Q or -q starts operation without pressing OK"
has err.log "'esc' has nothing to stop: no job runs"
lacks out.log "The operation was interrupted"
has out.log "The operation completed with no error."
cmp disk.img stopped.img || fail "the image file after a stop before OK differs"

# An image file that cannot be created: the run says so and fails, and no drive is touched.
input=/dev/null
run ./disk.keld /D=no/such/dir/out.img /Q
[[ $rc -ne 0 ]] || fail "uncreatable /D= file exited 0"
has out.log "Cannot open no/such/dir/out.img"
lacks out.log "Open drive error"
lacks out.log "The operation completed with no error."

# A wrong stored checksum: the line shows both values, the run fails with status 4.
cp disk.keld badcrc.keld
printf '\x01\x02\x03\x04' | dd of=badcrc.keld bs=1 seek=$((offset + 47)) conv=notrunc status=none
printf 'test\n' > cmd.txt; input=cmd.txt
run ./badcrc.keld
[[ $rc -eq 4 ]] || fail "wrong checksum exit $rc"
has out.log "Expected/Actual CheckSums are:X\"04030201\",X\"$crc\""
# The cause comes before message 2, which blames the diskette whatever happened.
grep -A1 -F "The image does not match its checksum (stored 04030201, restored $crc): the file is damaged." out.log |
  grep -qF "Write error, be sure the diskette is not write protected" || fail "no cause before message 2: $(cat out.log)"

# A flipped byte in the compressed stream.
flip_stream_byte disk.keld flipped.keld
run ./flipped.keld /D=flipped.img /Q
[[ $rc -ne 0 ]] || fail "flipped byte exited 0"
lacks out.log "The operation completed with no error."
# The line before message 2 says what went wrong: the checksum, or data that cannot be decoded.
grep -B1 -F "Write error, be sure the diskette" out.log | grep -qE "KELD -  The image (does not match its checksum|file is damaged)" ||
  fail "flipped byte: no cause before message 2: $(cat out.log)"

# A file cut off inside its stream, and one cut inside its header.
size=$(stat -c %s disk.keld)
head -c $(( (offset + size) / 2 )) disk.keld > cut.keld; chmod +x cut.keld
run ./cut.keld /D=cut.img /Q
[[ $rc -ne 0 ]] || fail "cut-off file exited 0"
lacks out.log "The operation completed with no error."
head -c $(( offset + 30 )) disk.keld > header.keld; chmod +x header.keld
run ./header.keld /Q
[[ $rc -eq 30 ]] || fail "cut header exit $rc"
has err.log "incomplete"

# /I checks the file without a dialog: the checksum line and one closing line, then the status.
run ./disk.keld /I /D=never.img
[[ $rc -eq 0 ]] || fail "/I on a sound file: exit $rc: $(cat out.log err.log)"
[[ $(cat out.log) == "$(printf 'KELD -   Expected/Actual CheckSums are:X"%s",X"%s"\nThe operation completed with no error.' "$crc" "$crc")" ]] ||
  fail "/I output: $(cat out.log)"
[[ ! -e never.img ]] || fail "/I wrote the image file"
run ./badcrc.keld /I
[[ $rc -eq 4 ]] || fail "/I with a wrong stored checksum: exit $rc"
has out.log "Expected/Actual CheckSums are:X\"04030201\",X\"$crc\""
has out.log "The image does not match its checksum: the file is damaged."
for damaged in flipped.keld cut.keld; do
  run ./$damaged /I
  [[ $rc -eq 4 || $rc -eq 30 ]] || fail "/I on $damaged: exit $rc: $(cat out.log err.log)"
  [[ $(wc -l <out.log) -le 2 ]] && has out.log "damaged"
  lacks out.log "completed with no error"
done
run "$keld" /I
[[ $rc -eq 24 ]] || fail "/I on the bare restorer: exit $rc"
"$keldpack" pack disk.img -o secret.keld --password abc >/dev/null
run ./secret.keld /I
[[ $rc -eq 1 ]] || fail "/I on a protected file: exit $rc"
has out.log "password protected"

# The bare restorer carries no image.
run "$keld"
[[ $rc -eq 24 ]] || fail "bare keld exit $rc"
has err.log "carries no diskette image"

# A system version the program was not written for.
KELD_SYSTEM=3.1 run ./disk.keld
[[ $rc -eq 255 ]] || fail "unsupported version exit $rc"
has err.log "Error !!!: KELD must be run under DOS, Windows 9X/Me, Windows NT4, Windows 2000 or Windows XP."
echo "restore_console: all checks passed"

#!/usr/bin/env bash
# The drive list's "Image file..." item through the console's `image FILE`: with no drive at all it
# is the only item and says so, OK without a name asks for one and leaves the dialog usable, an
# existing file is replaced only after a Yes, and the file holds the image byte for byte.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"

write_sample_texts
pack_sample 300000 --label label.txt --message message.txt

# No drive: the list holds only the file item. OK before a name does nothing but say so; the word
# then names the file and the next OK writes it.
export KELD_DRIVES=
printf 'drives\nok\nimage out.img\nok\n' > cmd.txt; input=cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "image run without drives: exit $rc: $(cat out.log err.log)"
has out.log "No diskette drive was found"
has out.log 'No image file is named: choose "Image file..."'
has out.log "Ok writes the image into the file out.img"
has out.log "The operation completed with no error."
lacks out.log "Open drive error"
cmp disk.img out.img || fail "the image file differs from the image"

# An existing file: No leaves it as it was (and no temporary file beside it), Yes replaces it.
printf 'keep me\n' > old.img
printf 'image old.img\nok\nno\n' > cmd.txt
run ./disk.keld
has out.log "? old.img already exists. Replace it with the image?"
lacks out.log "The operation completed with no error."
[[ "$(cat old.img)" == "keep me" ]] || fail "a No changed the existing file"
[[ -z "$(find . -name '.*' -type f)" ]] || fail "a temporary file was left: $(find . -name '.*')"
printf 'image old.img\nok\nyes\n' > cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "replacing after Yes: exit $rc: $(cat out.log err.log)"
cmp disk.img old.img || fail "the replaced file differs from the image"

# A folder as the name is refused when the file is opened, without a question about replacing it;
# a name beyond ASCII reads as typed in the lines and the question.
mkdir folder
printf 'image folder\nok\n' > cmd.txt
run ./disk.keld
[[ $rc -eq 1 ]] || fail "a folder as the image file: exit $rc"
has out.log "Cannot open folder"
lacks out.log "already exists"
[[ -z "$(ls -A folder)" ]] || fail "something was written into the folder"
mkdir dossier-vérifié
printf 'image dossier-vérifié\nok\n' > cmd.txt
run ./disk.keld
has out.log "Ok writes the image into the file dossier-vérifié"
has out.log "Cannot open dossier-vérifié"

# With a drive the drive is the default; the file item still takes the image, and the drive's
# medium is never touched. `drive A:` afterwards is the diskette again.
cp disk.img untouched.img
printf 'drives\nimage second.img\nok\n' > cmd.txt
KELD_DRIVES=A=untouched.img run ./disk.keld
[[ $rc -eq 0 ]] || fail "image run beside a drive: exit $rc: $(cat out.log err.log)"
lacks out.log "No diskette drive was found"
cmp disk.img second.img || fail "the image file beside a drive differs"
printf 'x' | dd of=untouched.img bs=1 seek=0 conv=notrunc status=none
before=$(md5sum < untouched.img)
printf 'image third.img\ndrive A:\ntest\n' > cmd.txt
KELD_DRIVES=A=untouched.img run ./disk.keld
[[ $rc -eq 0 ]] || fail "Test only after naming a file: exit $rc: $(cat out.log err.log)"
[[ ! -e third.img ]] || fail "Test only wrote the named file"
[[ "$(md5sum < untouched.img)" == "$before" ]] || fail "Test only touched the drive"

# The word without a name is refused, and nothing after it is carried out.
printf 'image\nok\n' > cmd.txt
KELD_DRIVES= run ./disk.keld
[[ $rc -ne 0 ]] || fail "a refused image word exited 0"
has err.log "'image' needs a file name (image FILE)"
lacks out.log "The operation completed with no error."
echo "image_file_console: all checks passed"

#!/usr/bin/env bash
# The drive list's "Image file..." item in the window host on a private Xvfb server, driven with
# xdotool, on a machine without a diskette drive: the list holds only that item, choosing it opens
# the save dialog, OK writes the named file byte for byte, and an existing file is replaced only
# after a Yes. KELD_GUI_SHOTS=dir keeps the screenshot of the list.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import convert mkfs.fat mcopy; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$here/setup.bash"
export KELD_UI=gui KELD_DRIVES=
source "$here/gui_window.bash"

# Opens the drive list and picks its only item: the save dialog comes up; types the path into it.
choose_file() {
  local k chooser
  geometry "$win"
  for ((k = 0; k < 50; k++)); do
    click_units 293 8
    sleep 0.5
    xdotool key Return
    chooser=$(find_window "write the image into a file") && break
  done
  [[ -n "${chooser:-}" ]] || fail "choosing the item opened no save dialog: $(cat err.log)"
  sleep 0.5
  xdotool windowactivate --sync "$chooser" 2>/dev/null || true
  xdotool type --delay 20 "$1"
  xdotool key Return
  for ((k = 0; k < 100; k++)); do
    xdotool search --name "write the image into a file" >/dev/null 2>&1 || break
    sleep 0.1
  done
  geometry "$win"
}
# Clicks OK until the job runs or the question comes.
click_ok() { click_units 40 195; }

write_sample_texts
pack_sample 300000 --label label.txt --message message.txt

# No drive: the list holds only the item; picking it names the file, OK writes it.
start ./disk.keld
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
geometry "$win"
sleep 1
click_units 293 8
sleep 1
shot list.png
keep list.png image-file-item.png
xdotool key Escape
choose_file "$work/out.img"
click_ok
await_band done.png 97 00FF00 || fail "the band never filled green"
quit_and_wait
[[ $rc -eq 0 ]] || fail "image file run exit $rc: $(cat err.log)"
cmp disk.img out.img || fail "the image file differs from the image"

# Presses OK until the program asks about the existing file; prints the question's window id.
ok_until_question() {
  local k id
  for ((k = 0; k < 50; k++)); do
    click_ok
    id=$(xdotool search --name "^KELD - the KELD project$" 2>/dev/null | head -1 || true)
    if [[ -n "$id" ]]; then echo "$id"; return 0; fi
    sleep 0.2
  done
  return 1
}

# An existing file: the question comes; No (Enter, its default) keeps the file, Yes replaces it.
printf 'keep me\n' > old.img
start ./disk.keld
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
choose_file "$work/old.img"
question=$(ok_until_question) || fail "no question about the existing file"
xdotool windowactivate --sync "$question" 2>/dev/null || true
xdotool key Return
sleep 1
[[ "$(cat old.img)" == "keep me" ]] || fail "No changed the existing file"
question=$(ok_until_question) || fail "no question the second time"
geometry "$question"
xdotool mousemove $((X + 65 * WIDTH / 213)) $((Y + 125 * HEIGHT / 141)) click 1
geometry "$win"
await_band done2.png 97 00FF00 || fail "the band never filled green after Yes"
quit_and_wait
[[ $rc -eq 0 ]] || fail "replacing run exit $rc: $(cat err.log)"
cmp disk.img old.img || fail "the replaced file differs from the image"
echo "gui_image_file: all checks passed"

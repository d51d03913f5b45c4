#!/usr/bin/env bash
# A packed FAT image run in the window host on a private Xvfb server, clicked with xdotool:
# Test only ends with the band green; a damaged file fails with the band red over its first half;
# the version error is a window of its own; without a display the console takes over silently.
# KELD_GUI_SHOTS=dir keeps the screenshots.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in Xvfb xdotool import convert mkfs.fat mcopy; do
  command -v "$tool" >/dev/null || PATH=$PATH:/usr/sbin:/sbin command -v "$tool" >/dev/null ||
    { echo "SKIP: $tool is not installed"; exit 77; }
done
source "$here/setup.bash"
export KELD_UI=gui
unset KELD_DRIVES
source "$here/gui_window.bash"

write_sample_texts
pack_sample 300000 --label label.txt --message message.txt

# Test only on a sound file: the band ends green from end to end, and the run exits with 0.
start ./disk.keld
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
geometry "$win"
shot before.png
[[ "$(band_pixel before.png 50)" != "00FF00" ]] || fail "the band is green before the job"
click_test_only || fail "Test only never started the job"
await_band done.png 97 00FF00 || fail "the band never filled green"
for at in 1 25 50 75; do
  [[ "$(band_pixel done.png $at)" == "00FF00" ]] || fail "band at $at% is $(band_pixel done.png $at) after success"
done
keep done.png main-dialog.png
quit_and_wait
[[ $rc -eq 0 ]] || fail "Test only exit $rc: $(cat err.log)"
[[ ! -s out.log ]] || fail "the window host wrote to standard output: $(cat out.log)"

# A flipped byte in the compressed stream: the run fails and the band's first half turns red.
flip_stream_byte disk.keld flipped.keld
start ./flipped.keld
win=$(find_window "Keld Version") || fail "no main window for the damaged file"
geometry "$win"
click_test_only || fail "Test only never started the job on the damaged file"
await_band failed.png 10 FF0000 || fail "the band never turned red"
for at in 1 25 49; do
  [[ "$(band_pixel failed.png $at)" == "FF0000" ]] || fail "band at $at% is $(band_pixel failed.png $at) after failure"
done
keep failed.png failed-dialog.png
quit_and_wait
[[ $rc -ne 0 ]] || fail "the damaged file exited 0"

# The version error before any dialog: a box titled "Error !!!", closed with Enter.
start env KELD_SYSTEM=3.1 ./disk.keld
box=$(find_window "Error !!!") || fail "no error box: $(cat err.log)"
geometry "$box"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
for ((k = 0; k < 100; k++)); do
  kill -0 "$app" 2>/dev/null || break
  xdotool key Return
  sleep 0.2
done
rc=0
wait "$app" || rc=$?
app=
[[ $rc -eq 255 ]] || fail "version error exit $rc"

# No display reachable: the console host runs the job, and nothing about X is said.
DISPLAY=:65000 ./disk.keld /D=restored.img /Q </dev/null >out.log 2>err.log || fail "dead display run failed"
cmp disk.img restored.img || fail "restored image differs"
grep -qF "The operation completed with no error." out.log || fail "no closing line: $(cat out.log)"
[[ ! -s err.log ]] || fail "messages on standard error: $(cat err.log)"
echo "gui_restore: all checks passed"

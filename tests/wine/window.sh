#!/usr/bin/env bash
# keld.exe's window under Wine on a private Xvfb server, driven with xdotool: the main dialog is as
# large as its template's dialog units make it in its dialog font, Test only pressed by its key
# (Alt+O) fills the band green and the run exits 0, the window carries its icon, and the program
# carries its version information and manifest. KELD_GUI_SHOTS=dir keeps the screenshot.
# Usage: window.sh KELD.EXE KELDPACK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/setup.bash"
for tool in wine wineserver Xvfb xdotool xprop import convert mkfs.fat mcopy x86_64-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -f "$keld" ]] || fail "no keld.exe at $keld (scripts/build.sh puts it beside keld)"
unset KELD_UI KELD_DRIVES
source "$here/wine_session.bash"

# What the program carries: the version information (UTF-16) and the manifest.
LC_ALL=C grep -qa 'asInvoker' "$keld" || fail "keld.exe carries no manifest asking to run as the invoking user"
LC_ALL=C grep -qa 'Microsoft.Windows.Common-Controls' "$keld" || fail "keld.exe's manifest does not ask for common controls"
strings -el "$keld" | grep -qx 'KELD self-restoring diskette image' || fail "keld.exe carries no version information"

x86_64-w64-mingw32-g++-posix -O1 -static "$here/dialog_units.cpp" -o dialog_units.exe -lgdi32
write_sample_texts
head -c 300000 /dev/urandom > noise.bin
mkfs.fat -C disk.img 1440 >/dev/null
mcopy -i disk.img noise.bin ::NOISE.BIN
"$keldpack" pack disk.img -o disk.exe --stub "$keld" --label label.txt --message message.txt >/dev/null
start_wine

# The template is 319 x 204 dialog units in "Helv" 8 pt: the client area is that many quarters of
# the font's average letter width and eighths of its height. The base units are measured here the
# way Windows measures them; the one rounding that may differ is Windows' own in converting each
# side (MulDiv, half a pixel), and a wrong base unit would be off by 80 pixels in width, 25 in
# height, so two pixels either way is the tolerance.
read -r baseX baseY wantW wantH < <(wine ./dialog_units.exe Helv 8 319 204 | tr -d '\r')
(( baseX > 1 && baseY > 1 )) || fail "no base units measured: $baseX $baseY"
run_exe ./disk.exe
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
sleep 1
geometry "$win"
(( WIDTH >= wantW - 2 && WIDTH <= wantW + 2 && HEIGHT >= wantH - 2 && HEIGHT <= wantH + 2 )) ||
  fail "the window is ${WIDTH}x$HEIGHT, its template ${wantW}x$wantH (base units $baseX x $baseY)"
xprop -id "$win" _NET_WM_ICON | grep -qF 'Icon (32 x 32)' || fail "the window has no 32 x 32 icon: $(xprop -id "$win" _NET_WM_ICON | head -c 200)"

shot before.png
[[ "$(band_pixel before.png 50)" != "00FF00" ]] || fail "the band is green before the job"
# Test only by its key: Alt+O, once the texts are read and the button is enabled.
started=
for ((k = 0; k < 120; k++)); do
  xdotool windowfocus "$win" 2>/dev/null || true
  xdotool key alt+o
  sleep 0.5
  shot started.png
  p=$(band_pixel started.png 0)
  if [[ "$p" == "00FF00" || "$p" == "FF0000" ]]; then started=1; break; fi
done
[[ -n "$started" ]] || fail "Alt+O never started Test only: $(cat err.log)"
await_band done.png 97 00FF00 || fail "the band never filled green"
for at in 1 25 50 75; do
  [[ "$(band_pixel done.png $at)" == "00FF00" ]] || fail "band at $at% is $(band_pixel done.png $at) after success"
done
keep done.png main-dialog-windows.png
quit_and_wait
[[ $rc -eq 0 ]] || fail "Test only exit $rc: $(cat err.log)"

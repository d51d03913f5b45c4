#!/usr/bin/env bash
# keld.exe printing under Wine into a private CUPS server with a cups-pdf queue made the way a user
# makes one (no media options): the label, the message and the technical data pressed by their
# keys go through the common print dialog and GDI into one PDF, in order, in a bold fixed-pitch
# face, every word inside the page; and the dialog's Print to file, through dialog 5007, appends
# the text to the file named, once per request.
# Usage: print.sh KELD.EXE KELDPACK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/setup.bash"
for tool in wine wineserver Xvfb xdotool import convert mkfs.fat cupsd lpadmin lpstat pdftotext pdffonts pdfinfo; do
  command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -f "$keld" ]] || fail "no keld.exe at $keld (scripts/build.sh puts it beside keld)"
unset KELD_UI KELD_DRIVES
source "$here/wine_session.bash"
source "$here/../print/cups_server.bash"
trap 'stop_wine; stop_cups; stop_xvfb; remove_work' EXIT
# Wine finds the print server's queues when it starts, through CUPS_SERVER.
start_cups || fail "the CUPS server did not start"
start_wine

mkfs.fat -C disk.img 1440 >/dev/null
write_sample_texts
{ printf 'Technical data\r\n'; for k in $(seq 1 12); do printf 'Track %02d ok\r\n' "$k"; done; } > technical.txt
"$keldpack" pack disk.img -o disk.exe --stub "$keld" --label label.txt --message message.txt \
  --technical technical.txt >/dev/null

# Presses a key in window $1 (the X focus follows no mouse here: no window manager).
key_in() {
  xdotool windowfocus "$1" 2>/dev/null || true
  sleep 0.2
  xdotool key "$2"
}
# Waits for a window whose whole name is $1; prints its id.
await_window() {
  local id k
  for ((k = 0; k < 100; k++)); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
    if [[ -n "$id" ]]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  return 1
}
# Presses a print button's key until the common print dialog opens (the texts are read a moment
# after the window appears); prints the dialog's id.
open_print_dialog() {
  local k id
  for ((k = 0; k < 20; k++)); do
    key_in "$win" "$1"
    if id=$(await_window Print); then echo "$id"; return 0; fi
  done
  return 1
}
# Whether window $1 is still shown under the name $2.
shown() { xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | grep -qx "$1"; }
# Presses Enter in dialog $1, whose name is $2, until it has gone (a window that has only just
# appeared may not take keys yet). Each press waits for the dialog to go before the next: a key
# sent after it went would reach the main dialog, where Enter is OK.
confirm() {
  local k j
  for ((k = 0; k < 6; k++)); do
    sleep 0.5
    shown "$1" "$2" || return 0
    xdotool windowfocus --sync "$1" 2>/dev/null || return 0
    xdotool key Return
    for ((j = 0; j < 30; j++)); do
      shown "$1" "$2" || return 0
      sleep 0.1
    done
  done
  if [[ -n "${KELD_GUI_SHOTS:-}" ]]; then shot "$KELD_GUI_SHOTS/wine-print-stuck.png"; fi
  return 1
}
# Waits until the program has gone after Quit (Alt+Q); sets rc.
quit_by_key() {
  local k
  for ((k = 0; k < 100; k++)); do
    kill -0 "$app" 2>/dev/null || break
    key_in "$win" alt+q
    sleep 0.3
  done
  rc=0
  wait "$app" || rc=$?
  app=
}

# The three texts, label first: one dialog, then the same open document; Quit sends it.
run_exe ./disk.exe
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
dialog=$(open_print_dialog alt+l) || fail "Print label (Alt+L) opened no print dialog: $(cat err.log)"
confirm "$dialog" Print || fail "the print dialog stayed open"
key_in "$win" alt+m
sleep 1
key_in "$win" alt+d
sleep 1
! await_window Print >/dev/null || fail "a second request into the open document showed the print dialog"
quit_by_key
[[ $rc -eq 1 ]] || fail "a run that only printed exited $rc: $(cat err.log)"
await_jobs_done || fail "the print server kept the job"
pdfs=("$PDF_OUT"/*.pdf)
[[ ${#pdfs[@]} -eq 1 && -f ${pdfs[0]} ]] || fail "expected one PDF, found: ${pdfs[*]}"
pdf=${pdfs[0]}
pdftotext -layout "$pdf" text.txt
expected=$(printf 'Backup of the\nsample disk\n\nKeep it dry.\n\nTechnical data\nTrack 01 ok')
[[ "$(head -7 text.txt)" == "$expected" ]] || fail "page text: $(head -9 text.txt)"
pdffonts "$pdf" | grep -Ei '(mono|courier).*bold|bold.*(mono|courier)' >/dev/null ||
  fail "no bold fixed-pitch face: $(pdffonts "$pdf")"
read -r pageW pageH < <(pdfinfo "$pdf" | awk '/^Page size:/ {print $3, $5}')
pdftotext -bbox "$pdf" bbox.html
words=$(grep -c '<word ' bbox.html)
(( words >= 20 )) || fail "only $words words on the page"
outside=$(awk -v w="$pageW" -v h="$pageH" -F'"' '/<word / {
  if ($2 < 0 || $4 < 0 || $6 > w || $8 > h) print }' bbox.html)
[[ -z "$outside" ]] || fail "words outside the ${pageW} x ${pageH} page: $outside"

# Print to file: the dialog's box, then the name in 5007; a second request appends.
rm -f "$PDF_OUT"/*.pdf
run_exe ./disk.exe
win=$(find_window "Keld Version") || fail "no main window: $(cat err.log)"
for round in 1 2; do
  dialog=$(open_print_dialog alt+l) || fail "round $round: no print dialog"
  geometry "$dialog"
  # The "Print to file" box of Wine's print dialog, where its template puts it.
  xdotool mousemove --window "$dialog" 286 66 click 1
  sleep 0.3
  confirm "$dialog" Print || fail "round $round: the print dialog stayed open"
  name=$(await_window "Enter file name to print to:") || fail "round $round: no dialog 5007: $(cat err.log)"
  sleep 0.5
  xdotool windowfocus "$name" 2>/dev/null || true
  xdotool type --delay 20 printed.txt
  confirm "$name" "Enter file name to print to:" || fail "round $round: dialog 5007 stayed open"
  for ((k = 0; k < 50; k++)); do
    [[ -f printed.txt && $(stat -c %s printed.txt) -ge $(( round * 30 )) ]] && break
    sleep 0.1
  done
done
quit_by_key
expected=$(printf 'Backup of the\r\nsample disk\r\n\r\nBackup of the\r\nsample disk\r\n\r\n' | od -c)
[[ "$(od -c < printed.txt)" == "$expected" ]] || fail "printed.txt: $(od -c < printed.txt)"
[[ -z "$(ls "$PDF_OUT")" ]] || fail "printing into a file sent a job to the printer: $(ls "$PDF_OUT")"

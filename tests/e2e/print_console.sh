#!/usr/bin/env bash
# Printing through the console host on a private CUPS server with a PDF queue (cups-pdf): the three
# texts in one document on one page, the font and its pitch, copies, a new page, one job per
# document, a cancelled dialog, a refused job, a printer that went away and a server that hangs;
# and printing into a file: appending, a cancelled name, names that cannot be written, a name too
# long, names outside code page 437, copies out of range, a write that fails, no print server.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
here=$(cd "$(dirname "$0")" && pwd)
for tool in cupsd lpadmin lpstat cupsreject pdftotext pdffonts pdfinfo; do
  if ! PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null; then
    [[ -n "${CI:-}" ]] && fail "$tool is not installed"
    echo "SKIP: $tool is not installed"; exit 77
  fi
done
source "$here/../print/cups_server.bash"
# Under the leak checker: fontconfig's caches, opened for the print face, live as long as the process.
export LSAN_OPTIONS=suppressions=$here/../gui/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
trap 'stop_cups; remove_work' EXIT
start_cups || fail "the CUPS server did not start"

mkfs.fat -C disk.img 1440 >/dev/null
write_sample_texts
{ printf 'Technical data\n'; for k in $(seq 1 80); do printf 'Track %02d ok\n' "$k"; done; } > technical.txt
"$keldpack" pack disk.img -o disk.keld --label label.txt --message message.txt --technical technical.txt >/dev/null

jobs_done() { lpstat -W completed -o 2>/dev/null | grep -c "^$PDF_QUEUE-" || true; }
# Runs the file with the commands given, one per argument; then waits for the print server.
print_run() {
  printf '%s\n' "$@" > cmd.txt
  input=cmd.txt
  rm -f "$PDF_OUT"/*.pdf
  run ./disk.keld
  # Printing restores nothing: a run without Test only ends as one that never went ahead.
  local expected=1
  [[ " $* " == *" test "* ]] && expected=0
  [[ $rc -eq $expected ]] || fail "'$*' exit $rc, not $expected: $(cat out.log err.log)"
  await_jobs_done || fail "the print server kept the job"
}
the_pdf() {
  local files=("$PDF_OUT"/*.pdf)
  [[ ${#files[@]} -eq 1 && -f ${files[0]} ]] || fail "expected one PDF, found: ${files[*]}"
  echo "${files[0]}"
}

# The three texts one after another, with Quit: one job, one page, each text followed by an
# empty line, in a bold monospace face 3.2 mm high and 1.6 mm wide.
before=$(jobs_done)
print_run "print label" "printer 1" "ok" "print message" "print data" "quit"
has out.log "1. $PDF_QUEUE"
has out.log "2. Print to file"
[[ $(jobs_done) -eq $((before + 1)) ]] || fail "Quit did not submit exactly one job: $(lpstat -W completed -o)"
pdf=$(the_pdf)
[[ $(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}') -eq 1 ]] || fail "more than one page"
pdftotext -layout "$pdf" text.txt
expected=$(printf 'Backup of the\nsample disk\n\nKeep it dry.\n\nTechnical data\nTrack 01 ok')
[[ "$(head -7 text.txt)" == "$expected" ]] || fail "page text: $(head -9 text.txt)"
pdffonts "$pdf" | grep -E 'Mono.*Bold|Bold.*Mono' >/dev/null || fail "no bold monospace face: $(pdffonts "$pdf")"
pdftotext -bbox "$pdf" bbox.html
# Line pitch from the first two lines, advance from the first word (6 characters), in mm.
awk -F'"' '
  /<word/ { n++ }
  /<word/ && n == 1 { x0 = $2; y1 = $4; x1 = $6 }
  /<word/ && n == 4 { y2 = $4 }
  END {
    pitch = (y2 - y1) * 25.4 / 72; advance = (x1 - x0) / 6 * 25.4 / 72
    if (pitch < 3.1 || pitch > 3.25 || advance < 1.5 || advance > 1.65) {
      printf "pitch %.3f mm, advance %.3f mm\n", pitch, advance; exit 1
    }
  }' bbox.html || fail "line pitch or character advance off"

# Two copies of the technical data: the second does not fit below the first and starts page 2;
# OK of Test only finishes the document.
before=$(jobs_done)
print_run "print data" "copies 2" "ok" "test" "quit"
[[ $(jobs_done) -eq $((before + 1)) ]] || fail "Test only did not submit exactly one job"
pdf=$(the_pdf)
[[ $(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}') -eq 2 ]] || fail "two copies did not take two pages"
[[ $(pdftotext -layout "$pdf" - | grep -c "Track 80 ok") -eq 2 ]] || fail "not two copies"

# A cancelled print dialog prints nothing, and so does the end of the input with the dialog open.
before=$(jobs_done)
print_run "print label" "cancel" "print message"
[[ $(jobs_done) -eq $before ]] || fail "a cancelled dialog printed"
[[ -z "$(ls "$PDF_OUT")" ]] || fail "a cancelled dialog left a PDF"

# A queue that refuses jobs: an error box says so, with the print system's reason (the document
# goes to the printer after Quit has closed the message list).
/usr/sbin/cupsreject "$PDF_QUEUE"
print_run "print label" "printer 1" "ok" "quit"
/usr/sbin/cupsaccept "$PDF_QUEUE"
has err.log "KELD: The document was not printed on $PDF_QUEUE: "
has err.log "not accepting jobs"

# A printer that goes away while the dialog is open: a line in the list, no document.
gone=keldgone$$
/usr/sbin/lpadmin -p "$gone" -E -v "cups-pdf:/$PDF_QUEUE" -P /usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
mkfifo commands
rc=0
timeout 120 ./disk.keld <commands >out.log 2>err.log &
app=$!
exec 3>commands
printf 'print label\n' >&3
for ((k = 0; k < 300; k++)); do grep -qF ". $gone" out.log && break; sleep 0.1; done
has out.log ". $gone"
/usr/sbin/lpadmin -x "$gone"
printf 'printer %s\nok\n' "$gone" >&3
exec 3>&-
wait "$app" || rc=$?
[[ $rc -eq 1 ]] || fail "gone printer exit $rc (nothing restored: 1): $(cat err.log)"
has out.log "KELD -  Cannot print on $gone: the printer is not there"

# Print to file: two copies, then a second request to the same name, appended byte for byte.
print_run "print label" "printer file" "copies 2" "ok" "name out put.txt" "ok" \
          "print message" "printer file" "ok" "name out put.txt" "ok"
printf 'Backup of the\r\nsample disk\r\n\r\nBackup of the\r\nsample disk\r\n\r\nKeep it dry.\r\n\r\n' > expected.txt
cmp expected.txt "out put.txt" || fail "file output differs: $(od -c "out put.txt" | head)"
[[ -z "$(ls "$PDF_OUT")" ]] || fail "printing into a file sent a job"

# A cancelled name writes nothing.
ls -l --time-style=+%s.%N | grep -v -e cmd.txt -e out.log -e err.log > listing.before
print_run "print label" "printer file" "ok" "cancel"
ls -l --time-style=+%s.%N | grep -v -e cmd.txt -e out.log -e err.log > listing.after
diff listing.before listing.after | grep -v listing. | grep -q '^[<>]' && fail "a cancelled name wrote something"

# Names that cannot be written: message 27 each time, and the read-only file keeps its content.
mkdir folder
printf 'keep\n' > readonly.txt; chmod 444 readonly.txt
print_run "print label" "printer file" "ok" "name no/such/dir/x.txt" "ok" \
          "print label" "printer file" "ok" "name folder" "ok" \
          "print label" "printer file" "ok" "name readonly.txt" "ok" \
          "print label" "printer file" "ok" "name" "ok"
has err.log "KELD: Cannot open no/such/dir/x.txt"
has err.log "KELD: Cannot open folder"
has err.log "KELD: Cannot open readonly.txt"
grep -qx "KELD: Cannot open " err.log || fail "no message for the empty name: $(cat err.log)"
[[ "$(cat readonly.txt)" == "keep" ]] || fail "the read-only file was written"

# A name longer than 255 characters is refused, not cut; the dialog stays open for another.
long=$(printf 'n%.0s' $(seq 1 300))
print_run "print label" "printer file" "ok" "name $long" "ok" "name short.txt" "ok"
has err.log "longer than 255 bytes"
[[ ! -e "${long:0:255}" ]] || fail "a cut name was written"
cmp <(printf 'Backup of the\r\nsample disk\r\n\r\n') short.txt || fail "short.txt differs"
# Names outside code page 437 are opened exactly as typed.
print_run "print label" "printer file" "ok" "name Bericht€ü.txt" "ok" \
          "print message" "printer file" "ok" "name 日本語.txt" "ok"
cmp <(printf 'Backup of the\r\nsample disk\r\n\r\n') "Bericht€ü.txt" || fail "Bericht€ü.txt differs: $(ls)"
cmp <(printf 'Keep it dry.\r\n\r\n') "日本語.txt" || fail "日本語.txt differs: $(ls)"
[[ -z "$(ls | grep -F '?')" ]] || fail "a name was changed: $(ls)"

# A number of copies outside 1 to 999 is refused, not cut or clamped; the dialog stays open.
print_run "print label" "printer file" "copies 1000" "ok" "copies 2" "ok" "name copies.txt" "ok"
has err.log "from 1 to 999"
cmp <(printf 'Backup of the\r\nsample disk\r\n\r\nBackup of the\r\nsample disk\r\n\r\n') copies.txt ||
  fail "copies.txt differs"
# The words typed after a refused one are not carried out: nothing is printed.
for bad in "copies 0" "copies x"; do
  print_run "print label" "printer file" "$bad" "ok" "name refused.txt" "ok"
  grep -q "from 1" err.log || fail "'$bad' not refused: $(cat err.log)"
  [[ ! -e refused.txt ]] || fail "'$bad' printed"
done

# A write that fails (here the file size limit, as a full file system would) is reported even when
# Quit follows at once.
(
  trap '' XFSZ
  ulimit -f 8
  print_run "print label" "printer file" "copies 999" "ok" "name big.txt" "ok" "quit"
) || fail "the run with a file size limit failed"
has err.log "The text was not written whole into big.txt"

# No print server: only the file port, and the dialog says why.
CUPS_SERVER=$CUPS_DIR/none.sock print_run "print label" "cancel"
has out.log "1. Print to file"
has out.log "Only printing into a file: no print server answers at $CUPS_DIR/none.sock"

# A print server that hangs (stopped) while a document is open: Test only goes ahead, the dialog
# takes Quit, and the document is given up with the reason.
rm -f commands; mkfifo commands
rc=0
timeout 120 ./disk.keld <commands >out.log 2>err.log &
app=$!
exec 3>commands
# `drives` answers only once the print request has settled, with its document open.
printf 'print label\nprinter 1\nok\ndrives\n' >&3
for ((k = 0; k < 300; k++)); do grep -q "^drives:" out.log && break; sleep 0.1; done
kill -STOP "$CUPS_PID"
printf 'test\n' >&3
for ((k = 0; k < 600; k++)); do grep -q "The operation completed with no error." out.log && break; sleep 0.1; done
printf 'quit\n' >&3
exec 3>&-
wait "$app" || rc=$?
kill -CONT "$CUPS_PID"
[[ $rc -eq 0 ]] || fail "hung server: exit $rc (Test only went ahead: 0): $(cat out.log err.log)"
has out.log "The operation completed with no error."
has err.log "did not answer within 20 seconds"
echo "print_console: all checks passed"

#!/usr/bin/env bash
# What the console host does with each word, from scripts of typed input: a word the dialog on top
# does not take is refused with a line naming the words it does take, the lines after a refusal
# are not carried out (so a typo never lets a later "ok" write the diskette), a stop counts only
# while a job runs, the end of the input always ends the program, and on a terminal the last line
# is a prompt naming the dialog that waits and what it takes.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"

write_sample_texts
pack_sample 100000 --label label.txt --message message.txt
head -c 1474560 /dev/zero | tr '\0' '\366' > a.img; cp a.img a.orig; cp a.img b.img; cp a.img b.orig
export KELD_DRIVES="A=$work/a.img,B=$work/b.img"
untouched() { cmp a.img a.orig && cmp b.img b.orig || fail "$1: a diskette was written"; }
long=$(printf 'n%.0s' $(seq 1 256))

# name ^ command-line words ^ input lines, separated by ';' ^ exit code ^ file:line it shows ^ file:line it must not show
cases=(
  "quit in the print dialog^^print label;quit^1^err.log:'quit' is not taken by the print dialog; the print dialog takes: ok, cancel, esc, drives, printer N|NAME|file, copies N^"
  "help in the print dialog^^print label;help^1^err.log:'help' is not taken by the print dialog^out.log: - Usage"
  "test in the print dialog^^print label;test^1^err.log:'test' is not taken by the print dialog^out.log:CheckSums"
  "name in the main dialog^^name x;ok^1^err.log:'ok' not carried out: a word before it was refused^out.log:Working"
  "a name too long, then quit^^print label;printer file;ok;name $long;ok;quit^1^err.log:'quit' is not taken by the print to file dialog^"
  "a typo in the print flow^^print label;printer fiel;ok;name label.out;ok^1^err.log:'printer fiel' names nothing in the list; the print dialog takes:^out.log:Working"
  "a printer number past the list^^print label;printer 7;ok;name label.out;ok^1^err.log:'printer 7' names nothing in the list^out.log:Working"
  "a drive that is not there^^drive q:;ok^1^err.log:'drive q:' names nothing in the list; the main dialog takes: ok, test, cancel, esc, quit, help, drive X:^out.log:Working"
  "an unknown word^^hlep;ok^1^err.log:'hlep' is not a word of this program^out.log:Working"
  "a mistyped password word^^pasword s3cret;ok^1^err.log:'pasword' is not a word of this program^err.log:s3cret"
  "copies in the main dialog^^copies 2;ok^1^err.log:'copies' is not taken by the main dialog^out.log:Working"
  "quit while a question is open^^drive b:;ok;quit;yes^1^err.log:'quit' is not taken by the question dialog; the question dialog takes: cancel, esc, drives, yes, no^out.log:Working"
  "cancel with nothing running^^cancel^1^err.log:'cancel' has nothing to stop: no job runs^"
  "a stop before Test only^^esc;test^0^out.log:The operation completed with no error.^out.log:The operation was interrupted"
  "a stop before OK, into a file^/D=out.img^esc;ok^0^out.log:The operation completed with no error.^out.log:The operation was interrupted"
  "printing into a file still works^^print label;printer file;ok;name label.out;ok;quit^1^out.log:Backup of the^err.log:refused"
)
for entry in "${cases[@]}"; do
  IFS='^' read -r name args lines want shows hides <<<"$entry"
  tr ';' '\n' <<<"$lines" > cmd.txt; input=cmd.txt
  rm -f label.out out.img
  rc=0
  # shellcheck disable=SC2086
  timeout 30 ./disk.keld $args <"$input" >out.log 2>err.log || rc=$?
  [[ $rc -ne 124 ]] || fail "$name: hung"
  [[ $rc -eq $want ]] || fail "$name: exit $rc, not $want: $(cat out.log err.log)"
  [[ -z $shows ]] || has "${shows%%:*}" "${shows#*:}"
  [[ -z $hides ]] || lacks "${hides%%:*}" "${hides#*:}"
  untouched "$name"
  case $name in
    "a typo in the print flow"|"a printer number past the list") [[ ! -e label.out ]] || fail "$name: printed into a file" ;;
    "printing into a file still works") cmp <(printf 'Backup of the\r\nsample disk\r\n\r\n') label.out || fail "$name: label.out" ;;
    "a stop before OK, into a file") cmp disk.img out.img || fail "$name: the image file differs" ;;
  esac
done

# The write itself still goes ahead when the words are right.
printf 'ok\n' > cmd.txt
run ./disk.keld
[[ $rc -eq 0 ]] || fail "a plain OK: exit $rc: $(cat out.log err.log)"
cmp <(head -c 1474560 disk.img) a.img || fail "A: does not hold the image"
cp a.orig a.img

# On a terminal: the prompt is the last line before the user types, and names what is wanted;
# after the run it says that the run has ended and how to leave.
if script --version >/dev/null 2>&1; then
  rm -f held typescript; mkfifo held
  sleep 120 >held & holder=$!
  timeout 60 script -qfec "./disk.keld" typescript <held >/dev/null 2>&1 & app=$!
  exec 3>held
  await() { for _ in $(seq 300); do grep -qF -- "$1" typescript 2>/dev/null && return 0; sleep 0.1; done; fail "no '$1' on the terminal: $(cat typescript)"; }
  await "keld> Put a diskette in drive A: and type ok (the diskette will be ERASED), test, or quit"
  last=$(tr -d '\r' <typescript | grep -v '^$' | tail -1)
  [[ $last == "keld> Put a diskette in drive A: and type ok (the diskette will be ERASED), test, or quit" ]] ||
    fail "the terminal does not end on the prompt: '$last'"
  printf 'print label\n' >&3
  await "keld print> Choose where to print"
  printf 'quit\n' >&3
  await "'quit' is not taken by the print dialog"
  printf 'cancel\ntest\n' >&3
  await "keld> The run has ended: type quit (or end the input) to leave"
  printf 'quit\n' >&3
  exec 3>&-
  rc=0; wait $app || rc=$?
  kill $holder 2>/dev/null || true
  [[ $rc -eq 0 ]] || fail "the terminal run: exit $rc: $(cat typescript)"
  untouched "the terminal run"
fi
echo "console_words: all checks passed"

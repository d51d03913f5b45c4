#!/usr/bin/env bash
# Printing on the paper the queue really uses: a cups-pdf queue made the ordinary way, with no
# media option, once with its driver's A4 and once with US Letter. A technical text longer than a
# page, with a line wider than the page, after the label: the pages are the queue's size, every
# word stands whole inside the page (clear of its edges), no two lines share a baseline, nothing
# is lost, and the page count is what the page holds.
set -euo pipefail
source "$(dirname "$0")/console_run.bash"
here=$(cd "$(dirname "$0")" && pwd)
for tool in cupsd lpadmin lpstat pdftotext pdfinfo; do
  if ! PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null; then
    [[ -n "${CI:-}" ]] && fail "$tool is not installed"
    echo "SKIP: $tool is not installed"; exit 77
  fi
done
source "$here/../print/cups_server.bash"
export LSAN_OPTIONS=suppressions=$here/../gui/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
trap 'stop_cups; remove_work' EXIT

mkfs.fat -C disk.img 1440 >/dev/null
write_sample_texts
wide="WIDE"
for k in $(seq 1 40); do wide+=" word$k"; done
{
  printf 'Technical data\n'
  for k in $(seq 1 150); do printf 'Track %03d ok\n' "$k"; done
  printf '%s\n' "$wide"
  printf 'End of data\n'
} > technical.txt
"$keldpack" pack disk.img -o disk.keld --label label.txt --message message.txt --technical technical.txt >/dev/null
printf '%s\n' "print label" "printer 1" "ok" "print data" "quit" > cmd.txt
input=cmd.txt

for paper in a4 letter; do
  if [[ $paper == letter ]]; then start_cups letter; else start_cups; fi || fail "the CUPS server did not start"
  run ./disk.keld
  [[ $rc -eq 1 ]] || fail "$paper: exit $rc: $(cat out.log err.log)"
  await_jobs_done || fail "$paper: the print server kept the job"
  files=("$PDF_OUT"/*.pdf)
  [[ ${#files[@]} -eq 1 && -f ${files[0]} ]] || fail "$paper: expected one PDF, found: ${files[*]}"
  pdf=${files[0]}
  size=$(pdfinfo "$pdf" | awk '/^Page size:/ {printf "%.0fx%.0f", $3, $5}')
  case $paper in
    a4) [[ $size == 595x842 ]] || fail "a4: the page is $size points, not A4" ;;
    letter) [[ $size == 612x792 ]] || fail "letter: the page is $size points, not US Letter" ;;
  esac
  pages=$(pdfinfo "$pdf" | awk '/^Pages:/ {print $2}')
  # The label's 2 lines and an empty line on page 1; the data (155 lines and the wide one wrapped,
  # 3.2 mm a line, 5 mm margins) does not fit below them and takes pages 2 and 3.
  [[ $pages -eq 3 ]] || fail "$paper: $pages pages, not 3"
  pdftotext -bbox "$pdf" bbox.html
  # Every word inside the page with at least 1 mm to spare; per page, words on one baseline never
  # overlap (two lines printed on one line position would); every line of the texts present.
  awk -F'"' -v paper="$paper" '
    /<page / { page++; w = $2; h = $4; n = 0 }
    /<word / {
      split($0, t, ">"); split(t[2], u, "<"); text = u[1]
      if ($2 < 2.8 || $4 < 2.8 || $6 > w - 2.8 || $8 > h - 2.8) {
        printf "%s: page %d: \"%s\" at %s,%s-%s,%s outside %sx%s\n", paper, page, text, $2, $4, $6, $8, w, h; bad = 1
      }
      for (k = 1; k <= n; k++) {
        if (y[k] == $8 && x0[k] < $6 && $2 < x1[k]) {
          printf "%s: page %d: \"%s\" and \"%s\" on one line position\n", paper, page, word[k], text; bad = 1
        }
      }
      n++; y[n] = $8; x0[n] = $2; x1[n] = $6; word[n] = text
      seen[text]++
    }
    END {
      for (k = 1; k <= 150; k++) if (!(sprintf("%03d", k) in seen)) { printf "%s: Track %03d is missing\n", paper, k; bad = 1 }
      for (k = 1; k <= 40; k++) if (!(("word" k) in seen)) { printf "%s: word%d is missing\n", paper, k; bad = 1 }
      if (!("Backup" in seen) || !("End" in seen)) { print paper ": the label or the last line is missing"; bad = 1 }
      exit bad
    }' bbox.html || fail "$paper: the page is not as it should be"
  stop_cups
done
echo "print_paper: all checks passed"

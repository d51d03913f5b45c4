#!/usr/bin/env bash
# The end-to-end cases that matter, from one table, on both programs: the Linux keld and keld.exe
# under Wine (64-bit, its own prefix in the work folder, booted once). Each case runs the same
# words on the same files through the console host and must end with the same exit status and the
# same lines on standard output; /D= and the drive runs must leave the same bytes. Then keldpack's
# side: pack --system windows (and by the .exe name), verify, extract, info --json; and keld.exe
# imports only the system's DLLs.
# Usage: wine_table.sh KELD KELDPACK KELD_EXE
# Wine (or keld.exe) missing is a failure, not a skip: CI installs both.
set -euo pipefail
keldexe=$(realpath -m "$3")
source "$(dirname "$0")/../e2e/setup.bash"
export KELD_UI=console
[[ -f $keldexe ]] || fail "no $keldexe (bash scripts/build-windows.sh builds it)"
command -v wine >/dev/null && command -v wineserver >/dev/null || fail "Wine is not installed (apt-get install wine64)"

# Wine: a prefix of its own, its server started here (so that its process id is known) and stopped
# at the end; no display: the console host needs none, and nothing may open a window.
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX"
wineserver -f -p >/dev/null 2>&1 &
server=$!
stop_wine() {
  wineserver -k 2>/dev/null || true
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  remove_work
}
trap stop_wine EXIT
timeout 300 wineboot -i >/dev/null 2>&1 || fail "Wine cannot start (wineboot failed)"
kill -0 "$server" 2>/dev/null || fail "the Wine server did not stay up"

# The programs' files: the same image behind both.
write_sample_texts
pack_sample 200000 --label label.txt --message message.txt
"$keldpack" pack disk.img -o disk.exe --stub "$keldexe" --label label.txt --message message.txt >pack.log ||
  fail "pack for Windows: $(cat pack.log)"
has pack.log "runs on Windows (keld.exe)"
"$keldpack" pack disk.img -o secret.keld --password abc >/dev/null
"$keldpack" pack disk.img -o secret.exe --stub "$keldexe" --password abc >/dev/null
for kind in keld exe; do
  offset=$("$keldpack" info disk.$kind | awk '/^Payload offset:/ {print $3}')
  flip_stream_byte disk.$kind flipped.$kind
done

# The Windows name of a file in the work folder (Wine's Z: is /).
winpath() { local p="$work/$1"; printf 'Z:%s' "${p//\//\\}"; }

# run_side SIDE RC... : one program on the current case; out.SIDE.log, err.SIDE.log, rc.
run_side() {
  local side=$1 file=$2; shift 2
  local drives=""
  local item
  for item in $case_drives; do
    local letter=${item%%=*} medium=${item#*=}
    if [[ $side == linux ]]; then
      drives+="${drives:+,}$letter=$work/$medium.$side"
    else
      drives+="${drives:+,}$letter=$(winpath "$medium.$side")"
    fi
  done
  local -a command=("./$file")
  [[ $side == windows ]] && command=(wine "./$file")
  local words=() w
  for w in "$@"; do words+=("${w//@/$side}"); done
  rc=0
  printf "%b" "$case_input" | KELD_DRIVES="$drives" timeout 120 "${command[@]}" "${words[@]}" \
    >out.$side.log 2>err.$side.log || rc=$?
  [[ $rc -ne 124 ]] || fail "$case_name on $side hung"
}

# run_case NAME RC INPUT FILE-STEM WORDS...: the case on both programs. '@' in a word becomes the
# side's name (so /D=out.@.img names a file of each); $case_drives (LETTER=medium ...) maps drives to
# the side's copy of each medium (medium.linux, medium.windows).
run_case() {
  case_name=$1 case_input=$3
  local want=$2 stem=$4; shift 4
  run_side linux "$stem.keld" "$@"
  local linuxRc=$rc
  run_side windows "$stem.exe" "$@"
  [[ $linuxRc -eq $want ]] || fail "$case_name: keld exit $linuxRc, not $want: $(cat out.linux.log err.linux.log)"
  [[ $rc -eq $want ]] || fail "$case_name: keld.exe exit $rc, not $want: $(cat out.windows.log err.windows.log)"
  diff out.linux.log out.windows.log >diff.log ||
    fail "$case_name: the programs' lines differ: $(cat diff.log)"
  echo "ok: $case_name (exit $want)"
}

# media SIZE NAME...: a formatted medium of SIZE bytes (E5h) for each side, or an empty file for 0.
media() {
  local size=$1 name side; shift
  for name in "$@"; do
    for side in linux windows; do
      head -c "$size" /dev/zero | tr '\0' '\345' > "$name.$side"
    done
  done
}
same_as_image() {
  local side
  for side in linux windows; do cmp -s disk.img "$1.$side" || fail "$case_name: $1.$side differs from the image"; done
}

case_drives=""
run_case "/D= with /Q" 0 "" disk /D=out.@.img /Q
same_as_image out
run_case "/D= after OK, a right password" 0 'password abc\nok\n' secret /D=pw.@.img
same_as_image pw
run_case "a wrong password, then the end of the input" 1 'password wrong\nok\n' secret /D=never.@.img
[[ ! -e never.linux.img && ! -e never.windows.img ]] || fail "a wrong password wrote the image"
run_case "Test only" 0 'test\n' disk
run_case "a damaged file (/D=)" 30 "" flipped /D=damaged.@.img /Q
run_case "/I on a sound file" 0 "" disk /I
run_case "/I on a damaged file" 30 "" flipped /I
run_case "/I on a protected file" 1 "" secret /I
run_case "/H" 0 "" disk /H

media 1474560 matching
case_drives="A=matching"
run_case "a matching diskette in A:" 0 "" disk a: /Q /T0
same_as_image matching
media 737280 small
media 0 unformatted
media 1474560 forced
case_drives="A=small"
run_case "a 720 KB diskette: formatted while copying" 0 "" disk a: /Q /T0
same_as_image small
case_drives="A=unformatted"
run_case "an unformatted diskette" 0 "" disk a: /Q /T0
same_as_image unformatted
case_drives="A=forced"
run_case "/F: every track formatted" 0 "" disk a: /Q /T0 /F
same_as_image forced
grep -q "Formatting while copying" out.windows.log || fail "/F: no formatting reported"
media 1474560 protected
chmod a-w protected.linux protected.windows
case_drives="A=protected"
run_case "a write-protected diskette" 19 "" disk a: /Q /T0
for side in linux windows; do
  cmp -s protected.$side <(head -c 1474560 /dev/zero | tr '\0' '\345') || fail "the write-protected $side medium changed"
done
case_drives="A=missing"
run_case "an empty drive" 21 "" disk a: /Q /T0
[[ ! -e missing.linux && ! -e missing.windows ]] || fail "an empty drive got a medium"
media 1474560 bdrive
case_drives="A=matching B=bdrive"
run_case "B: from the list, confirmed" 0 'drive B:\nok\nyes\n' disk
same_as_image bdrive

# keldpack reads both kinds and says which system each is for.
"$keldpack" verify disk.exe disk.keld >verify.log || fail "verify: $(cat verify.log)"
grep -q "^disk.exe: sound: .*runs on Windows (keld.exe)$" verify.log || fail "verify of disk.exe: $(cat verify.log)"
grep -q "^disk.keld: sound: .*runs on Linux (keld)$" verify.log || fail "verify of disk.keld: $(cat verify.log)"
"$keldpack" extract disk.exe -o extracted.img >extract.log || fail "extract: $(cat extract.log)"
cmp disk.img extracted.img || fail "extract from disk.exe differs from the image"
has extract.log "disk.exe runs on Windows (keld.exe)"
"$keldpack" info --json disk.exe | grep -q '"system": *"windows"' || fail "info --json lacks the system"
"$keldpack" info disk.keld | grep -q '^Runs on: *Linux (keld)$' || fail "info lacks the system of disk.keld"
# The output's name chooses, --system overrules it, and a program of the other system is refused.
"$keldpack" pack disk.img -o named.EXE --stub "$keldexe" >/dev/null || fail "pack by the .EXE name"
"$keldpack" info named.EXE | grep -q '^Runs on: *Windows' || fail "an output named .EXE is not for Windows"
if "$keldpack" pack disk.img -o wrong.keld --stub "$keldexe" >wrong.log 2>&1; then fail "keld.exe packed for Linux"; fi
has wrong.log "is a program for windows, and the file is packed for linux"
"$keldpack" pack disk.img -o chosen.keld --system windows --stub "$keldexe" >/dev/null || fail "--system windows"
"$keldpack" info chosen.keld | grep -q '^Runs on: *Windows' || fail "--system windows did not choose Windows"

# Only the system's own DLLs: no C++ runtime, libgcc, winpthread or zlib beside the program.
objdump=$(command -v x86_64-w64-mingw32-objdump || command -v objdump)
"$objdump" -p "$keldexe" | awk '/DLL Name:/ {print tolower($3)}' >dlls.txt
[[ -s dlls.txt ]] || fail "no imports read from keld.exe"
while read -r dll; do
  case $dll in
    kernel32.dll|user32.dll|gdi32.dll|comdlg32.dll|winspool.drv|advapi32.dll|shell32.dll|msvcrt.dll|comctl32.dll|ole32.dll) ;;
    *) fail "keld.exe imports $dll" ;;
  esac
done <dlls.txt
echo "keld.exe imports: $(tr '\n' ' ' <dlls.txt)"
echo "keld.exe: $(stat -c %s "$keldexe") bytes"

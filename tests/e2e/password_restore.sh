#!/usr/bin/env bash
# A password-protected image: packed by keldpack, restored through the console host only with the
# right password, and never behind a program other than the one it was packed with.
set -euo pipefail
source "$(dirname "$0")/setup.bash"
export KELD_UI=console

# run NAME COMMANDS ARGS...: runs secret.keld (or $program) with COMMANDS on its input; the output
# goes to NAME.out, the exit status to NAME.rc.
run() {
  local name=$1 commands=$2; shift 2
  local rc=0
  printf '%b' "$commands" | "./${program:-secret.keld}" "$@" >"$name.out" 2>"$name.err" || rc=$?
  echo "$rc" >"$name.rc"
}

count() { grep -cF -- "$2" "$1.out" || true; }

expect_success() {
  local name=$1
  [[ $(cat "$name.rc") == 0 ]] || fail "$name: exit $(cat "$name.rc"): $(cat "$name.out" "$name.err")"
  grep -qF "The operation completed with no error." "$name.out" || fail "$name: no success message: $(cat "$name.out")"
  grep -qF "This file is password protected, please enter the password:" "$name.out" || fail "$name: message 48 missing"
}

# The checksum line of Test only, with the image's own CRC-32 on both sides.
expect_checksums() {
  local name=$1 crc
  crc=$(crc32_of floppy.img)
  grep -qF "Expected/Actual CheckSums are:X\"$crc\",X\"$crc\"" "$name.out" ||
    fail "$name: checksum line wrong or missing (image CRC $crc): $(grep CheckSums "$name.out" || true)"
}

mkfs.fat -C floppy.img 1440 >/dev/null
head -c 20000 /dev/urandom >data.bin
mcopy -i floppy.img data.bin ::
printf 'Protected disk\r\n' >label.txt
"$keldpack" pack floppy.img -o secret.keld --label label.txt --password abc >pack.log
grep -qF "not encryption" pack.log || fail "pack does not say the protection is no encryption"
"$keldpack" info secret.keld >info.log
grep -qE '^Password protected: +yes$' info.log || fail "info does not report the protection: $(cat info.log)"
grep -qiF abc info.log && fail "info shows the password"
"$keldpack" pack --help | grep -qF "NOT encryption" || fail "pack --help does not say it is no encryption"

# --- the right password, in either letter case -------------------------------------------------
run right_file 'password abc\nok\n' /D=restored.img
expect_success right_file
cmp floppy.img restored.img || fail "the restored image differs from the packed one"
[[ $(count right_file "Invalid password") == 0 ]] || fail "right_file: the right password was refused"

run right_test 'password ABC\ntest\n'
expect_success right_test
expect_checksums right_test

# --- wrong passwords first: message 47 once per attempt, then success -----------------------------
rm -f restored.img
run wrong_file 'ok\npassword abd\nok\npassword AbC\nok\n' /D=restored.img
expect_success wrong_file
[[ $(count wrong_file "Invalid password, please re-enter") == 2 ]] ||
  fail "wrong_file: want message 47 twice: $(cat wrong_file.out)"
cmp floppy.img restored.img || fail "the image restored after wrong attempts differs"

run wrong_test 'password xyz\ntest\npassword abc\ntest\n'
expect_success wrong_test
[[ $(count wrong_test "Invalid password, please re-enter") == 1 ]] ||
  fail "wrong_test: want message 47 once: $(cat wrong_test.out)"
expect_checksums wrong_test

# Only wrong passwords: nothing is restored, and the program still ends when the input does.
rm -f restored.img
run only_wrong 'password abcd\nok\npassword ab\nok\n' /D=restored.img
[[ $(count only_wrong "Invalid password, please re-enter") == 2 ]] || fail "only_wrong: $(cat only_wrong.out)"
grep -qF "The operation completed" only_wrong.out && fail "only_wrong: a run completed"
[[ ! -s restored.img ]] || fail "only_wrong: image bytes were written"

# --- /Q with a password: nothing starts by itself -----------------------------------------------
rm -f quick.img
run quick '' /Q /D=quick.img
grep -qF "This file is password protected" quick.out || fail "quick: message 48 missing"
grep -qF "Working..." quick.out && fail "quick: a run started by itself"
[[ ! -s quick.img ]] || fail "quick: image bytes were written"
# ... but the password and OK still start it.
rm -f quick.img
run quick 'password abc\nok\n' /Q /D=quick.img
cmp floppy.img quick.img || fail "quick: /Q with the password typed did not restore the image"

# --- the payload behind another build of keld ---------------------------------------------------
# The same program with its build id changed: it runs as before, but the table reads that byte, so
# the password must not unlock it. The table's first read lies 512 bytes plus the sum of the
# password's characters into the file, so the password is chosen to start it on the build id,
# wherever the link put that (characters from '!' to 'Z', which upper case leaves alone).
note=$(readelf -S -W secret.keld | sed -n 's/.*\] \.note\.gnu\.build-id *[A-Z]* *[0-9a-f]* \([0-9a-f]*\) .*/\1/p')
[[ -n $note ]] || fail "the keld program has no build id to change"
at=$((16#$note + 16)) left=$((16#$note + 16 - 512)) moved_password=""
[[ $left -ge 33 ]] || fail "the build id at $at lies before any first read of the table"
while ((left > 0)); do
  c=$((left > 90 ? 90 : left))
  ((left - c == 0 || left - c >= 33)) || c=$((left - 33))
  moved_password+=$(printf "\\$(printf %o "$c")")
  left=$((left - c))
done
"$keldpack" pack floppy.img -o moved_source.keld --password "$moved_password" >/dev/null
program=moved_source.keld run moved_source "password $moved_password\\ntest\\n"
grep -qF "The operation completed with no error." moved_source.out ||
  fail "moved_source: the password '$moved_password' does not unlock its own file"
cp moved_source.keld moved.keld
byte=$(od -An -tu1 -j "$at" -N1 moved.keld | tr -d ' ')
printf "\\$(printf %o $((byte ^ 255)))" | dd of=moved.keld bs=1 seek="$at" conv=notrunc status=none
cmp -s moved_source.keld moved.keld && fail "moved.keld unchanged"
for mode in file test; do
  rm -f moved.img
  if [[ $mode == file ]]; then
    program=moved.keld run "moved_$mode" "password $moved_password\\nok\\n" /D=moved.img
  else
    program=moved.keld run "moved_$mode" "password $moved_password\\ntest\\n"
  fi
  grep -qF "The operation completed with no error." "moved_$mode.out" && fail "moved_$mode: reported success"
  if [[ $(cat "moved_$mode.rc") == 0 ]]; then
    [[ $(count "moved_$mode" "Invalid password") -ge 1 ]] || fail "moved_$mode: exit 0 without refusing the password"
  fi
  if [[ -e moved.img ]]; then cmp -s floppy.img moved.img && fail "moved_$mode: the image came back"; fi
done

# --- passwords keldpack refuses -----------------------------------------------------------------
for bad in "" "thirteen13131" " lead" $'tab\there' $'caf\xc3\xa9'; do
  if "$keldpack" pack floppy.img -o bad.keld --password "$bad" >bad.out 2>bad.err; then
    fail "keldpack accepted the password '$bad'"
  fi
  grep -q "password" bad.err || fail "keldpack's refusal of '$bad' does not name the password: $(cat bad.err)"
done
[[ ! -e bad.keld ]] || fail "a refused password left bad.keld"
echo "password restore: ok"

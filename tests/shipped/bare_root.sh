#!/usr/bin/env bash
# A self-restoring file as its users get it, in a root that holds nothing but the file, the loader,
# libc and libm (and /proc), entered with chroot: /D= restores byte for byte, Test only passes, a
# virtual floppy is written, failures keep their exit codes, no other library is opened, and with
# DISPLAY set the window host cannot be loaded: one line says why and the console host restores;
# without the print libraries only printing into a file is offered.
#   bash bare_root.sh KELD KELDPACK [LIBRARY_ROOT]     (as root: chroot and mount)
# With LIBRARY_ROOT (a Debian 11 root, say) the C library comes from there instead of this machine.
set -euo pipefail
keld=$(realpath "$1") keldpack=$(realpath "$2") libroot=${3:+$(realpath "$3")}
[[ $(id -u) -eq 0 ]] || { echo "SKIP: chroot needs root"; exit 77; }
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1
unset KELD_UI KELD_DRIVES KELD_SYSTEM DISPLAY LD_DEBUG
work=$(mktemp -d)
root=$work/root
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2': $(cat "$1")"; }

head -c 300000 /dev/urandom > noise.bin
mkfs.fat -C disk.img 1440 >/dev/null
mcopy -i disk.img noise.bin ::NOISE.BIN
printf 'Sample label\n' > label.txt
"$keldpack" pack disk.img -o disk.keld --label label.txt >/dev/null
"$keldpack" info disk.keld > info.log
has info.log "Loadable parts:      window-host ("
has info.log "                     printer ("
crc=$(awk '/^Stored CRC-32:/ {print $3}' info.log)

# What the file asks the loader for, before it is run anywhere: the C library alone, which before
# glibc 2.34 keeps threads and dlopen in libraries of their own.
# (The loader itself may be named: libgcc's unwinder asks it for _dl_find_object.)
loader=$(readelf -l disk.keld | sed -n 's/.*interpreter: \(.*\)\]/\1/p')
clib=(libc.so.6 libm.so.6 libpthread.so.0 libdl.so.2)
needed=$(readelf -d disk.keld | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
beyond=$(grep -v -x "${clib[@]/#/-e}" -e "$(basename "$loader")" <<<"$needed" || true)
[[ -z $beyond ]] || fail "the file needs: $beyond"

if [[ -n $libroot ]]; then
  libdir=/lib/x86_64-linux-gnu
  [[ -e $libroot$loader && -e $libroot$libdir/libc.so.6 ]] || fail "no loader or libc in $libroot"
else
  libc=$(ldd disk.keld | awk '$1 == "libc.so.6" {print $3}')
  [[ -n $loader && -n $libc ]] || fail "no loader or libc found for the file"
  libdir=$(dirname "$libc")
fi
mkdir -p "$root/proc" "$root$(dirname "$loader")" "$root$libdir"
cp -L "$libroot$loader" "$root$loader"
for lib in "${clib[@]}"; do
  if [[ $lib == libc.so.6 || $lib == libm.so.6 ]] || grep -q -x -F "$lib" <<<"$needed"; then
    cp -L "$libroot$libdir/$lib" "$root$libdir/"
  fi
done
if [[ -n $libroot ]]; then
  # The C library in the root is the one asked for, not this machine's.
  version=$(chroot "$root" "$libdir/libc.so.6" | head -1)
  echo "bare_root: C library: $version"
fi
cp disk.keld "$keld" "$root/"
mount -t proc proc "$root/proc"
contents() { (cd "$root" && find . -path ./proc -prune -o -type f -print | sort); }
before=$(contents)

input=/dev/null
# Runs a command inside the root; keeps out.log, err.log and the exit code in rc.
inroot() {
  rc=0
  timeout 120 chroot "$root" "$@" <"$input" >out.log 2>err.log || rc=$?
  [[ $rc -ne 124 ]] || fail "$* hung"
}

# /D=, with the loader reporting every library it opens.
LD_DEBUG=libs inroot /disk.keld /D=/restored.img /Q
[[ $rc -eq 0 ]] || fail "/D= exit $rc: $(cat out.log err.log)"
cmp disk.img "$root/restored.img" || fail "restored image differs"
has out.log "The operation completed with no error."
opened=$( (grep -o 'file=[^ ]*' err.log; sed -n 's/.*calling init: \([^ ]*\).*/\1/p' err.log) |
  sed 's|.*[=/]||' | grep -v -x "${clib[@]/#/-e}" -e "$(basename "$loader")" || true)
[[ -z $opened ]] || fail "libraries opened beyond libc, libm and the loader: $opened"
grep -q 'calling init: .*libc.so.6' err.log || fail "LD_DEBUG showed no libraries: $(head -5 err.log)"
rm "$root/restored.img"

# Test only.
printf 'test\n' > "$root/cmd.txt"; input=$root/cmd.txt
inroot /disk.keld
[[ $rc -eq 0 ]] || fail "Test only exit $rc: $(cat out.log err.log)"
has out.log "KELD -   Expected/Actual CheckSums are:X\"$crc\",X\"$crc\""
has out.log "The operation completed with no error."
rm "$root/cmd.txt"; input=/dev/null

# A virtual floppy as drive A:.
head -c 1474560 /dev/zero > "$root/floppy.img"
KELD_DRIVES=A=/floppy.img inroot /disk.keld a: /Q /T0
[[ $rc -eq 0 ]] || fail "floppy exit $rc: $(cat out.log err.log)"
cmp disk.img "$root/floppy.img" || fail "the floppy differs from the image"
rm "$root/floppy.img"

# Printing without the print libraries: the print dialog offers only the file port and says why,
# and the label still goes into a file.
printf 'print label\nprinter file\nok\nname /label.txt\nok\nquit\n' > "$root/cmd.txt"; input=$root/cmd.txt
inroot /disk.keld
[[ $rc -eq 1 ]] || fail "print to file exit $rc (nothing restored: 1): $(cat out.log err.log)"
has out.log "1. Print to file"
has out.log "(Only printing into a file: "
grep -q '^keld: printers cannot be used (lib[^ ]*\.so[.0-9]*: cannot open shared object file' err.log ||
  fail "printing: standard error: $(cat err.log)"
grep -q 'Sample label' "$root/label.txt" || fail "the label was not printed into the file"
rm "$root/cmd.txt" "$root/label.txt"; input=/dev/null

# Failures: a wrong stored checksum, and the restorer without an image.
offset=$(awk '/^Payload offset:/ {print $3}' info.log)
cp disk.keld "$root/badcrc.keld"
printf '\x01\x02\x03\x04' | dd of="$root/badcrc.keld" bs=1 seek=$((offset + 47)) conv=notrunc status=none
printf 'test\n' > "$root/cmd.txt"; input=$root/cmd.txt
inroot /badcrc.keld
[[ $rc -eq 4 ]] || fail "wrong checksum exit $rc: $(cat out.log err.log)"
rm "$root/cmd.txt" "$root/badcrc.keld"; input=/dev/null
inroot "/$(basename "$keld")"
[[ $rc -eq 24 ]] || fail "bare restorer exit $rc"

# A display named but no X libraries: one line on standard error says why, the console restores.
for ui in "" gui; do
  DISPLAY=:0 KELD_UI=$ui inroot /disk.keld /D=/restored.img /Q
  [[ $rc -eq 0 ]] || fail "DISPLAY (KELD_UI=$ui) exit $rc: $(cat out.log err.log)"
  cmp disk.img "$root/restored.img" || fail "DISPLAY (KELD_UI=$ui): restored image differs"
  [[ $(wc -l <err.log) -eq 1 ]] || fail "DISPLAY (KELD_UI=$ui): standard error: $(cat err.log)"
  grep -q '^keld: the window host cannot be loaded (lib[^ ]*\.so[.0-9]*: cannot open shared object file' err.log ||
    fail "DISPLAY (KELD_UI=$ui): standard error: $(cat err.log)"
  has out.log "The operation completed with no error."
  rm "$root/restored.img"
done

# Nothing was left behind in the root: the window host was never written to a file.
[[ $(contents) == "$before" ]] || fail "files left in the root: $(contents)"
echo "bare_root: all checks passed"

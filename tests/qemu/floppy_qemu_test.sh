#!/usr/bin/env bash
# The Linux floppy backend against the kernel's floppy driver: QEMU boots a Debian kernel with a
# small initramfs, and the guest writes images onto emulated floppy drives through the program's own
# disk code, and then a whole self-restoring file (the restorer linked statically with its console
# host) restores a packed FAT image onto a drive, through either system family's disk services. The
# host compares the floppy image files with what was written.
#
#   bash tests/qemu/floppy_qemu_test.sh      (as root; installs its packages with apt-get)
#
# Exit code 0 when every check passes (or, with a SKIP line, when no kernel package can be had).
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/keld-qemu.XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
started=$(date +%s)

need=()
command -v qemu-system-x86_64 >/dev/null || need+=(qemu-system-x86)
[ -x /bin/busybox ] && file -L /bin/busybox 2>/dev/null | grep -q static || need+=(busybox-static)
command -v cpio >/dev/null || need+=(cpio)
command -v file >/dev/null || need+=(file)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
if ! file -L /bin/busybox | grep -q static; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends busybox-static >/dev/null
fi

# The kernel: the package that linux-image-amd64 stands for, unpacked, with its floppy module.
kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
if [ -z "$kernel_pkg" ]; then
  apt-get update -qq >/dev/null || true
  kernel_pkg=$(apt-cache depends linux-image-amd64 2>/dev/null | awk '/Depends: linux-image-[0-9]/ {print $2; exit}')
fi
if [ -z "$kernel_pkg" ] || ! apt-get download -qq "$kernel_pkg" >/dev/null 2>&1; then
  echo "SKIP: no Debian kernel package could be downloaded (linux-image-amd64 -> '${kernel_pkg:-none}')"
  exit 0
fi
dpkg -x ./*.deb kernel
vmlinuz=$(ls kernel/boot/vmlinuz-* | head -n 1)
module=$(find kernel/lib/modules -name 'floppy.ko*' | head -n 1)
[ -n "$module" ] || { echo "FAIL: the kernel package has no floppy module"; exit 1; }
mkdir -p root/bin root/dev root/proc root/sys root/tmp
case "$module" in
  *.xz) xz -dc "$module" > root/floppy.ko ;;
  *.zst) zstd -qdc "$module" > root/floppy.ko ;;
  *) cp "$module" root/floppy.ko ;;
esac

# The guest program (the disk code of the repository) and the restorer, linked statically with the
# console host only, in a build folder of their own; a FAT image packed with that restorer lets the
# guest run a whole self-restoring file against the kernel's floppy driver.
bash "$repo/scripts/install-deps.sh"
static=${KELD_STATIC_BUILD_DIR:-$repo/build-static}
bash "$repo/scripts/build-static.sh" keld keldpack floppy_guest ||
  { echo "FAIL: the static programs did not build"; exit 1; }
cp "$static/tests/floppy_guest" root/floppy_guest
# keldpack goes into the guest too, so that it can pack again, through the kernel's floppy driver,
# the diskette it has just written.
cp "$static/keld" root/keld
cp "$static/keldpack" root/keldpack
export PATH=$PATH:/usr/sbin:/sbin MTOOLS_SKIP_CHECK=1
head -c 300000 /dev/urandom > noise.bin
mkfs.fat -C packed.img 1440 >/dev/null
mcopy -i packed.img noise.bin ::NOISE.BIN
"$static/keldpack" pack packed.img -o root/disk.keld --stub "$static/keld" >/dev/null
cp packed.img root/packed.img
head -c 1474560 /dev/zero > d.img
head -c 1474560 /dev/zero > e.img

# Images and floppies: A holds a formatted 1.44 MB diskette (written as it is), B a 1.44 MB
# diskette that is formatted while copying, C a write-protected one.
head -c 1474560 /dev/urandom > root/imageA.bin
head -c 1474560 /dev/urandom > root/imageB.bin
head -c 1474560 /dev/zero | tr '\0' '\345' > a.img
head -c 1474560 /dev/zero | tr '\0' '\167' > b.img
head -c 1474560 /dev/zero | tr '\0' '\125' > c.img
cp c.img c.orig
# F: a write-protected 720 KB diskette in a 1.44 MB drive, under the 1.44 MB image.
mkfs.fat -C f.img 720 >/dev/null
cp f.img f.orig

cp /bin/busybox root/bin/busybox
cat > root/init <<'INIT'
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
insmod /floppy.ko
i=0; while [ ! -b /dev/fd0 ] && [ $i -lt 50 ]; do sleep 0.1; i=$((i+1)); done
echo
export KELD_DRIVES=A=/dev/fd0,B=/dev/fd1
if [ "$(cat /proc/cmdline | grep -c selfrestore9x)" = 1 ]; then
  echo "STEP keld9x"; KELD_SYSTEM=9x /disk.keld a: /Q /T0 </dev/null; echo "RESULT $?"
elif [ "$(cat /proc/cmdline | grep -c selfrestore)" = 1 ]; then
  echo "STEP keld"; /disk.keld a: /Q /T0 /F </dev/null; echo "RESULT $?"
  echo "STEP repack"; /keldpack pack /dev/fd0 -o /repacked.keld --stub /keld </dev/null; echo "REPACK $?"
  /keldpack info /repacked.keld </dev/null | grep "Stored CRC-32"
  /keldpack extract /repacked.keld -o /repacked.img </dev/null >/dev/null; cmp /repacked.img /packed.img; echo "COMPARED $?"
elif [ "$(cat /proc/cmdline | grep -c protected720)" = 1 ]; then
  echo "STEP keld-protected720"; /disk.keld a: /Q /T0 </dev/null; echo "RESULT $?"
  echo "STEP keld9x-protected720"; KELD_SYSTEM=9x /disk.keld a: /Q /T0 </dev/null; echo "RESULT $?"
elif [ "$(cat /proc/cmdline | grep -c protected)" = 1 ]; then
  echo "STEP protected"; /floppy_guest run a: /imageA.bin
else
  echo "STEP plain"; /floppy_guest run a: /imageA.bin
  echo "STEP format00"; /floppy_guest format00 b: /imageB.bin
  echo "STEP format00-sector0"
  dd if=/dev/fd1 bs=512 count=1 iflag=direct 2>/dev/null | od -An -tx1 -v | tr -d ' \n'; echo
  echo "STEP format00-sector1"
  dd if=/dev/fd1 bs=512 skip=1 count=1 iflag=direct 2>/dev/null | od -An -tx1 -v | tr -d ' \n' | cut -c1-32; echo
  echo "STEP force"; /floppy_guest run b: /imageB.bin force
fi
echo GUEST-DONE
poweroff -f
INIT
chmod +x root/init
(cd root && find . | cpio -o -H newc --quiet | gzip -1 > ../initrd.gz)

boot() {  # boot LOG EXTRA-APPEND DRIVES...
  local log=$1 append=$2
  shift 2
  timeout 600 qemu-system-x86_64 -M pc -m 256 -nographic -no-reboot -accel tcg \
    -kernel "$vmlinuz" -initrd initrd.gz -append "console=ttyS0 panic=-1 loglevel=3 $append" \
    "$@" > "$log" 2>&1 || true
  tr -d '\r' < "$log" > "$log.txt"
}

fail=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi
}

boot run1.log "" \
  -drive if=floppy,index=0,format=raw,file=a.img -drive if=floppy,index=1,format=raw,file=b.img
boot run2.log "protected" -drive if=floppy,index=0,format=raw,file=c.img,readonly=on
boot run3.log "selfrestore" -drive if=floppy,index=0,format=raw,file=d.img
boot run4.log "selfrestore9x" -drive if=floppy,index=0,format=raw,file=e.img
boot run5.log "protected720" -global isa-fdc.fdtypeA=144 \
  -drive if=floppy,index=0,format=raw,file=f.img,readonly=on

sed -n '/^STEP/,/^GUEST-DONE/p' run1.log.txt run2.log.txt run3.log.txt run4.log.txt run5.log.txt
step() { sed -n "/^STEP $2\$/,/^STEP\|^GUEST-DONE/p" "$1"; }

check "the guest ran to its end" grep -q GUEST-DONE run1.log.txt
check "matching diskette: written without formatting" \
  bash -c "grep -A20 'STEP plain$' run1.log.txt | grep -m1 '^RESULT' | grep -qx 'RESULT 0' &&
           grep -A20 'STEP plain$' run1.log.txt | grep -q '^FORMATTED no'"
check "matching diskette holds the image" cmp -s a.img root/imageA.bin
sector0=$(grep -A1 '^STEP format00-sector0' run1.log.txt | sed -n 2p)
# Bytes 11 to 27: 512, 1, 1, 2, 224, 2880, F0h, 9, 18, 2; 29h at 38; FAT at 54; 55 AA at 510.
check "first track formatted: the neutral boot sector written" \
  test "${sector0:22:34}/${sector0:76:2}/${sector0:108:6}/${sector0:1020:4}" = \
       "000201010002e000400bf0090012000200/29/464154/55aa"
echo "note: the format request left the second sector of track 0 as: $(grep -A1 '^STEP format00-sector1' run1.log.txt | sed -n 2p)"
echo "      (fill byte f6 written, 77 left as it was)"
check "format while copying (/F): every track formatted, then written" \
  bash -c "grep -A400 '^STEP force' run1.log.txt | grep -m1 '^RESULT' | grep -qx 'RESULT 0' &&
           grep -A400 '^STEP force' run1.log.txt | grep -q '^FORMATTED yes'"
check "formatted diskette holds the image" cmp -s b.img root/imageB.bin
check "write-protected diskette: the run fails" \
  bash -c "grep -m1 '^RESULT' run2.log.txt | grep -qv '^RESULT 0$'"
check "write-protected diskette: format while copying was tried" grep -q 'MESSAGE message 55' run2.log.txt
check "write-protected diskette is left as it was" cmp -s c.img c.orig

check "self-restoring file: formatted while copying (/F)" grep -q '^Formatting while copying' run3.log.txt
check "self-restoring file: the run succeeds" \
  bash -c "grep -q 'The operation completed with no error.' run3.log.txt && grep -qx 'RESULT 0' run3.log.txt"
check "self-restoring file: the diskette holds the packed image" cmp -s d.img packed.img
check "keldpack packs the written diskette again from /dev/fd0" grep -qx 'REPACK 0' run3.log.txt
packed_crc=$(gzip -c packed.img | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' \n' | tr a-f A-F)
check "the diskette packed again holds the packed image" \
  bash -c "grep -qx 'COMPARED 0' run3.log.txt && grep -q '^Stored CRC-32: *$packed_crc\$' run3.log.txt"

# The same file through the 9x family's requests (the emulated VWIN32 device) onto a blank diskette:
# its boot sector names no format, so the tracks are formatted while copying.
check "9x family: formatted while copying" grep -q '^Formatting while copying' run4.log.txt
check "9x family: the run succeeds" \
  bash -c "grep -q 'The operation completed with no error.' run4.log.txt && grep -qx 'RESULT 0' run4.log.txt"
check "9x family: the diskette holds the packed image" cmp -s e.img packed.img
check "both families wrote the same diskette" cmp -s d.img e.img

# A write-protected 720 KB diskette under a 1.44 MB image: both families end with 19 and message 4,
# the diskette as it was.
for family in keld keld9x; do
  check "write-protected 720 KB diskette through $family: status 19, message 4" \
    bash -c "sed -n '/^STEP $family-protected720\$/,/^RESULT/p' run5.log.txt > $family.5 &&
             grep -q 'Write error, diskette is write protected.' $family.5 && grep -qx 'RESULT 19' $family.5"
done
check "write-protected 720 KB diskette is left as it was" cmp -s f.img f.orig

echo "qemu floppy test took $(( $(date +%s) - started )) s"
if [ $fail -ne 0 ]; then
  echo "--- guest console (first boot) ---"; tail -n 60 run1.log.txt
  echo "--- guest console (second boot) ---"; tail -n 30 run2.log.txt
  echo "--- guest console (third boot) ---"; tail -n 40 run3.log.txt
  echo "--- guest console (fourth boot) ---"; tail -n 40 run4.log.txt
  echo "--- guest console (fifth boot) ---"; tail -n 40 run5.log.txt
  echo "qemu floppy test: FAILED"
  exit 1
fi
echo "qemu floppy test: passed"

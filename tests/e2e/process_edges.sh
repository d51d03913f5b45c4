#!/usr/bin/env bash
# The edges of a process: closed standard descriptors, standard output as the image, the program's
# own file as the target, words past the limit, FIFOs, signals, links, another user's file, a
# missing /proc and a display that goes away. Each case checks the target's bytes and owner, what
# is left in the folder, the exit status, and that the run ends (every run is under `timeout`).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/console_run.bash"

pack_sample 100000
cp disk.keld disk.orig
head -c 1474560 /dev/zero | tr '\0' '\366' > a.img; cp a.img a.orig
export KELD_DRIVES="A=$work/a.img"
printf 'old\n' > old.txt

# fresh TARGET: TARGET holds old.txt's bytes again, with the default owner.
fresh() { rm -f "$1"; cp old.txt "$1"; }
# settled CASE RC WANTED TARGET WHAT: the exit status, the target's content (image: disk.img; old:
# old.txt; none: no such file; -: not looked at), nothing hidden left beside it, A: and the
# program untouched.
settled() {
  local name=$1 got=$2 wanted=$3 target=$4 what=$5
  [[ $got -ne 124 ]] || fail "$name: did not end"
  [[ $got -eq $wanted ]] || fail "$name: exit $got, not $wanted: $(cat err.log 2>/dev/null)"
  case $what in
    image) cmp -s disk.img "$target" || fail "$name: $target is not the image: $(head -c 60 "$target" | tr -c '[:print:]' .)" ;;
    old) cmp -s old.txt "$target" || fail "$name: $target changed" ;;
    none) [[ ! -e $target ]] || fail "$name: $target was written" ;;
  esac
  [[ -z $(ls -A | grep '^\.' || true) ]] || fail "$name: left behind: $(ls -A | grep '^\.')"
  cmp -s a.img a.orig || fail "$name: drive A: was written"
  cmp -s disk.keld disk.orig || fail "$name: the program changed"
}

# Closed standard output and standard error: the lines must not land in the image file.
cases=(
  "stdout closed|>&-"
  "stderr closed|2>&-"
  "both closed|>&- 2>&-"
  "stdin closed|<&-"
)
for c in "${cases[@]}"; do
  name=${c%%|*} redirections=${c#*|}
  fresh o.img
  rc=0; eval "timeout 60 ./disk.keld /D=o.img /Q zz </dev/null >out.log 2>err.log $redirections" || rc=$?
  settled "$name" $rc 0 o.img image
done

rc=0; timeout 60 "$keldpack" pack disk.img -o closed.keld >&- 2>&- || rc=$?
settled "keldpack with standard output and error closed" $rc 0 closed.keld -
"$keldpack" verify closed.keld >/dev/null || fail "keldpack with closed descriptors wrote a damaged file"

# Standard output as the image: the image alone goes down the pipe, every line to standard error.
set +e; timeout 60 ./disk.keld /D=/dev/stdout /Q </dev/null 2>err.log | cat > piped.img
rc=${PIPESTATUS[0]}; set -e
settled "/D=/dev/stdout into a pipe" $rc 0 piped.img image
has err.log "Image for a"
has err.log "The operation completed with no error."
rc=0; timeout 60 ./disk.keld /D=/dev/stdout /Q </dev/null >stdout.img 2>err.log || rc=$?
settled "/D=/dev/stdout into a file" $rc 0 stdout.img image
has err.log "Image for a"

# The program's own file, by name, through a symbolic link and through a second hard link.
ln -s disk.keld soft.keld
ln disk.keld hard.keld
for target in disk.keld soft.keld hard.keld "$work/disk.keld"; do
  run ./disk.keld "/D=$target" /Q
  settled "/D=$target (the program)" $rc 2 disk.keld -
  has out.log "is this self-restoring file itself"
done
rm soft.keld hard.keld

# Words past the 25th: named, and an option or a drive among them refuses the run.
x24=$(printf 'x %.0s' {1..24})
run ./disk.keld $x24 /Q /D=late.img
settled "26th word an option" $rc 2 late.img none
has err.log "these are not: /D=late.img"
has err.log " - Usage"
run ./disk.keld $x24 /Q b:
settled "26th word a drive" $rc 2 late.img none
fresh o.img
run ./disk.keld /D=o.img /Q $(printf 'x %.0s' {1..23}) extra
settled "26th word neither" $rc 0 o.img image
has err.log "these are not: extra"
has err.log "'x' is neither an option nor a drive; it is ignored"

# GNU words answer before anything runs, whatever else is given.
for words in "--help" "-h /Q" "/Q --help /D=o.img" "--version /Q"; do
  fresh o.img
  run ./disk.keld $words
  settled "$words" $rc 0 o.img old
  [[ -s out.log ]] || fail "$words printed nothing"
  if [[ $words == --version* ]]; then has out.log "keld "; else has out.log " - Usage"; fi
done

# FIFOs with no reader or writer are refused, not waited on.
mkfifo fifo
run ./disk.keld /D=fifo /Q
settled "/D=fifo" $rc 2 late.img none
has out.log "Cannot open fifo (fifo is a pipe (FIFO) or a socket, not a file)"
rc=0; timeout 60 "$keldpack" pack disk.img -o label.keld --label fifo >out.log 2>err.log || rc=$?
settled "pack --label fifo" $rc 1 label.keld none
has err.log "fifo is not a regular file"
rc=0; timeout 60 "$keldpack" pack disk.img -o fifo -f >out.log 2>err.log || rc=$?
settled "pack -o fifo" $rc 1 label.keld none
rc=0; timeout 60 "$keldpack" info fifo >out.log 2>err.log || rc=$?
settled "info fifo" $rc 1 label.keld none
rm fifo

# A reader that goes away, and an interrupt while the run waits for OK.
fresh o.img
set +e; timeout 60 ./disk.keld /D=o.img /Q </dev/null 2>err.log | true
rc=${PIPESTATUS[0]}; set -e
settled "standard output closed by its reader" $rc 0 o.img image
fresh o.img
rm -f held; mkfifo held
sleep 60 >held & holder=$!
./disk.keld /D=o.img <held >out.log 2>err.log & pid=$!
for _ in $(seq 300); do grep -qF "Image for a" out.log && break; sleep 0.1; done
rc=0; kill -TERM $pid; wait $pid || rc=$?
kill $holder 2>/dev/null || true
rm -f held
settled "SIGTERM before OK" $rc 143 o.img old

# Links and owners: a dangling link is written where it points, another user's file keeps its
# owner, group and mode.
rm -f there.img; ln -s there.img dangling.img
run ./disk.keld /D=dangling.img /Q
settled "dangling link" $rc 0 there.img image
[[ -L dangling.img ]] || fail "dangling link: the link was replaced"
rm dangling.img there.img
if [[ $(id -u) -eq 0 ]]; then
  fresh theirs.img; chown nobody:nogroup theirs.img; chmod 640 theirs.img
  run ./disk.keld /D=theirs.img /Q
  settled "another user's file" $rc 0 theirs.img image
  [[ $(stat -c %U:%G:%a theirs.img) == nobody:nogroup:640 ]] || fail "owner or mode lost: $(stat -c %U:%G:%a theirs.img)"
else
  echo "note: not root; the owner case needs a file of another user" >&2
fi

# Reasons are named: a file that cannot be created, the program's own file without /proc.
run ./disk.keld /D=nodir/o.img /Q
settled "missing folder" $rc 2 nodir none
has out.log "Cannot open nodir/o.img (cannot create a file in nodir: No such file or directory)"
if unshare --mount --propagation private true 2>/dev/null; then
  rc=0; timeout 60 unshare --mount --propagation private sh -c 'umount -l /proc && exec ./disk.keld /Q' \
    </dev/null >out.log 2>err.log || rc=$?
  # A sanitizer build's leak checker needs /proc (its options too) and ends such a run with 1.
  if grep -q "LeakSanitizer has encountered a fatal error" err.log; then rc=2; fi
  settled "no /proc" $rc 2 late.img none
  has err.log "KELD: cannot find the program's own file: /proc is not mounted"
  lacks err.log "]"
else
  echo "note: no mount namespace can be made here; the missing /proc case is not run" >&2
fi

# keldpack extract leaves nothing when its texts' folder cannot be made.
rc=0; timeout 60 "$keldpack" extract disk.keld -o y.img --texts nodir/texts >out.log 2>err.log || rc=$?
settled "extract, texts folder cannot be made" $rc 1 y.img none
[[ ! -e nodir ]] || fail "extract left a folder"

# The display goes away: waiting for OK restores nothing; after the image is in place the run keeps
# its success.
if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  source "$here/../gui/xvfb.sh"
  trap 'stop_xvfb; remove_work' EXIT
  export LSAN_OPTIONS=suppressions=$here/../gui/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
  for when in before after; do
    fresh o.img
    start_xvfb
    if [[ $when == before ]]; then words=/D=o.img; else words="/D=o.img /Q"; fi
    KELD_UI=gui timeout 120 ./disk.keld $words </dev/null >out.log 2>err.log & pid=$!
    if [[ $when == before ]]; then
      for _ in $(seq 600); do xdotool search --name "Keld Version" >/dev/null 2>&1 && break; sleep 0.1; done
    else
      for _ in $(seq 600); do cmp -s disk.img o.img && break; sleep 0.1; done
      sleep 1  # the job marks the run settled right after the rename
    fi
    stop_xvfb
    rc=0; wait $pid || rc=$?
    if [[ $when == before ]]; then
      settled "display lost before OK" $rc 1 o.img old
    else
      settled "display lost after the image" $rc 0 o.img image
    fi
    has err.log "the connection to the display was lost"
  done
else
  echo "note: Xvfb or xdotool is missing; the lost-display cases are not run" >&2
fi
echo "process_edges: all checks passed"

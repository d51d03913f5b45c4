#!/usr/bin/env bash
# The Debian package: built with CPack from this build, checked by lintian, installed with dpkg -i,
# and used from another folder: the installed keldpack finds the installed keld, packs an image, and
# the packed file restores it. The manual pages render without a groff warning; the bash completion
# completes with and without bash-completion's helpers. The package is removed again.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
source "$repo/tests/e2e/console_run.bash"
build=$(dirname "$keldpack")

for page in keld keldpack; do
  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings=w -l "$repo/docs/$page.1" >"$page.txt" 2>"$page.warnings" ||
    fail "man -l $page.1 failed: $(cat "$page.warnings")"
  [[ ! -s $page.warnings ]] || fail "$page.1 has groff warnings: $(cat "$page.warnings")"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT "EXIT STATUS" EXAMPLES FILES; do
    grep -q "^$section" "$page.txt" || fail "$page(1) lacks $section"
  done
done
for variable in KELD_UI KELD_DRIVES KELD_SYSTEM; do grep -q "$variable" keld.txt || fail "keld(1) lacks $variable"; done
bash -n "$repo/tools/keldpack.bash-completion" || fail "the bash completion does not parse"
# Completes WORDS... (the last one being completed) in a bash without bash-completion's helpers.
complete_words() {
  bash --norc --noprofile -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _keldpack
                              printf "%s\n" "${COMPREPLY[@]}"' _ "$repo/tools/keldpack.bash-completion" "$@"
}
[[ $(complete_words keldpack pack --le) == --level ]] || fail "completion of --le: $(complete_words keldpack pack --le)"
[[ $(complete_words keldpack pack --level m) == max ]] || fail "completion of --level m"
[[ $(complete_words keldpack ver) == verify ]] || fail "completion of ver"
touch sample-image.img
[[ $(complete_words keldpack pack sample-im) == sample-image.img ]] || fail "completion of a file name"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: installing a package needs root (CI runs as root)"
  exit 77
fi
if dpkg-query -W -f='${Status}' keld 2>/dev/null | grep -q "install ok installed"; then
  fail "a keld package is installed already; this test installs and removes its own"
fi
(cd "$build" && cpack -G DEB -B "$work/package" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat cpack.log)"
deb=$(ls "$work"/package/keld_*.deb)
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no declared dependencies: $(dpkg-deb -f "$deb" Depends)"
# The completion file is read only by bash-completion.
dpkg-deb -f "$deb" Recommends | grep -q bash-completion || fail "bash-completion is not recommended"
dpkg-deb -c "$deb" >contents.txt
for path in ./usr/bin/keldpack ./usr/lib/keld/keld ./usr/share/man/man1/keld.1.gz ./usr/share/man/man1/keldpack.1.gz \
            ./usr/share/bash-completion/completions/keldpack ./usr/share/doc/keld/copyright \
            ./usr/share/doc/keld/changelog.gz; do
  grep -q " $path$" contents.txt || fail "the package lacks $path"
done
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >lintian.log 2>&1 ||
    fail "lintian: $(cat lintian.log)"
else
  fail "lintian is missing (scripts/install-deps.sh installs it)"
fi

trap 'dpkg -r keld >/dev/null 2>&1 || true; chmod -R u+w "$work"; rm -rf "$work"' EXIT
dpkg -i "$deb" >dpkg.log 2>&1 </dev/null || fail "dpkg -i: $(cat dpkg.log)"

mkdir elsewhere && cd elsewhere
mkfs.fat -C floppy.img 1440 >/dev/null
printf 'Installed\n' >label.txt
/usr/bin/keldpack pack floppy.img -o disk.keld --label label.txt >pack.log || fail "installed keldpack: $(cat pack.log)"
/usr/bin/keldpack info disk.keld | grep -q "^Program version: *$(/usr/bin/keldpack --version | cut -d' ' -f2)$" ||
  fail "the installed keld is not the packed program"
run ./disk.keld /D=restored.img /Q
[[ $rc -eq 0 ]] || fail "the installed restorer: exit $rc: $(cat out.log err.log)"
cmp floppy.img restored.img || fail "restored image differs"
run /usr/lib/keld/keld
[[ $rc -eq 24 ]] || fail "the bare installed keld: exit $rc"
has err.log "carries no diskette image"
echo "debian package: ok"

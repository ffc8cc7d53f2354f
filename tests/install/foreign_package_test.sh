#!/bin/sh
# The Debian package of a cross build (make package ARCH=arm64 or s390x): checks
# what its control and contents hold, lints it where lintian is installed, unpacks
# it into a scratch root and runs the unpacked program under qemu-user, whose
# screen, console and printer stream must be byte for byte the native program's;
# where the package holds the PDF filter, the unpacked filter lays that printer
# stream out under qemu too. Exit status 77 (skipped) where qemu-user is missing.
# Usage: foreign_package_test.sh PACKAGE.deb NATIVE_PROGRAM
set -eu
deb=$1
native=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "foreign package test: $*" >&2; exit 1; }
. "$(dirname "$0")/package_fields.sh"

[ -f "$deb" ] || fail "no package $deb"
[ -x "$native" ] || fail "no native program $native"
command -v dpkg-deb >/dev/null 2>&1 || { echo "SKIPPED: no dpkg-deb"; exit 77; }
architecture=$(dpkg-deb -f "$deb" Architecture)
case $architecture in
  arm64) qemu=/usr/bin/qemu-aarch64 ;;
  s390x) qemu=/usr/bin/qemu-s390x ;;
  *) fail "$deb is for $architecture, not a cross build's arm64 or s390x" ;;
esac
case $(basename "$deb") in
  thermexp_4.13+*_"$architecture".deb) ;;
  *) fail "$(basename "$deb") is not named thermexp_4.13+RELEASE_$architecture.deb" ;;
esac

dpkg-deb --info "$deb" >"$scratch/info.txt"
for field in 'Package: thermexp' 'Version: 4.13+' "Architecture: $architecture" \
    'Section: science'; do
  grep -q "^ *$field" "$scratch/info.txt" || fail "the package's control has no '$field'"
done
dpkg-deb --contents "$deb" >"$scratch/contents.txt"
check_package_fields "$deb" "$scratch/contents.txt"
for file in ./usr/bin/thermexp ./usr/share/man/man1/thermexp.1.gz \
    ./usr/share/man/ja/man1/thermexp.1.gz ./usr/share/doc/thermexp/copyright \
    ./usr/share/doc/thermexp/changelog.gz ./usr/share/lintian/overrides/thermexp; do
  grep -q " $file\$" "$scratch/contents.txt" || fail "the package does not hold $file"
done
# The filter is linked against the target's cairo and fontconfig, and the package
# depends on their packages, of its own architecture; the static calculator alone
# depends on nothing.
depends=$(dpkg-deb -f "$deb" Depends)
if grep -q ' ./usr/bin/thermexp-pdf$' "$scratch/contents.txt"; then
  filter=yes
  for library in libcairo2 libfontconfig1 libc6; do
    echo "$depends" | grep -q "$library" || fail "the filter's package does not depend on $library: '$depends'"
  done
  for page in ./usr/share/man/man1/thermexp-pdf.1.gz ./usr/share/man/ja/man1/thermexp-pdf.1.gz; do
    grep -q " $page\$" "$scratch/contents.txt" || fail "the package holds the filter but not $page"
  done
else
  filter=no
  [ -z "$depends" ] || fail "the calculator alone depends on '$depends'"
fi

if command -v lintian >/dev/null 2>&1; then
  lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
    { cat "$scratch/lintian.txt" >&2; fail "lintian found errors or warnings in the package"; }
else
  echo "foreign package test: no lintian; the package was not linted"
fi

[ -x "$qemu" ] || { echo "SKIPPED: $qemu is missing (apt-get install qemu-user)"; exit 77; }
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
program="$root/usr/bin/thermexp"
"$qemu" "$program" --version | grep -qx 'thermexp 4.13' || fail "$program --version under qemu"

# The first example, once to the screen and once to the printer stream on
# descriptor 4, then the after-report menu's end.
for run in screen:2 printer:1; do
  name=${run%%:*}
  answers="${run#*:}\n20\n10000\n1\n80\n\n3\n"
  printf "$answers" | LC_ALL=C "$native" >"$scratch/$name.native" 4>"$scratch/$name.native.prn" ||
    fail "the native program's $name run did not end with status 0"
  printf "$answers" | LC_ALL=C "$qemu" "$program" >"$scratch/$name.emulated" \
    4>"$scratch/$name.emulated.prn" ||
    fail "the unpacked program's $name run under qemu did not end with status 0"
  for stream in "" .prn; do
    cmp "$scratch/$name.native$stream" "$scratch/$name.emulated$stream" >"$scratch/cmp.txt" 2>&1 ||
      fail "the $name run's ${stream:+printer stream}${stream:-console output} differs from the native program's: $(cat "$scratch/cmp.txt")"
  done
done
[ -s "$scratch/printer.emulated.prn" ] || fail "the printer run wrote nothing to descriptor 4"
iconv -f CP932 -t UTF-8 "$scratch/screen.emulated" | grep -q '10007.32' ||
  fail "the report of the screen run is missing"

if [ "$filter" = yes ]; then
  # The target's dynamic loader and libraries are where Debian's multiarch
  # packages of that architecture put them.
  status=0
  "$qemu" "$root/usr/bin/thermexp-pdf" <"$scratch/printer.emulated.prn" >"$scratch/report.pdf" \
    2>"$scratch/filter.err" || status=$?
  if [ "$status" -eq 3 ]; then
    echo "foreign package test: no Japanese face, so the filter's PDF was not checked: $(cat "$scratch/filter.err")"
  else
    [ "$status" -eq 0 ] || fail "the unpacked filter under qemu ended with status $status: $(cat "$scratch/filter.err")"
    [ "$(head -c 5 "$scratch/report.pdf")" = "%PDF-" ] || fail "the unpacked filter did not write a PDF"
    if command -v pdftotext >/dev/null 2>&1; then
      pdftotext "$scratch/report.pdf" - | grep -q '10007.32' ||
        fail "the filter's PDF does not show the report's length"
    fi
  fi
fi
echo "foreign package test: $(basename "$deb") checked, unpacked and run under $(basename "$qemu") (PDF filter: $filter)"

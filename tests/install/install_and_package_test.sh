#!/bin/sh
# Installs the build that ran the tests into a temporary prefix, runs the installed
# program and renders its installed manual pages; then builds the Debian package of
# that build, checks what it holds and its changelog, lints it where lintian is
# installed, unpacks it into a scratch root and runs the program from there. Before
# that, configures the sources as a machine without GoogleTest would, in a directory
# of its own: the configuration says the tests are skipped and `ctest` says what to
# install (a configuration is all that takes: the test that says so runs no program
# of the build).
# Usage: install_and_package_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "install test: $*" >&2; exit 1; }
. "$(dirname "$0")/package_fields.sh"

[ -x "$build/thermexp" ] || fail "$build holds no built program"
bare="$scratch/without-googletest"
cmake -S "$source_dir" -B "$bare" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  >"$scratch/configure.log" 2>&1 || { cat "$scratch/configure.log" >&2; fail "configure failed"; }
grep -q 'GoogleTest was not found: the tests are skipped' "$scratch/configure.log" ||
  fail "configure did not say that the tests are skipped"
if (cd "$bare" && ctest --output-on-failure >"$scratch/ctest.log" 2>&1); then
  fail "ctest passed although no test was built"
fi
grep -q 'apt-get install libgtest-dev' "$scratch/ctest.log" ||
  fail "ctest did not say what to install: $(cat "$scratch/ctest.log")"

# A scripted session through the installed program; its report must show the
# worked example's length.
check_program() {
  program=$1
  "$program" --version | grep -qx 'thermexp 4.13' || fail "$program --version"
  printf '2\n20\n10000\n1\n80\n\n3\n' | LC_ALL=C "$program" >"$scratch/session.out" ||
    fail "$program: the scripted session did not end with status 0"
  iconv -f CP932 -t UTF-8 "$scratch/session.out" | grep -q '10007.32' ||
    fail "$program: the report of the scripted session is missing"
}

prefix="$scratch/prefix"
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install failed"; }
for file in bin/thermexp share/man/man1/thermexp.1.gz share/man/ja/man1/thermexp.1.gz \
    share/doc/thermexp/README.md share/doc/thermexp/copyright share/doc/thermexp/changelog.gz; do
  [ -e "$prefix/$file" ] || fail "cmake --install did not put $file"
done
# The licence is in the copyright file, which is the one licence file installed.
grep -q 'Permission is hereby granted' "$prefix/share/doc/thermexp/copyright" ||
  fail "the installed copyright does not hold the licence"
# lintian's overrides belong to the package alone.
[ ! -e "$prefix/share/lintian" ] && [ ! -e "$prefix/usr" ] ||
  fail "cmake --install put the package's own files: $(cd "$prefix" && find . -path '*lintian*')"
# Every file that the installed README links to or shows is installed beside it.
links=$(grep -o '](\([^)#]*\))' "$prefix/share/doc/thermexp/README.md" | sed 's/^](//; s/)$//' |
  grep -v -E '^[a-z]+:' || true)
for link in $links; do
  [ -e "$prefix/share/doc/thermexp/$link" ] || fail "the installed README links to $link, which is not installed"
done
check_program "$prefix/bin/thermexp"
for page in share/man/man1/thermexp.1.gz share/man/ja/man1/thermexp.1.gz; do
  # gzip -n: no name and no time in the header, so that packages build the same.
  [ "$(od -An -tx1 -j4 -N4 "$prefix/$page" | tr -d ' ')" = 00000000 ] ||
    fail "$page carries a time stamp"
  MANWIDTH=80 LC_ALL=C.UTF-8 man -l "$prefix/$page" >"$scratch/page.txt" 2>"$scratch/page.err" ||
    fail "man -l $page failed: $(cat "$scratch/page.err")"
  grep -q 'thermexp' "$scratch/page.txt" || fail "man -l $page shows no page"
done

if ! command -v dpkg-deb >/dev/null 2>&1 || ! command -v cpack >/dev/null 2>&1; then
  echo "install test: no dpkg-deb or cpack; the package was not checked"
  exit 0
fi
# The package and cpack's staging tree go to the scratch directory, not the build's.
(cd "$scratch" && SOURCE_DATE_EPOCH=1766275200 cpack -G DEB --config "$build/CPackConfig.cmake" \
  -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls "$scratch"/package/thermexp_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no .deb"
dpkg-deb --info "$deb" >"$scratch/info.txt"
for field in 'Package: thermexp' 'Version: 4.13+' "Architecture: $(dpkg --print-architecture)" \
    'Section: science'; do
  grep -q "^ *$field" "$scratch/info.txt" || fail "the package's control has no '$field'"
done
dpkg-deb --contents "$deb" >"$scratch/contents.txt"
# The filter that this build made goes into its package; the fields follow from it.
if [ -x "$build/thermexp-pdf" ]; then
  grep -q ' ./usr/bin/thermexp-pdf$' "$scratch/contents.txt" ||
    fail "the build made thermexp-pdf, but the package does not hold it"
fi
check_package_fields "$deb" "$scratch/contents.txt"
for file in ./usr/bin/thermexp ./usr/share/man/man1/thermexp.1.gz \
    ./usr/share/man/ja/man1/thermexp.1.gz ./usr/share/doc/thermexp/copyright \
    ./usr/share/doc/thermexp/changelog.gz ./usr/share/lintian/overrides/thermexp; do
  grep -q " $file\$" "$scratch/contents.txt" || fail "the package does not hold $file"
done
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
check_program "$root/usr/bin/thermexp"

# The changelog is in Debian's format, and its latest entry is this package's.
version=$(dpkg-deb -f "$deb" Version)
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  gzip -dc "$root/usr/share/doc/thermexp/changelog.gz" >"$scratch/changelog"
  logged=$(dpkg-parsechangelog -l "$scratch/changelog" -S Version 2>"$scratch/changelog.err") ||
    fail "dpkg-parsechangelog cannot read the changelog: $(cat "$scratch/changelog.err")"
  [ "$logged" = "$version" ] || fail "the changelog's latest entry is $logged, the package $version"
else
  echo "install test: no dpkg-parsechangelog (dpkg-dev); the changelog was not parsed"
fi
if command -v lintian >/dev/null 2>&1; then
  lintian --pedantic --display-info --fail-on error,warning "$deb" >"$scratch/lintian.txt" 2>&1 ||
    { cat "$scratch/lintian.txt" >&2; fail "lintian found errors or warnings in the package"; }
  grep -v -E '^(N:|O:|running with root privileges)' "$scratch/lintian.txt" || true
else
  echo "install test: no lintian; the package was not linted"
fi
echo "install test: installed, packaged and run: $(basename "$deb")"

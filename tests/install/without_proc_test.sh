#!/bin/sh
# The installed program without /proc, as in a chroot: it finds its PDF filter in the
# directory it was installed to, so `-f pdf` still lays the reports out. The build is
# installed into a scratch prefix, which a mount namespace of the test's own puts in
# place of the directory the build was configured to install to, with an empty /proc.
# Needs root and unshare (util-linux); skipped (status 77) otherwise, and where the
# filter was not built or a build with the sanitizers (whose runtime reads /proc) is
# tested.
# Usage: without_proc_test.sh BUILD_DIR
set -eu
build=$1
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "without /proc: $*" >&2; exit 1; }

[ -x "$build/thermexp-pdf" ] || skip "the PDF filter is not built (cairo and fontconfig are missing)"
grep -q '^THERMEXP_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" &&
  skip "the sanitizers' runtime needs /proc"
[ "$(id -u)" = 0 ] || skip "a mount namespace needs root"
command -v unshare >/dev/null 2>&1 || skip "unshare is missing (apt-get install util-linux)"
unshare -m true 2>/dev/null || skip "this machine allows no mount namespace"

prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
bindir=$prefix/bin
[ -d "$bindir" ] || skip "$bindir, where the build installs, does not exist"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null ||
  fail "the build could not be installed"

# The filter must be able to lay a page out here at all.
printf 'x\r\n' | "$build/thermexp-pdf" >/dev/null 2>&1 ||
  skip "the PDF filter cannot lay out a page here (no Japanese face?)"

status=0
unshare -m sh -c '
  mount --bind "$1" "$2" && mount -t tmpfs none /proc || exit 126
  [ ! -e /proc/self/exe ] || exit 125
  exec "$2/thermexp" -m 1 -b 20 -l 10000 -t 80 -f pdf
' sh "$scratch/prefix/bin" "$bindir" >"$scratch/report.pdf" 2>"$scratch/errors" || status=$?
[ "$status" -ne 126 ] || skip "the scratch prefix could not be mounted in place of $bindir"
[ "$status" -ne 125 ] || fail "/proc was still there"
[ "$status" -eq 0 ] || fail "-f pdf ended with status $status: $(cat "$scratch/errors")"
head -c 5 "$scratch/report.pdf" | grep -q '^%PDF-' || fail "-f pdf wrote no PDF"
echo "without /proc: the installed program found its filter in $bindir"

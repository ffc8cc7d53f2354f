#!/bin/sh
# `make run` in a scratch build folder of its own, from nothing, with standard input
# at /dev/null: it must build the PDF filter beside the calculator wherever cairo,
# fontconfig and FreeType are found, so that the first report printed after it is
# laid out, and then become the calculator with nothing in between: what it writes
# on standard output after the configuration's own lines is the program's bytes,
# and a second `make run`, configured already, writes those bytes alone. Exit
# status 77 (skipped) where the filter's libraries are missing: the calculator's
# part is still checked.
# Usage: make_run_test.sh SOURCE_DIR
set -eu
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "make run test: $*" >&2; exit 1; }

# Fails unless the two files hold the same bytes, showing the first differing
# offset and sixteen bytes of each side from there, escaped.
same_bytes() {
  if ! cmp -s "$1" "$2"; then
    # cmp counts from 1; where one side is the other's beginning, it names the
    # bytes they share.
    offset=$(cmp "$1" "$2" 2>&1 | sed -n 's/.* differ: byte \([0-9]*\),.*/\1/p')
    [ -n "$offset" ] ||
      offset=$(( $(cmp "$1" "$2" 2>&1 | sed -n 's/.*EOF on .* after byte \([0-9]*\).*/\1/p') + 1 ))
    fail "$3: first difference at offset $((offset - 1)) ($(wc -c <"$1") and $(wc -c <"$2") bytes):
  got:      $(tail -c +"$offset" "$1" | head -c 16 | od -An -c | tr -s ' \n' ' ')
  expected: $(tail -c +"$offset" "$2" | head -c 16 | od -An -c | tr -s ' \n' ' ')"
  fi
}

build="$scratch/build"
# The make that runs this test (make test) hands its own variables down through
# MAKEFLAGS; this make takes only its own. The build leaves the tests out and is
# unoptimised, which takes a third less CPU time than -O2 (10 s against 15 s).
run_make() {
  (cd "$source_dir" && env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL \
    make --no-print-directory run BUILD_DIR="$build" JOBS=4 \
      CMAKE_FLAGS="-DTHERMEXP_TESTS=OFF -DCMAKE_BUILD_TYPE=Debug" \
    </dev/null >"$1" 2>"$2") && status=0 || status=$?
}

run_make "$scratch/first.out" "$scratch/first.err"
first_status=$status
[ -x "$build/thermexp" ] || fail "make run built no program: $(cat "$scratch/first.err")"
status=0
"$build/thermexp" </dev/null >"$scratch/program.out" 2>"$scratch/program.err" || status=$?
# make ends with status 2 where its recipe, here the program, fails.
program_status=$status
[ "$first_status" -eq 0 ] && [ "$program_status" -eq 0 ] ||
  { [ "$first_status" -ne 0 ] && [ "$program_status" -ne 0 ]; } ||
  fail "make run ended with status $first_status, the program alone with $program_status: $(cat "$scratch/first.err")"
size=$(wc -c <"$scratch/program.out")
[ "$size" -gt 0 ] || fail "the program wrote nothing with standard input at /dev/null"
tail -c "$size" "$scratch/first.out" >"$scratch/first.tail"
same_bytes "$scratch/first.tail" "$scratch/program.out" "the first make run's output does not end with the program's"

run_make "$scratch/second.out" "$scratch/second.err"
[ "$status" -eq "$first_status" ] || fail "the second make run ended with status $status"
same_bytes "$scratch/second.out" "$scratch/program.out" "the second make run's output is not the program's alone"
# Its standard error: the program's, then at most make's line on its status.
head -c "$(wc -c <"$scratch/program.err")" "$scratch/second.err" >"$scratch/second.err.head"
same_bytes "$scratch/second.err.head" "$scratch/program.err" \
  "the second make run's standard error does not begin with the program's"

if ! command -v pkg-config >/dev/null 2>&1; then
  echo "SKIPPED: pkg-config is missing, so whether make run should build the filter is not known" \
    "(apt-get install pkg-config libcairo2-dev libfontconfig-dev)"
  exit 77
fi
if ! pkg-config --exists cairo cairo-pdf cairo-ft fontconfig freetype2; then
  [ ! -e "$build/thermexp-pdf" ] || fail "make run built thermexp-pdf although cairo was not found"
  echo "SKIPPED: cairo, fontconfig or FreeType is missing, so make run builds the calculator alone" \
    "(apt-get install pkg-config libcairo2-dev libfontconfig-dev)"
  exit 77
fi
[ -x "$build/thermexp-pdf" ] || fail "make run did not build thermexp-pdf beside the program although cairo is found"
"$build/thermexp-pdf" --version | grep -qx 'thermexp-pdf 4.13' || fail "the built thermexp-pdf does not run"
echo "make run test: the calculator and its PDF filter built, and the program's bytes alone on standard output"

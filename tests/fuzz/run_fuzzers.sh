#!/bin/sh
# Runs every fuzz target of a THERMEXP_FUZZ build for SECONDS seconds each:
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]
# Each target starts from a copy of its committed corpus in a scratch directory, where
# the inputs it finds go; the committed corpus is only read. A finding (a crash, a
# broken invariant, a timeout, running out of memory) is copied into
# tests/fuzz/corpus/<target>/, to be committed with its fix, and the script exits 1
# once every target has run.
set -u

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS] [TARGET...]" >&2
  exit 2
fi
build=$1
seconds=${2:-30}
[ $# -ge 2 ] && shift 2 || shift 1
here=$(cd "$(dirname "$0")" && pwd)
# Every target by default: each has a corpus folder of its own.
targets=${*:-$(cd "$here/corpus" && ls -d -- */ | tr -d /)}

status=0
for target in $targets; do
  program=$build/tests/fuzz/fuzz_$target
  if [ ! -x "$program" ]; then
    echo "run_fuzzers: no $program: configure with CXX=clang++ -DTHERMEXP_FUZZ=ON and build the target fuzzers" >&2
    exit 2
  fi
  work=$(mktemp -d "${TMPDIR:-/tmp}/thermexp-fuzz-$target.XXXXXX")
  mkdir "$work/corpus" "$work/findings"
  cp "$here/corpus/$target/"* "$work/corpus/"
  echo "run_fuzzers: $target for $seconds s"
  "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$work/findings/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1
  code=$?
  if [ "$code" -ne 0 ] || [ -n "$(ls -A "$work/findings")" ]; then
    status=1
    tail -n 60 "$work/log"
    for finding in "$work/findings/"*; do
      [ -f "$finding" ] || continue
      cp "$finding" "$here/corpus/$target/"
      echo "run_fuzzers: $target: finding kept as tests/fuzz/corpus/$target/$(basename "$finding")"
    done
    echo "run_fuzzers: $target failed (exit status $code); its log and inputs are in $work"
  else
    grep -E '^(stat::number_of_executed_units|stat::new_units_added)' "$work/log" | sed "s/^/  /"
    rm -rf "$work"
  fi
done
exit $status

#!/bin/sh
# Static analysis, every finding an error: clang-tidy over the program's sources and
# the tests, with the checks of .clang-tidy (tests/.clang-tidy for the tests' code),
# over a compile database of a clang configuration made in a temporary directory; and
# cppcheck over the program's sources (number/, codec/, door/, records/, calc/, cli/, main.cpp).
# codec/cp932_table.h is generated data and left out.
#
#   sh tests/static_analysis.sh [SOURCE_DIR]     (default: this script's project)
#
# Exit status: 0 when neither tool finds anything, 1 on any finding or failure, 77
# (with a line "SKIPPED: ...") when clang-tidy, clang++, cppcheck or cmake is
# missing. THERMEXP_ANALYSIS_JOBS sets the parallel jobs (default: the processors).
set -u

source_dir=${1:-"$(dirname "$0")/.."}
if ! source_dir=$(cd "$source_dir" 2>/dev/null && pwd -P); then
  echo "static_analysis: no source directory ${1:-}" >&2
  exit 1
fi
if [ ! -f "$source_dir/.clang-tidy" ] || [ ! -f "$source_dir/main.cpp" ]; then
  echo "static_analysis: $source_dir is not the thermexp source directory" >&2
  exit 1
fi

first_found() {
  for candidate in "$@"; do
    if command -v "$candidate" >/dev/null 2>&1; then
      command -v "$candidate"
      return 0
    fi
  done
  return 1
}

skip() {
  echo "SKIPPED: $1 is not installed (apt-get install $2), so no static analysis ran"
  exit 77
}

clang_tidy=$(first_found clang-tidy-14 clang-tidy) || skip clang-tidy clang-tidy
run_clang_tidy=$(first_found run-clang-tidy-14 run-clang-tidy) || run_clang_tidy=
clang_cxx=$(first_found clang++-14 clang++) || skip clang++ clang
cppcheck=$(first_found cppcheck) || skip cppcheck cppcheck
command -v cmake >/dev/null 2>&1 || skip cmake cmake

jobs=${THERMEXP_ANALYSIS_JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

work=$(mktemp -d "${TMPDIR:-/tmp}/thermexp-analysis.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM

# clang-tidy's output is coloured by run-clang-tidy; the log loses the colours and
# the counts of warnings in system headers.
escape=$(printf '\033')
show_log() {
  sed -e "s/${escape}\[[0-9;]*m//g" "$1" |
    grep -Ev '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' || true
}

echo "static_analysis: $source_dir, $jobs jobs"
"$clang_tidy" --version | sed -n 's/^ *\(.*version.*\)/clang-tidy: \1/p'
"$cppcheck" --version

# The compile database of a clang configuration with the tests (GoogleTest is needed:
# apt-get install libgtest-dev). Nothing is built, so no header is precompiled.
echo "+ CXX=$clang_cxx cmake -S $source_dir -B $work/build -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON"
if ! CXX=$clang_cxx cmake -S "$source_dir" -B "$work/build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
    -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON >"$work/cmake.log" 2>&1; then
  cat "$work/cmake.log"
  echo "static_analysis: FAILED: the clang configuration could not be made"
  exit 1
fi
database=$work/build/compile_commands.json

status=0

# clang-tidy: the checks, the header filter and WarningsAsErrors come from
# .clang-tidy beside the sources.
tidy_status=0
if [ -n "$run_clang_tidy" ]; then
  echo "+ $run_clang_tidy -clang-tidy-binary $clang_tidy -p $work/build -j $jobs -quiet"
  "$run_clang_tidy" -clang-tidy-binary "$clang_tidy" -p "$work/build" -j "$jobs" -quiet \
    >"$work/tidy.log" 2>&1 || tidy_status=1
  show_log "$work/tidy.log"
else
  # No run-clang-tidy: the files of the database, $jobs at a time.
  sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' "$database" >"$work/files"
  echo "+ $clang_tidy -p $work/build -quiet FILE, $jobs at a time, for the $(wc -l <"$work/files") files of the database"
  count=0
  while IFS= read -r file; do
    count=$((count + 1))
    {
      "$clang_tidy" -p "$work/build" -quiet "$file" >"$work/tidy.$count.log" 2>&1 ||
        echo "$file" >>"$work/tidy.failed"
    } &
    if [ $((count % jobs)) -eq 0 ]; then wait; fi
  done <"$work/files"
  wait
  index=1
  while [ "$index" -le "$count" ]; do
    show_log "$work/tidy.$index.log"
    index=$((index + 1))
  done
  [ -f "$work/tidy.failed" ] && tidy_status=1
fi
if [ "$tidy_status" -ne 0 ]; then
  echo "static_analysis: clang-tidy: FAILED (findings above)"
  status=1
else
  echo "static_analysis: clang-tidy: no findings"
fi

# cppcheck, with the inline suppressions of the sources. Left out of the set:
# useStlAlgorithm, which asks for std::find_if in place of the short lookup loops
# of constant tables, a matter of style rather than of correctness.
set -- --enable=warning,style,performance,portability --library=posix --std=c++20 \
  --language=c++ -I "$source_dir" --inline-suppr --error-exitcode=1 --quiet -j "$jobs" \
  --suppress=useStlAlgorithm "--suppress=*:$source_dir/codec/cp932_table.h" \
  --template=gcc \
  "$source_dir/number" "$source_dir/codec" "$source_dir/door" "$source_dir/records" "$source_dir/calc" "$source_dir/cli" "$source_dir/main.cpp"
echo "+ $cppcheck $*"
if "$cppcheck" "$@" >"$work/cppcheck.log" 2>&1; then
  cat "$work/cppcheck.log"
  echo "static_analysis: cppcheck: no findings"
else
  cat "$work/cppcheck.log"
  echo "static_analysis: cppcheck: FAILED (findings above)"
  status=1
fi

exit "$status"

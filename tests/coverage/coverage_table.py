"""Prints the line and branch coverage of the program's sources, one row per source
file and a total per module (number, codec, door, records, calc, cli, pdf, main.cpp), from the counters that
a build configured with -DTHERMEXP_COVERAGE=ON wrote while its tests ran.

Reads gcov's JSON (gcov -b -j -t, GCC 12 or later) for every .gcda file under the
build directory. A line that several objects compile (an inline function of a header)
is covered when any of them ran it; a branch counts by its place in that line. The
edges by which an exception leaves a call are not counted as branches: they are the
compiler's, not the source's.

Usage: python3 tests/coverage/coverage_table.py BUILD_DIR SOURCE_DIR
"""
import json
import os
import pathlib
import subprocess
import sys

# Where the program's sources are; the tests, the web page's own shim and the
# build directories are not the program.
MODULES = ("number", "codec", "door", "records", "calc", "cli", "pdf")
BATCH = 40


def gcov_documents(build_dir):
    """Yields gcov's JSON document for each .gcda file under build_dir."""
    data_files = sorted(str(path) for path in pathlib.Path(build_dir).rglob("*.gcda"))
    if not data_files:
        sys.exit("coverage: no .gcda file under %s: did the tests of a coverage build run?"
                 % build_dir)
    decoder = json.JSONDecoder()
    for start in range(0, len(data_files), BATCH):
        result = subprocess.run(["gcov", "-b", "-j", "-t"] + data_files[start:start + BATCH],
                                capture_output=True, text=True, cwd=build_dir)
        if result.returncode != 0:
            sys.exit("coverage: gcov failed: " + result.stderr.strip())
        text, offset = result.stdout, 0
        while True:
            while offset < len(text) and text[offset].isspace():
                offset += 1
            if offset == len(text):
                break
            document, offset = decoder.raw_decode(text, offset)
            yield document


def module_of(relative):
    """The module a source path (relative to the source tree) belongs to, or None."""
    parts = relative.split("/")
    if len(parts) == 1:
        return "main.cpp" if parts[0] == "main.cpp" else None
    return parts[0] if parts[0] in MODULES else None


def collect(build_dir, source_dir):
    """{relative path: (lines {number: ran}, branches {(line, index): taken})}."""
    source_dir = os.path.realpath(source_dir)
    files = {}
    for document in gcov_documents(build_dir):
        for entry in document.get("files", []):
            path = entry["file"]
            if not os.path.isabs(path):
                path = os.path.join(build_dir, path)
            path = os.path.realpath(path)
            if not path.startswith(source_dir + os.sep):
                continue
            relative = os.path.relpath(path, source_dir)
            if module_of(relative) is None:
                continue
            lines, branches = files.setdefault(relative, ({}, {}))
            for line in entry["lines"]:
                number = line["line_number"]
                lines[number] = lines.get(number, False) or line["count"] > 0
                counted = [branch for branch in line["branches"] if not branch["throw"]]
                for index, branch in enumerate(counted):
                    key = (number, index)
                    branches[key] = branches.get(key, False) or branch["count"] > 0
    return files


def percent(part, whole):
    return "%5.1f%%" % (100.0 * part / whole) if whole else "     -"


def row(name, lines_ran, lines, branches_taken, branches):
    return "%-32s %6d %6d %s %6d %6d %s" % (name, lines_ran, lines, percent(lines_ran, lines),
                                            branches_taken, branches,
                                            percent(branches_taken, branches))


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    build_dir, source_dir = sys.argv[1], sys.argv[2]
    files = collect(os.path.realpath(build_dir), source_dir)
    if not files:
        sys.exit("coverage: the counters name none of the program's sources")
    header = "%-32s %6s %6s %6s %6s %6s %6s" % ("source", "ran", "lines", "", "taken",
                                                "branch", "")
    print(header)
    print("-" * len(header))
    totals = {}
    order = {module: rank for rank, module in enumerate(MODULES + ("main.cpp",))}
    for relative in sorted(files, key=lambda name: (order[module_of(name)], name)):
        lines, branches = files[relative]
        if not lines:
            continue  # a header with no code of its own
        figures = (sum(lines.values()), len(lines), sum(branches.values()), len(branches))
        print(row(relative, *figures))
        module = totals.setdefault(module_of(relative), [0, 0, 0, 0])
        for index, figure in enumerate(figures):
            module[index] += figure
    print("-" * len(header))
    whole = [0, 0, 0, 0]
    for module in sorted(totals, key=order.get):
        print(row(module + ("" if module == "main.cpp" else "/"), *totals[module]))
        whole = [a + b for a, b in zip(whole, totals[module])]
    print(row("all", *whole))


if __name__ == "__main__":
    main()

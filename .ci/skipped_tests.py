"""Lists each test that ctest skipped in the last run of each build directory, with
the reason the test gave, from ctest's log (Testing/Temporary/LastTest.log).

A test skips in one of two ways, and ctest shows both as skipped: a script prints
"SKIPPED: reason" and exits with status 77 (its SKIP_RETURN_CODE), and a GoogleTest
case calls GTEST_SKIP, whose output holds "[  SKIPPED ]" (the pattern that
gtest_discover_tests gives ctest) after the "file:line: Skipped" line and the reason.

Usage: python3 .ci/skipped_tests.py BUILD_DIR...
Prints nothing when no test was skipped; exits 1 when a build directory has no log.
"""
import pathlib
import re
import sys

TEST_START = re.compile(r"^\d+/\d+ Testing: (.*)$")


def outputs(log):
    """Yields (test name, its output) for every test of a LastTest.log."""
    name, lines, inside = None, [], False
    for line in log.splitlines():
        start = TEST_START.match(line)
        if start:
            name, lines, inside = start.group(1), [], False
        elif name is not None and line == "Output:":
            inside = True
        elif inside and line == "<end of output>":
            yield name, lines[1:]  # the first is the rule under "Output:"
            name, inside = None, False
        elif inside:
            lines.append(line)


def skip_reason(output):
    """The reason a test's output gives for its skip, or None when it did not skip."""
    for line in output:
        if line.startswith("SKIPPED:"):
            return line[len("SKIPPED:"):].strip()
    if not any("[  SKIPPED ]" in line for line in output):
        return None
    for at, line in enumerate(output):
        if line.endswith(": Skipped"):
            reason = []
            for following in output[at + 1:]:
                if following.startswith("["):
                    break
                reason.append(following.strip())
            return " ".join(part for part in reason if part) or "(no reason given)"
    return "(no reason given)"


def main(build_dirs):
    status = 0
    for build_dir in build_dirs:
        log = pathlib.Path(build_dir, "Testing", "Temporary", "LastTest.log")
        if not log.is_file():
            print(f"ci: {build_dir} has no ctest log ({log})", file=sys.stderr)
            status = 1
            continue
        for name, output in outputs(log.read_text(encoding="utf-8", errors="replace")):
            reason = skip_reason(output)
            if reason is not None:
                print(f"ci: skipped in {build_dir}: {name}: {reason}")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""The dialogue under every address-space limit from the smallest at which the program
starts at all (its --version runs) up to 16 MiB, in steps of 64 KiB: a printed
calculation from a file, and the same typed at a pseudo-terminal, with no lp along
PATH. Each run ends with the whole dialogue (as without a limit) or with the
out-of-memory failure report and status 1; never with an abort, a crash or a core.

Usage: memory_limit_test.py PROGRAM [--sanitized]
Exit status 77 (skipped) under the sanitizers, whose runtime reserves far more
address space than any limit here."""

import os
import pty
import re
import resource
import select
import signal
import subprocess
import sys
import tempfile
import time

ANSWERS = b"1\n20\n10000\n1\n80\n\n3\n"
OUT_OF_MEMORY = re.compile(
    rb"\r\nrun-time error F6700: (READ|WRITE|OPEN|CLOSE)\((CON|PRN)\)\r\n- no memory for the printer\r\n$")
STEP_KIB = int(os.environ.get("STEP_KIB", "64"))
TOP_KIB = 16 * 1024


def limited(kib):
    def set_limit():
        resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024))
        resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
    return set_limit


def environment(empty):
    return {"PATH": empty, "LC_ALL": "C.UTF-8"}


def run_from_file(program, kib, empty, answers_path):
    with open(answers_path, "rb") as answers:
        done = subprocess.run([program], stdin=answers, capture_output=True,
                              env=environment(empty), preexec_fn=limited(kib), timeout=60)
    return done.returncode, done.stdout, done.stderr


def run_at_terminal(program, kib, empty):
    """The answers typed at a pseudo-terminal, standard error to a pipe (so that no
    notice waits for Enter); gives the status and standard error."""
    master, slave = pty.openpty()
    process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=subprocess.PIPE,
                               env=environment(empty), preexec_fn=limited(kib),
                               start_new_session=True)
    os.close(slave)
    os.write(master, ANSWERS)
    deadline = time.monotonic() + 60
    errors = b""
    open_streams = [master, process.stderr.fileno()]
    while open_streams and time.monotonic() < deadline:
        ready, _, _ = select.select(open_streams, [], [], 1)
        for stream in ready:
            try:
                got = os.read(stream, 65536)
            except OSError:
                got = b""
            if not got:
                open_streams.remove(stream)
            elif stream != master:
                errors += got
    if open_streams:
        process.kill()
    status = process.wait()
    os.close(master)
    process.stderr.close()
    return status, errors


def smallest_start(program):
    """The smallest limit, in KiB, at which --version runs."""
    low, high = 256, TOP_KIB
    if subprocess.run([program, "--version"], capture_output=True,
                      preexec_fn=limited(high)).returncode != 0:
        return None
    while high - low > 8:
        middle = (low + high) // 2
        ok = subprocess.run([program, "--version"], capture_output=True,
                            preexec_fn=limited(middle)).returncode == 0
        if ok:
            high = middle
        else:
            low = middle
    return high


def main():
    program = sys.argv[1]
    if "--sanitized" in sys.argv[2:]:
        print("SKIPPED: the sanitizers' runtime reserves more address space than these limits")
        return 77
    start = smallest_start(program)
    if start is None:
        print("memory limit: the program does not start even at 16 MiB", file=sys.stderr)
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        empty = os.path.join(scratch, "empty")
        os.mkdir(empty)
        answers_path = os.path.join(scratch, "answers")
        with open(answers_path, "wb") as answers:
            answers.write(ANSWERS)
        whole_status, whole_out, whole_err = run_from_file(program, TOP_KIB * 16, empty, answers_path)
        typed_status, typed_err = run_at_terminal(program, TOP_KIB * 16, empty)
        if whole_status != 0 or typed_status != 0:
            print(f"memory limit: without a limit the dialogue ended with {whole_status}, "
                  f"typed {typed_status}", file=sys.stderr)
            return 1
        counts = {"whole": 0, "out of memory": 0}
        for kib in range(start, TOP_KIB + 1, STEP_KIB):
            status, out, err = run_from_file(program, kib, empty, answers_path)
            if (status, out, err) == (whole_status, whole_out, whole_err):
                counts["whole"] += 1
            elif status == 1 and OUT_OF_MEMORY.search(err):
                counts["out of memory"] += 1
            else:
                failures.append(f"{kib} KiB from a file: status {status}, standard error {err[-200:]!r}")
            status, err = run_at_terminal(program, kib, empty)
            if (status, err) == (typed_status, typed_err):
                counts["whole"] += 1
            elif status == 1 and OUT_OF_MEMORY.search(err):
                counts["out of memory"] += 1
            else:
                failures.append(f"{kib} KiB at a terminal: status {status}, standard error {err[-200:]!r}")
    print(f"memory limit: from {start} KiB to {TOP_KIB} KiB in steps of {STEP_KIB} KiB: "
          f"{counts['whole']} whole dialogues, {counts['out of memory']} out-of-memory reports")
    for failure in failures:
        print("memory limit: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Runs one of the command-line test scripts against a program that an emulator
(qemu-user) starts, as make cross does, with the cases that only the emulator makes
fail skipped, each with its reason.

    python3 tests/command_line/under_emulation.py SCRIPT PROGRAM

Exit status as the scripts' own: 0 when every case passed, 77 when some were
skipped (each listed on a line "SKIPPED: ..."), 1 on a failure."""
import sys
import types
import unittest

# Case of a script -> why the emulator alone makes it fail.
EMULATOR_ONLY = {
    "OutOfMemory.test_an_allocation_that_fails":
        "the address-space limit is shared with qemu-user, which maps the program "
        "itself within it",
    "Formats.test_pdf_refused_at_a_terminal_and_without_the_filter":
        "a copy of the program is a copy of its wrapper, which still starts the "
        "program beside its own filter",
}


def main():
    script, program = sys.argv[1], sys.argv[2]
    module = types.ModuleType("command_line_script")
    module.__file__ = script
    with open(script, encoding="utf-8") as source:
        exec(compile(source.read(), script, "exec"), module.__dict__)
    module.PROGRAM = program
    for name, reason in EMULATOR_ONLY.items():
        case, method = name.split(".")
        if hasattr(module, case):
            cls = getattr(module, case)
            setattr(cls, method, unittest.skip(f"under emulation: {reason}")(getattr(cls, method)))
    tests = unittest.defaultTestLoader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=1).run(tests)
    if not result.wasSuccessful():
        return 1
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    return 77 if result.skipped else 0


if __name__ == "__main__":
    sys.exit(main())

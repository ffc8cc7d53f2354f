"""The command line's formats as a program that reads them sees them: the csv
through Python's csv reader, the json through its json parser, and the refused
command lines with their two lines, status 2 and nothing on standard output. Then
standard output that fails in each way a caller can make it fail (a full device, a
reader that is gone, a file size limit) and memory that runs out: status 1 and one
line on standard error.

Usage: python3 formats_test.py PROGRAM
"""
import csv
import io
import json
import os
import resource
import signal
import subprocess
import sys
import tempfile
import unittest

PROGRAM = None
HEADER = ["material", "name", "coefficient", "base_temperature_c", "base_length_mm",
          "max_temperature_c", "length_mm", "elongation_mm"]


ENVIRONMENT = {"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}
# 110000 rows; every request below writes more than 100 bytes.
TABLE = ["-m", "all", "-b", "20", "-l", "10000", "-t", "0:9999:1"]
WRITERS = [
    ("report", TABLE),
    ("csv", TABLE + ["-f", "csv"]),
    ("json", TABLE + ["-f", "json"]),
    ("svg", TABLE + ["-f", "svg"]),
    ("materials text", ["--materials"]),
    ("materials csv", ["--materials", "-f", "csv"]),
    ("help", ["--help"]),
]


def run(*arguments):
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, timeout=60,
                          env=ENVIRONMENT)
    return done.returncode, done.stdout, done.stderr


def run_into(arguments, stdout, limits=None, ignored=()):
    """Runs with standard output on stdout; limits (resource, bytes) and the signals
    ignored are set in the child before it starts."""
    def prepare():
        for which, value in limits or []:
            resource.setrlimit(which, (value, value))
        for number in ignored:
            signal.signal(number, signal.SIG_IGN)
    done = subprocess.run([PROGRAM, *arguments], stdout=stdout, stderr=subprocess.PIPE,
                          timeout=120, env=ENVIRONMENT, preexec_fn=prepare)
    return done.returncode, done.stderr


class Formats(unittest.TestCase):
    def test_csv_reads_as_a_table(self):
        status, out, err = run("-m", "1,10,11", "-b", "20", "-l", "10000", "-t", "20:80:5",
                               "-f", "csv")
        self.assertEqual((status, err), (0, b""))
        text = out.decode("utf-8")
        self.assertNotIn("\r", text)
        rows = list(csv.reader(io.StringIO(text, newline="")))
        self.assertEqual(rows[0], HEADER)
        self.assertEqual(len(rows), 1 + 3 * 13)
        self.assertEqual(rows[1], ["1", "鋼  板(SPCC)", "1.22e-05", "20", "10000", "20",
                                   "10000", "0"])
        self.assertEqual(text.splitlines()[13],
                         "1,鋼  板(SPCC),1.22e-05,20,10000,80,10007.32,7.32")
        self.assertEqual({row[1] for row in rows[1:]},
                         {"鋼  板(SPCC)", "ベルターム・コートパネル(BT-Q)",
                          "ベルターム・コートパネル(BT-QN)"})
        for row in rows[1:]:
            self.assertEqual(len(row), len(HEADER))
            [float(cell) for cell in row[2:]]

    def test_json_parses_with_the_csv_keys_in_order(self):
        status, out, err = run("-m", "all", "-b", "-10.5", "-l", "1800", "-t", "70,-5",
                               "-f", "json")
        self.assertEqual((status, err), (0, b""))
        rows = json.loads(out.decode("utf-8"), object_pairs_hook=lambda pairs: pairs)
        self.assertEqual(len(rows), 22)
        for pairs in rows:
            self.assertEqual([key for key, _ in pairs], HEADER)
        first = dict(rows[0])
        self.assertEqual(first["material"], 1)
        self.assertEqual(first["name"], "鋼  板(SPCC)")
        self.assertEqual(first["max_temperature_c"], 70)
        self.assertEqual([dict(pairs)["material"] for pairs in rows[::2]], list(range(1, 12)))

    def test_materials_listing(self):
        for form in ("csv", "json"):
            status, out, err = run("--materials", "-f", form)
            self.assertEqual((status, err), (0, b""))
        rows = json.loads(run("--materials", "-f", "json")[1])
        self.assertEqual([row["coefficient_text"] for row in rows][9:], ["22to24E-06",
                                                                       "15to18E-06"])
        self.assertEqual(list(rows[0]), ["material", "name", "coefficient", "coefficient_text"])

    def test_refused_command_lines(self):
        tail = "Try 'thermexp --help' for more information.\n"
        table = [
            (["--bogus"], "unrecognized option '--bogus'"),
            (["-q"], "invalid option -- 'q'"),
            (["-m"], "option requires an argument -- 'm'"),
            (["--base-length"], "option '--base-length' requires an argument"),
            (["-m", "1", "stray"], "unexpected argument 'stray'"),
            (["-b", "1e40"], "invalid value for --base-temperature: '1e40'"),
            (["-m", "0"], "invalid material '0' (choose 1 to 11, or all)"),
            (["-t", "9:1:1"], "invalid range '9:1:1' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"),
            (["-m", "all", "-b", "0", "-l", "1", "-t", "0:1000000:1"],
             "the table would have more than 10000000 rows"),
            (["-f", "xml"], "invalid format 'xml' (choose report, csv, json or svg)"),
            (["--materials", "-f", "csv", "-m", "1"], "--materials takes no calculation options"),
            (["-b", "20", "-l", "5", "-t", "1"], "missing option --material (-m)"),
            (["-m", "1", "-b", "20", "-l", "5", "-t", "0:10000:1", "-f", "svg"],
             "the chart would have more than 10000 points per material"),
            (["-m", "\x1b[31m"], "invalid material '\\x1B[31m' (choose 1 to 11, or all)"),
            (["--format=csv", "-qx"], "invalid option -- 'q'"),
            (["--materials", "-zq"], "invalid option -- 'z'"),
            (["-t", "0:1:1e-100"],
             "invalid range '0:1:1e-100' (a value would need more than 100 bytes)"),
        ]
        for arguments, message in table:
            with self.subTest(arguments=arguments):
                status, out, err = run(*arguments)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode("utf-8"), "thermexp: " + message + "\n" + tail)

    def test_ranges_whose_parts_are_longer_than_their_values(self):
        for values, texts in [("0e-200:1:1", ["0", "1"]),
                              ("10:10:0." + "0" * 97 + "1", ["10"]),
                              ("-5:5:3", ["-5", "-2", "1", "4"])]:
            with self.subTest(values):
                status, out, err = run("-m", "1", "-b", "0", "-l", "1", "-t", values, "-f", "csv")
                self.assertEqual((status, err), (0, b""))
                rows = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))[1:]
                self.assertEqual([row[5] for row in rows], texts)

    def test_help_and_version(self):
        status, out, _ = run("--version")
        self.assertEqual((status, out), (0, b"thermexp 4.13\nLicense: MIT\n"))
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        for option in ("--material", "--base-temperature", "--base-length", "--max-temperature",
                       "--format", "--materials", "--help", "--version", "svg"):
            self.assertIn(option, out.decode("ascii"))

class FailedWrites(unittest.TestCase):
    """Any failed write of standard output ends the command line at once."""

    def test_a_full_device(self):
        for name, arguments in WRITERS:
            with self.subTest(name), open("/dev/full", "wb") as full:
                self.assertEqual(run_into(arguments, full),
                                 (1, b"thermexp: write error: No space left on device\n"))

    def test_a_reader_that_is_gone(self):
        for name, arguments in WRITERS:
            with self.subTest(name):
                reader, writer = os.pipe()
                os.close(reader)
                try:
                    result = run_into(arguments, writer, ignored=[signal.SIGPIPE])
                finally:
                    os.close(writer)
                self.assertEqual(result, (1, b"thermexp: write error: Broken pipe\n"))
        # With SIGPIPE at its default, the signal ends the program, as for any other.
        reader, writer = os.pipe()
        os.close(reader)
        try:
            done = subprocess.run([PROGRAM, *TABLE, "-f", "csv"], stdout=writer,
                                  stderr=subprocess.PIPE, timeout=60, env=ENVIRONMENT)
        finally:
            os.close(writer)
        self.assertEqual((done.returncode, done.stderr), (-signal.SIGPIPE, b""))

    def test_a_file_size_limit(self):
        for name, arguments in WRITERS:
            with self.subTest(name), tempfile.TemporaryFile() as output:
                result = run_into(arguments, output, limits=[(resource.RLIMIT_FSIZE, 100)],
                                  ignored=[signal.SIGXFSZ])
                self.assertEqual(result, (1, b"thermexp: write error: File too large\n"))
                # What fitted was written; nothing was lost before the limit.
                self.assertEqual(os.fstat(output.fileno()).st_size, 100)


class OutOfMemory(unittest.TestCase):
    # 60000 values in one argument: parsing them needs more than a megabyte.
    LIST = ",".join(["0"] * 60000)

    def version_within(self, kib, arguments):
        with tempfile.TemporaryFile() as output:
            status, errors = run_into(arguments, output,
                                      limits=[(resource.RLIMIT_AS, kib * 1024)])
            output.seek(0)
            return status, output.read(), errors

    def test_an_allocation_that_fails(self):
        # The least address space in which the program starts and answers --version
        # before it reaches the long list; then the same words with the list first.
        first = ["-V", "-t", self.LIST]
        answered = (0, b"thermexp 4.13\nLicense: MIT\n", b"")
        low, high = 256, 256 * 1024
        if self.version_within(high, first) != answered:
            self.skipTest("the program does not start within 256 MiB of address space "
                          "(a build with the address sanitizer)")
        while high - low > 64:
            middle = (low + high) // 2
            if self.version_within(middle, first) == answered:
                high = middle
            else:
                low = middle
        self.assertEqual(self.version_within(high + 256, ["-t", self.LIST, "-V"]),
                         (1, b"", b"thermexp: out of memory\n"))


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    result = unittest.main(verbosity=1, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A case that could not run here makes the whole test show as skipped (status
    # 77, ctest's SKIP_RETURN_CODE), with its reason; the others have still passed.
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    sys.exit(77 if result.skipped else 0)

"""The command line's formats as a program that reads them sees them: the csv
through Python's csv reader, the json through its json parser, and the refused
command lines with their two lines, status 2 and nothing on standard output. A material
of one's own against the catalogue's, and -f pdf read back by pdftotext. Then
standard output that fails in each way a caller can make it fail (a full device, a
reader that is gone, a file size limit) and memory that runs out: status 1 and one
line on standard error.

Usage: python3 formats_test.py PROGRAM [CLASS.CASE ...]
       python3 formats_test.py --list   (the cases, CLASS.CASE a line)
"""
import csv
import io
import json
import os
import resource
import shutil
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
            (["-f", "xml"], "invalid format 'xml' (choose report, csv, json, svg or pdf)"),
            (["--materials", "-f", "pdf"], "invalid format 'pdf' (choose text, csv or json)"),
            (["-a", "-2e-5"], "invalid coefficient '-2e-5'"),
            (["-a", "1e39"], "invalid coefficient '1e39'"),
            (["-a", "1e-46"], "invalid coefficient '1e-46'"),
            (["-a", "abc"], "invalid coefficient 'abc'"),
            (["--name", "x", "-a", "1e-5"],
             "--name must follow the --coefficient (-a) that it names"),
            (["-a", "1e-5", "--name", "a", "--name", "b"],
             "--name given twice for one --coefficient (-a)"),
            (["-a", "1e-5", "--name", "x\ty"],
             "invalid name 'x\\x09y' (1 to 30 columns of UTF-8 text, no control characters)"),
            (["-a", "1e-5", "--name", "ア" * 16],
             "invalid name '" + "ア" * 16 + "' (1 to 30 columns of UTF-8 text, no control "
             "characters)"),
            (["-a", "1e-5", "--name", "€", "-b", "0", "-l", "1", "-t", "1"],
             "the name '€' has a character that the report cannot write in Shift-JIS (give -f "
             "csv, json or svg, or another --name)"),
            (["--materials", "-f", "csv", "-m", "1"], "--materials takes no calculation options"),
            (["-b", "20", "-l", "5", "-t", "1"],
             "missing option --material (-m) or --coefficient (-a)"),
            (["-m", "1", "-b", "20", "-l", "5", "-t", "0:10000:1", "-f", "svg"],
             "the chart would have more than 10000 points per material"),
            (["-m", "\x1b[31m"], "invalid material '\\x1B[31m' (choose 1 to 11, or all)"),
            (["--format=csv", "-qx"], "invalid option -- 'q'"),
            (["--materials", "-zq"], "invalid option -- 'z'"),
            (["-t", "0:1:1e-100"],
             "invalid range '0:1:1e-100' (a value would need more than 100 bytes)"),
            (["-t", "0:10:1e39"], "invalid range '0:10:1e39' (a value beyond single precision)"),
            (["-t", "-1e99:1e99:1e98"],
             "invalid range '-1e99:1e99:1e98' (a value beyond single precision)"),
            (["-t", "80,"], "invalid value for --max-temperature: '80,' (an empty item)"),
            (["-t", "80,,90"], "invalid value for --max-temperature: '80,,90' (an empty item)"),
            (["-m", "1, ,2"], "invalid value for --material: '1, ,2' (an empty item)"),
            (["-a", "0.0000123456789012345678", "-b", "0", "-l", "1", "-t", "1"],
             "the default name 'coefficient 0.0000123456789012345678' is too long for the "
             "report (at most 31 bytes in Shift-JIS; give --name, or -f csv, json or svg)"),
        ]
        for arguments, message in table:
            with self.subTest(arguments=arguments):
                status, out, err = run(*arguments)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode("utf-8"), "thermexp: " + message + "\n" + tail)

    def test_lists_with_blanks_next_to_their_commas(self):
        _, plain, _ = run("-m", "1,2", "-b", "20", "-l", "10000", "-t", "80,90,-5", "-f", "csv")
        for materials, temperatures in (("1, 2", "80, 90, -5"), ("1 ,2", "80 ,90\t,\t-5")):
            with self.subTest(materials=materials, temperatures=temperatures):
                self.assertEqual(run("-m", materials, "-b", "20", "-l", "10000", "-t",
                                     temperatures, "-f", "csv"), (0, plain, b""))

    def test_a_material_of_ones_own_against_the_catalogue(self):
        request = ["-b", "20", "-l", "10000", "-t", "-30:90:7.5"]
        status, out, err = run("-m", "1", *request, "-f", "csv")
        catalogue = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
        status, out, err = run("-a", "12.2e-6", *request, "-f", "csv")
        self.assertEqual((status, err), (0, b""))
        own = list(csv.reader(io.StringIO(out.decode("utf-8"), newline="")))
        self.assertEqual(len(own), 18)
        self.assertEqual(own[0], HEADER)
        for theirs, mine in zip(catalogue[1:], own[1:]):
            self.assertEqual(mine[:2], ["", "coefficient 12.2e-6"])
            self.assertEqual(mine[2:], theirs[2:])
        # json: the material null, the name the one given; several, after -m, in order.
        status, out, err = run("-a", "2.31e-5", "--name", "アルミ, 押出し", "-m", "9",
                               *request, "-a", "0.0000099", "-f", "json")
        self.assertEqual((status, err), (0, b""))
        rows = json.loads(out.decode("utf-8"), object_pairs_hook=lambda pairs: pairs)
        self.assertEqual(len(rows), 3 * 17)
        for pairs in rows:
            self.assertEqual([key for key, _ in pairs], HEADER)
        rows = [dict(pairs) for pairs in rows]
        self.assertEqual([(row["material"], row["name"]) for row in rows[::17]],
                         [(9, "チタン"), (None, "アルミ, 押出し"),
                          (None, "coefficient 0.0000099")])
        self.assertEqual([row["coefficient"] for row in rows[::17]], [8.4e-06, 2.31e-05, 9.9e-06])
        # A coefficient of 0 is taken (only one that would round to 0 is refused).
        for zero in ("0", "-0", "0.0e5"):
            status, out, err = run("-a", zero, *request, "-f", "csv")
            self.assertEqual((status, err), (0, b""))
            self.assertEqual({tuple(row[2:3] + row[7:]) for row in
                              csv.reader(io.StringIO(out.decode("utf-8"), newline=""))
                              if row[0] != "material"}, {("0", "0")})
        # Material 4's coefficient is 9.9E-06: the same figures.
        status, out, _ = run("-m", "4", *request, "-f", "json")
        self.assertEqual([{**row, "material": None, "name": ""} for row in json.loads(out)],
                         [{**row, "name": ""} for row in rows[34:]])

    def test_a_material_of_ones_own_in_the_report(self):
        request = ["-b", "20", "-l", "10000", "-t", "80"]
        status, out, err = run("-a", "23.1e-6", "--name", "ｱﾙﾐ押出形材A6063", *request)
        self.assertEqual((status, err), (0, b""))
        lines = out.decode("cp932").split("\r\n")
        self.assertEqual(lines[4:6], ["      材    質:", " " * 20 + "ｱﾙﾐ押出形材A6063( 23.1E-06 )"])
        self.assertIn("          伸 び 量：     13.86   (mm)", lines)
        # Apart from its name record, the report of material 1's coefficient is material 1's.
        _, mine, _ = run("-a", "0.0000122", *request)
        _, theirs, _ = run("-m", "1", *request)
        self.assertEqual(mine.replace(b"coefficient 0.0000122( 12.2E-06 )",
                                      "鋼  板(SPCC)".encode("cp932")), theirs)

    def pdf_filter_or_skip(self):
        if not os.access(os.path.join(os.path.dirname(PROGRAM), "thermexp-pdf"), os.X_OK):
            self.skipTest("thermexp-pdf is not built beside the program (cairo or fontconfig "
                          "missing)")
        for tool in ("pdftotext", "pdfinfo"):
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed (apt-get install poppler-utils)")

    def test_pdf_one_page_a_report(self):
        self.pdf_filter_or_skip()
        request = ["-m", "1,11", "-a", "23.1e-6", "--name", "アルミ押出形材", "-b", "20",
                   "-l", "10000", "-t", "80,-5"]
        with tempfile.TemporaryDirectory() as scratch:
            pdf = os.path.join(scratch, "reports.pdf")
            with open(pdf, "wb") as file:
                done = subprocess.run([PROGRAM, *request, "-f", "pdf"], stdout=file,
                                      stderr=subprocess.PIPE, timeout=120, env=ENVIRONMENT)
            # The filter's status 3: no face serves (none installed, or one without
            # the characters).
            if done.returncode == 1 and b"thermexp-pdf ended with status 3" in done.stderr:
                self.skipTest("no Japanese face: " + done.stderr.decode("utf-8", "replace"))
            self.assertEqual((done.returncode, done.stderr), (0, b""))
            with open(pdf, "rb") as file:
                self.assertEqual(file.read(5), b"%PDF-")
            info = subprocess.run(["pdfinfo", pdf], capture_output=True, check=True,
                                  timeout=60).stdout.decode("utf-8", "replace")
            self.assertIn("Pages:           6", info)
            text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"],
                                  capture_output=True, check=True,
                                  timeout=60).stdout.decode("utf-8")
        pages = text.split("\f")[:-1]
        self.assertEqual(len(pages), 6)
        # Each page reads as the report of its row, record for record (pdftotext drops
        # blanks, so runs of them count as one).
        _, report, _ = run(*request)
        reports = report.decode("cp932").split("\r\n\r\n\r\n")
        self.assertEqual(len(reports), 6)

        def words(page):
            return [" ".join(line.split()) for line in page.splitlines() if line.strip()]
        for page, expected in zip(pages, reports):
            self.assertEqual(words(page), words(expected))
        self.assertIn("アルミ押出形材( 23.1E-06 )", pages[4])

    def test_pdf_refused_at_a_terminal_and_without_the_filter(self):
        primary, secondary = os.openpty()
        try:
            done = subprocess.run([PROGRAM, "-m", "1", "-b", "0", "-l", "1", "-t", "1", "-f",
                                   "pdf"], stdout=secondary, stderr=subprocess.PIPE, timeout=60,
                                  env=ENVIRONMENT)
        finally:
            os.close(secondary)
            os.close(primary)
        self.assertEqual((done.returncode, done.stderr),
                         (2, b"thermexp: -f pdf does not write a PDF to a terminal; send "
                             b"standard output to a file or a pipe\n"))
        # A program without the filter beside it (never one found along PATH).
        with tempfile.TemporaryDirectory() as scratch:
            alone = os.path.join(scratch, "thermexp")
            shutil.copy(PROGRAM, alone)
            decoy = os.path.join(scratch, "bin")
            os.mkdir(decoy)
            with open(os.path.join(decoy, "thermexp-pdf"), "w") as file:
                file.write("#!/bin/sh\necho decoy\n")
            os.chmod(os.path.join(decoy, "thermexp-pdf"), 0o755)
            done = subprocess.run([alone, "-m", "1", "-b", "0", "-l", "1", "-t", "1", "-f", "pdf"],
                                  capture_output=True, timeout=60,
                                  env={**ENVIRONMENT, "PATH": decoy + ":/usr/bin:/bin"})
        self.assertEqual((done.returncode, done.stdout), (1, b""))
        self.assertEqual(done.stderr.decode("utf-8"),
                         "thermexp: -f pdf needs thermexp-pdf installed beside the program ("
                         + os.path.join(os.path.realpath(scratch), "thermexp-pdf")
                         + "), and it is not there\n")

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

    def test_a_pdf_that_cannot_be_written(self):
        if not os.access(os.path.join(os.path.dirname(PROGRAM), "thermexp-pdf"), os.X_OK):
            self.skipTest("thermexp-pdf is not built beside the program")
        arguments = ["-m", "1,7", "-b", "20", "-l", "10000", "-t", "0:9:1", "-f", "pdf"]
        with open("/dev/full", "wb") as full:
            status, errors = run_into(arguments, full)
        if status == 1 and b"thermexp-pdf ended with status 3" in errors:
            self.skipTest("no Japanese face: " + errors.decode("utf-8", "replace"))
        self.assertEqual((status, errors), (1, b"thermexp: write error: No space left on device\n"))
        reader, writer = os.pipe()
        os.close(reader)
        try:
            result = run_into(arguments, writer, ignored=[signal.SIGPIPE])
        finally:
            os.close(writer)
        self.assertEqual(result, (1, b"thermexp: write error: Broken pipe\n"))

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
    if sys.argv[1:] == ["--list"]:
        # The cases, CLASS.CASE a line: ctest registers each as a test of its own.
        for case in unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]):
            for test in case:
                print(test.id().removeprefix(__name__ + "."))
        sys.exit(0)
    PROGRAM = sys.argv.pop(1)
    result = unittest.main(verbosity=1, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A case that could not run here makes the run show as skipped (status 77,
    # ctest's SKIP_RETURN_CODE), with its reason; the others have still passed. ctest
    # runs each case on its own (CLASS.CASE after PROGRAM).
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    sys.exit(77 if result.skipped else 0)

"""thermexp-pdf as a reader of its PDF sees it, through poppler's tools: the text of
a real printed report reads back record for record; each word starts at the margin
plus its first character's cell offset (a full-width character two cells), so the
report's columns line up; the fonts are embedded subsets of one face with a Unicode
map; a table of carriage-control streams against the pages and line positions read
back; bad input, an empty stream, and a standard output that is closed or full give
a clear message and a non-zero status, never a crash; under a limit of the address
space, a whole PDF or the one line on out of memory, never an abort.

The layout the filter documents: margins of 20 mm at the left and 15 mm at the top,
cells of 5.25 pt (half the em of the 10.5 pt face), 6 lines to the inch.

Usage: python3 filter_test.py THERMEXP_PDF THERMEXP
Exit status 77: skipped, wholly or in part, with the reasons on lines that start
with SKIPPED.
"""
import os
import pty
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

FILTER = None
CALCULATOR = None

LEFT_MARGIN = 20 * 72 / 25.4
TOP_MARGIN = 15 * 72 / 25.4
CELL = 5.25
PITCH = 12.0
COLUMNS = 91  # whole cells between the margins of A4
LINES = 63

# A build with the sanitizers leaves fontconfig's own leaks out of the report.
ENVIRONMENT = {"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin",
               "LSAN_OPTIONS": "suppressions=" + os.path.join(
                   os.path.dirname(os.path.abspath(__file__)), "lsan_suppressions.txt")
               + ":print_suppressions=0"}

# Printing the first example, then changing the maximum temperature to 100: two
# reports, one after the other on the printer stream.
TWO_REPORTS_ANSWERS = b"1\n20\n10000\n1\n80\n\n1\n4\n100\n\n3\n"


def run_filter(stream, *arguments, stdout=subprocess.PIPE):
    done = subprocess.run([FILTER, *arguments], input=stream, stdout=stdout,
                          stderr=subprocess.PIPE, env=ENVIRONMENT, timeout=120)
    return done.returncode, done.stdout, done.stderr


def pdf_of(stream, *arguments):
    status, out, err = run_filter(stream, *arguments)
    assert status == 0 and err == b"", (status, err)
    assert out.startswith(b"%PDF-"), out[:20]
    return out


def poppler(tool, pdf, *arguments):
    with tempfile.NamedTemporaryFile(suffix=".pdf") as file:
        file.write(pdf)
        file.flush()
        done = subprocess.run([tool, *arguments, file.name, *(["-"] if tool == "pdftotext" else [])],
                              capture_output=True, timeout=120, check=True)
    return done.stdout.decode("utf-8")


def page_count(pdf):
    return int(re.search(r"^Pages:\s+(\d+)$", poppler("pdfinfo", pdf), re.M).group(1))


def words(pdf):
    """Each word read back as (page, line, column, text), line and column counted from
    the margins in lines and cells; the places must fall on whole lines and cells."""
    found = []
    pages = poppler("pdftotext", pdf, "-bbox").split("<page ")[1:]
    for number, page in enumerate(pages):
        for x, y, text in re.findall(
                r'<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="[0-9.]+">([^<]*)</word>',
                page):
            column = (float(x) - LEFT_MARGIN) / CELL
            line = (float(y) - TOP_MARGIN) / PITCH
            assert abs(column - round(column)) < 0.01, (x, text)
            assert abs(line - round(line)) < 0.01, (y, text)
            found.append((number, round(line), round(column), text))
    return sorted(found)


def collapse(text):
    return re.sub(r"\s+", " ", text).strip()


def printed_reports(answers):
    """The printer stream of a run of the real calculator, fd 4 to a file."""
    with tempfile.TemporaryDirectory() as directory:
        printer = os.path.join(directory, "report.prn")
        done = subprocess.run(["sh", "-c", 'exec "$0" 4>"$1"', CALCULATOR, printer],
                              input=answers, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              env=ENVIRONMENT, timeout=60)
        assert done.returncode == 0, done.stderr
        with open(printer, "rb") as file:
            stream = file.read()
    assert stream.count(b"\r\n") > 20, stream
    return stream


class PrintedReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.stream = printed_reports(TWO_REPORTS_ANSWERS)
        cls.records = cls.stream.decode("cp932").split("\r\n")
        cls.pdf = pdf_of(cls.stream)

    def test_text_reads_back_record_for_record(self):
        text = poppler("pdftotext", self.pdf, "-layout")
        read_back = [collapse(line) for line in text.split("\n") if collapse(line)]
        expected = [collapse(record) for record in self.records if collapse(record)]
        self.assertEqual(expected, read_back)
        self.assertEqual(1, page_count(self.pdf))

    def test_words_start_at_their_cells(self):
        expected = []
        for line, record in enumerate(self.records):
            for match in re.finditer(r"[^ ]+", record):
                column = len(record[:match.start()].encode("cp932"))
                expected.append((0, line, column, match.group()))
        self.assertEqual(sorted(expected), words(self.pdf))

    def test_unit_columns_line_up(self):
        placed = words(self.pdf)
        for unit in ("(mm)", "(DEG-C)"):
            columns = {column for _, _, column, text in placed if text == unit}
            self.assertEqual(1, len(columns), (unit, placed))
        # The values in front of the units have their decimal points in one column too.
        unit_lines = {(page, line) for page, line, _, text in placed if text in ("(mm)", "(DEG-C)")}
        points = {column + text.index(".") for page, line, column, text in placed
                  if (page, line) in unit_lines and re.fullmatch(r"\d+\.\d\d", text)}
        self.assertEqual(1, len(points), placed)

    def test_fonts_are_embedded_unicode_subsets_of_one_face(self):
        rows = poppler("pdffonts", self.pdf).splitlines()[2:]
        self.assertGreater(len(rows), 0)
        faces = set()
        for row in rows:
            name = row.split()[0]
            self.assertNotIn("Type 3", row)
            self.assertRegex(row, r"\syes\s+yes\s+yes\s+\d+\s+\d+$", row)
            subset = re.fullmatch(r"[A-Z]{6}\+(.+)", name)
            self.assertIsNotNone(subset, row)
            faces.add(subset.group(1))
        self.assertEqual(1, len(faces), rows)


class CarriageControl(unittest.TestCase):
    def test_streams_against_pages_and_lines(self):
        rows = [
            ("a record", b"abc", 1, [(0, 0, 0, "abc")]),
            ("a blank line before", b"\r\nabc", 1, [(0, 1, 0, "abc")]),
            ("two records and two blank lines", b"ab\r\n\r\n\r\ncd", 1,
             [(0, 0, 0, "ab"), (0, 3, 0, "cd")]),
            ("a form feed starts a page", b"abc\r\n\fdef", 2, [(0, 0, 0, "abc"), (1, 0, 0, "def")]),
            ("two form feeds leave a blank page", b"a\f\fb", 3, [(0, 0, 0, "a"), (2, 0, 0, "b")]),
            ("a trailing form feed adds no page", b"a\r\n\f", 1, [(0, 0, 0, "a")]),
            ("each further form feed a blank page", b"x\r\n\f\f\f", 3, [(0, 0, 0, "x")]),
            ("a full page goes on at the next", b"a\r\n" * LINES + b"z", 2,
             [(0, line, 0, "a") for line in range(LINES)] + [(1, 0, 0, "z")]),
            ("written over, further along the line", b"abc\r      xyz", 1,
             [(0, 0, 0, "abc"), (0, 0, 6, "xyz")]),
            ("full-width characters take two cells", "材料 ab ｱｲ cd".encode("cp932"), 1,
             [(0, 0, 0, "材料"), (0, 0, 5, "ab"), (0, 0, 8, "ｱｲ"), (0, 0, 11, "cd")]),
            ("a wide line goes on at the next line", b"x" * COLUMNS + b"yz", 1,
             [(0, 0, 0, "x" * COLUMNS), (0, 1, 0, "yz")]),
        ]
        for name, stream, pages, expected in rows:
            with self.subTest(name):
                pdf = pdf_of(stream)
                self.assertEqual(pages, page_count(pdf))
                self.assertEqual(sorted(expected), words(pdf))

    def test_written_over_the_same_cells(self):
        # Both texts stand on the first line at the margin, one over the other.
        placed = words(pdf_of(b"abc\r___"))
        self.assertEqual({(0, 0, 0)}, {place[:3] for place in placed}, placed)
        self.assertEqual(sorted("abc___"), sorted("".join(place[3] for place in placed)))

    def test_paper_letter(self):
        info = poppler("pdfinfo", pdf_of(b"abc", "--paper", "letter"))
        self.assertRegex(info, r"Page size:\s+612 x 792 pts")
        info = poppler("pdfinfo", pdf_of(b"abc"))
        self.assertRegex(info, r"Page size:\s+595.27\d* x 841.8\d* pts \(A4\)")


def refusal(test, status, out, err, expected_status, message=None):
    test.assertEqual(expected_status, status, err)
    test.assertEqual(b"", out)
    test.assertTrue(err.startswith(b"thermexp-pdf: ") and err.endswith(b"\n"), err)
    if message is not None:
        test.assertEqual(b"thermexp-pdf: " + message + b"\n", err)


class BadInput(unittest.TestCase):
    def test_never_crashes(self):
        generator = random.Random(1992)
        inputs = [("random bytes %d" % size, bytes(generator.randrange(256) for _ in range(size)))
                  for size in (1, 7, 100, 5000, 100000)]
        inputs += [
            ("a lone lead byte", b"\x81"),
            ("a lone lead byte at the end", b"abc\r\n\x9f"),
            ("a lead byte before the line end", b"ab\x88\r\ncd"),
            ("lead bytes only", b"\xe0" * 1001),
            ("a NUL", b"a\x00b"),
            ("a DOS end-of-file mark", b"abc\r\n\x1a"),
        ]
        for name, stream in inputs:
            with self.subTest(name):
                status, out, err = run_filter(stream)
                self.assertGreaterEqual(status, 0, "ended by a signal")
                if status == 0:
                    self.assertTrue(out.startswith(b"%PDF-"))
                    page_count(out)
                else:
                    refusal(self, status, out, err, 1)
                    self.assertEqual(1, err.count(b"\n"), err)

    def test_refusals_say_where(self):
        rows = [
            (b"abc\r\n\x81", b"lead byte 81 at line 2 of the stream (byte 5) ends the stream "
                             b"without its trail byte; no PDF was written"),
            (b"a\x88\r\n", b"lead byte 88 at line 1 of the stream (byte 1) is not followed by "
                           b"a trail byte (0D); no PDF was written"),
            (b"\r\n\x85\x40", b"bytes 85 40 at line 2 of the stream (byte 2) are not a Shift-JIS "
                              b"character; no PDF was written"),
            (b"ab\tc", b"control byte 09 at line 1 of the stream (byte 2) cannot be printed; "
                       b"no PDF was written"),
            (b"", b"the printer stream is empty; no PDF was written"),
            (b"  \r\n\f\r\n", b"the printer stream has nothing to print; no PDF was written"),
        ]
        for stream, message in rows:
            with self.subTest(stream):
                refusal(self, *run_filter(stream), 1, message)

    def test_very_long_records_lose_nothing(self):
        for record in (b"7" * 200000, "鋼ｱ".encode("cp932") * 20000):
            with self.subTest(len(record)):
                pdf = pdf_of(record + b"\r\n")
                text = poppler("pdftotext", pdf)
                self.assertEqual(record.decode("cp932"), re.sub(r"\s", "", text))
                cells_per_page = COLUMNS * LINES
                self.assertGreaterEqual(page_count(pdf), len(record) // cells_per_page)

    def test_standard_output_closed_or_full(self):
        done = subprocess.run(["sh", "-c", 'exec "$0" >&-', FILTER], input=b"abc\r\n",
                              capture_output=True, env=ENVIRONMENT, timeout=60)
        self.assertEqual(b"thermexp-pdf: standard output is closed; no PDF was written\n",
                         done.stderr)
        self.assertEqual(4, done.returncode)
        with open("/dev/full", "wb") as full:
            status, _, err = run_filter(b"abc\r\n", stdout=full)
        self.assertEqual(b"thermexp-pdf: cannot write the PDF to standard output: "
                         b"No space left on device\n", err)
        self.assertEqual(4, status)

    def test_a_face_without_a_character_is_refused(self):
        # A face for another language: the message advises a Japanese one.
        face = subprocess.run(["fc-match", "-f", "%{family}\n%{file}", "DejaVu Sans Mono"],
                              capture_output=True, timeout=60).stdout.split(b"\n")
        if not face[0].startswith(b"DejaVu Sans Mono"):
            self.skipTest("DejaVu Sans Mono is not installed")
        status, out, err = run_filter(" ab\r\n材".encode("cp932"), "--font", "DejaVu Sans Mono")
        refusal(self, status, out, err, 3,
                b"the face DejaVu Sans Mono (" + face[1] + b") has no glyph for U+6750 ("
                + "材".encode() + b") at line 2 of the stream; choose a Japanese face (install "
                b"fonts-ipafont-gothic or fonts-noto-cjk); no PDF was written")

    def test_a_japanese_face_without_a_character_names_it(self):
        # The Japanese face in use lacks a user-defined character (F040, U+E000) and a
        # symbol of the NEC rows (8794, U+2211): no advice to install what is installed.
        face = subprocess.run(["fc-match", "-f", "%{family[0]}\n%{file}", "monospace:lang=ja"],
                              capture_output=True, timeout=60).stdout.split(b"\n")
        for stream, character, line in ((b"ab\r\n\r\n\xf0\x40", "\ue000", 3),
                                        (b"\x87\x94", "\u2211", 1)):
            with self.subTest(character):
                status, out, err = run_filter(stream)
                if status == 0:
                    self.skipTest("%s has a glyph for U+%04X" % (face[0], ord(character)))
                refusal(self, status, out, err, 3,
                        b"the face " + face[0] + b" (" + face[1] + b") has no glyph for U+%04X ("
                        % ord(character) + character.encode() + b") at line %d of the stream; "
                        b"no PDF was written" % line)

    def test_the_command_line_says_that_no_pdf_was_written(self):
        # -f pdf with a material named by a character that the face lacks: the
        # filter's line, then the calculator's, and nothing on standard output.
        face = subprocess.run(["fc-match", "-f", "%{family[0]}\n%{file}", "monospace:lang=ja"],
                              capture_output=True, timeout=60).stdout.split(b"\n")
        done = subprocess.run([CALCULATOR, "-a", "1e-5", "--name", "\u2211", "-b", "20", "-l",
                               "1000", "-t", "30", "-f", "pdf"], capture_output=True,
                              env=ENVIRONMENT, timeout=60)
        if done.returncode == 0:
            self.skipTest("%s has a glyph for U+2211" % face[0])
        self.assertEqual((1, b""), (done.returncode, done.stdout))
        self.assertEqual(b"thermexp-pdf: the face " + face[0] + b" (" + face[1] + b") has no "
                         b"glyph for U+2211 (" + "\u2211".encode() + b") at line 6 of the stream; "
                         b"no PDF was written\n"
                         b"thermexp: thermexp-pdf ended with status 3; no PDF was written\n",
                         done.stderr)

    def test_overprinting_is_kept_once_and_within_a_cell(self):
        # The same character printed again where it stands is drawn once; eight
        # different ones stand over one another in a cell, a ninth is refused.
        pdf = pdf_of(b"A\r" * 100000 + b"A")
        self.assertEqual("A", re.sub(r"\s", "", poppler("pdftotext", pdf)))
        eight = b"\r".join(bytes([c]) for c in b"ABCDEFGH")
        self.assertEqual(sorted("ABCDEFGH"),
                         sorted(re.sub(r"\s", "", poppler("pdftotext", pdf_of(eight)))))
        refusal(self, *run_filter(b"\r\n" + eight + b"\rA\rI"), 1,
                b"line 2 of the stream (byte 20) prints U+0049 (I) over a cell that has 8 "
                b"different characters already, the most one cell takes; no PDF was written")


class CommandLine(unittest.TestCase):
    def test_help_version_and_refusals(self):
        status, out, err = run_filter(b"", "--help")
        self.assertEqual((0, b""), (status, err))
        self.assertTrue(out.startswith(b"usage: thermexp-pdf "), out)
        status, out, err = run_filter(b"", "--version")
        self.assertEqual((0, b""), (status, err))
        self.assertRegex(out, rb"^thermexp-pdf \d+\.\d+\nLicense: MIT\n$")
        rows = [
            (["--bogus"], b"thermexp-pdf: unknown option '--bogus'\n"),
            (["report.prn"], b"thermexp-pdf: unexpected argument 'report.prn': the stream is "
                             b"read from standard input\n"),
            (["--paper"], b"thermexp-pdf: option '--paper' needs a value\n"),
            (["-p", "b6"], b"thermexp-pdf: unknown paper 'b6' (choose a3, a4, a5, b4, b5, "
                           b"letter, legal)\n"),
        ]
        for arguments, first_line in rows:
            with self.subTest(arguments):
                status, out, err = run_filter(b"abc", *arguments)
                self.assertEqual((2, b""), (status, out))
                self.assertEqual(first_line, err[:len(first_line)])

    def test_a_terminal_gets_no_pdf(self):
        controller, terminal = pty.openpty()
        try:
            status, _, err = run_filter(b"abc\r\n", stdout=terminal)
        finally:
            os.close(terminal)
            os.close(controller)
        self.assertEqual(2, status)
        self.assertEqual(b"thermexp-pdf: standard output is a terminal; send the PDF to a file "
                         b"or a pipe\n", err)


class ManualPages(unittest.TestCase):
    def test_render_without_warnings_and_name_every_option(self):
        if shutil.which("groff") is None:
            self.skipTest("groff is missing")
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "man")
        _, usage, _ = run_filter(b"", "--help")
        options = set(re.findall(rb"--[a-z]+", usage))
        for page, groff_options in (("thermexp-pdf.1", []),
                                    ("ja/man1/thermexp-pdf.1", ["-K", "utf8"])):
            with self.subTest(page):
                path = os.path.join(source, page)
                done = subprocess.run(["groff", *groff_options, "-man", "-ww", "-z", "-Tutf8", path],
                                      capture_output=True, timeout=60)
                self.assertEqual((0, b""), (done.returncode, done.stderr))
                with open(path, "rb") as file:
                    text = file.read().replace(b"\\-", b"-")
                for option in options:
                    self.assertIn(option, text)
                statuses = re.findall(rb"^\.TP\n\.B (\d)$", text, re.M)
                self.assertEqual([b"0", b"1", b"2", b"3", b"4", b"5"], statuses)


def run_within(kib, stream, temporary=None):
    """The filter's status, output and messages in at most kib KiB of address space
    (ulimit -v), its PDF held in the folder temporary (a folder that does not exist
    holds it in memory)."""
    environment = dict(ENVIRONMENT)
    if temporary:
        environment["TMPDIR"] = temporary
    done = subprocess.run(
        [FILTER], input=stream, capture_output=True, env=environment, timeout=120,
        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (kib * 1024, kib * 1024)))
    return done.returncode, done.stdout, done.stderr


OUT_OF_MEMORY = (b"thermexp-pdf: out of memory; no PDF was written\n",)
# Where the process cannot even be loaded, the dynamic loader says so, not the filter.
NOT_LOADED = b"error while loading shared libraries"


class OutOfMemory(unittest.TestCase):
    """Under a limit of the address space, a run gives a whole PDF or the filter's one
    line on out of memory with status 5: never an abort, a crash, or a PDF that cairo
    left without its fonts."""

    @classmethod
    def setUpClass(cls):
        cls.tiny = b"abc\r\n"
        # The least address space in which the filter lays out a line, in KiB.
        low, high = 1024, 512 * 1024
        if run_within(high, cls.tiny)[0] != 0:
            raise unittest.SkipTest("the filter does not run within 512 MiB of address space "
                                    "(a build with the address sanitizer)")
        while high - low > 64:
            middle = (low + high) // 2
            if run_within(middle, cls.tiny)[0] == 0:
                high = middle
            else:
                low = middle
        cls.least = high

    def assert_out_of_memory(self, status, out, err):
        self.assertEqual((5, b""), (status, out), err)
        self.assertEqual(1, err.count(b"\n"), err)
        self.assertTrue(err.startswith(b"thermexp-pdf: out of memory")
                        and err.endswith(b"; no PDF was written\n"), err)

    def test_below_the_least_the_face_or_the_document_runs_out(self):
        told = 0
        for kib in range(self.least - 64, self.least - 16 * 1024, -256):
            status, out, err = run_within(kib, self.tiny)
            if status == 127 and NOT_LOADED in err:
                break
            with self.subTest(kib=kib):
                self.assert_out_of_memory(status, out, err)
                told += 1
        self.assertGreater(told, 0)

    def test_each_limit_gives_the_whole_pdf_or_the_message(self):
        stream = printed_reports(TWO_REPORTS_ANSWERS) * 60
        expected = poppler("pdftotext", pdf_of(stream), "-layout")
        outcomes = set()
        for temporary in (None, "/nonexistent/thermexp-pdf"):
            for kib in range(self.least - 512, self.least + 8 * 1024, 256):
                with self.subTest(kib=kib, temporary=temporary):
                    status, out, err = run_within(kib, stream, temporary)
                    outcomes.add(status)
                    if status == 0:
                        self.assertEqual(b"", err)
                        self.assertEqual(expected, poppler("pdftotext", out, "-layout"))
                        self.assertEqual(2, len(poppler("pdffonts", out).splitlines()[2:]))
                    else:
                        self.assert_out_of_memory(status, out, err)
        self.assertEqual({0, 5}, outcomes)


def missing_prerequisite():
    for tool in ("pdftotext", "pdffonts", "pdfinfo", "fc-list", "fc-match"):
        if shutil.which(tool) is None:
            return tool + " is missing (apt-get install poppler-utils fontconfig)"
    languages = subprocess.run(["fc-match", "-f", "%{lang}", "monospace:lang=ja"],
                               capture_output=True, timeout=60).stdout
    if b"ja" not in languages.split(b"|"):
        return "no Japanese monospaced face (apt-get install fonts-ipafont-gothic)"
    return None


if __name__ == "__main__":
    FILTER = sys.argv.pop(1)
    CALCULATOR = sys.argv.pop(1)
    reason = missing_prerequisite()
    if reason:
        print("SKIPPED: " + reason)
        sys.exit(77)
    result = unittest.main(verbosity=1, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A case that could not run here (under the address sanitizer, whose shadow memory
    # no limit of the address space admits) makes the run show as skipped (status 77,
    # ctest's SKIP_RETURN_CODE) with its reason; the others have still passed.
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    sys.exit(77 if result.skipped else 0)

"""The command line's formats as a program that reads them sees them: the csv
through Python's csv reader, the json through its json parser, and the refused
command lines with their two lines, status 2 and nothing on standard output.

Usage: python3 formats_test.py PROGRAM
"""
import csv
import io
import json
import subprocess
import sys
import unittest

PROGRAM = None
HEADER = ["material", "name", "coefficient", "base_temperature_c", "base_length_mm",
          "max_temperature_c", "length_mm", "elongation_mm"]


def run(*arguments):
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, timeout=60,
                          env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    return done.returncode, done.stdout, done.stderr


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
        ]
        for arguments, message in table:
            with self.subTest(arguments=arguments):
                status, out, err = run(*arguments)
                self.assertEqual(status, 2)
                self.assertEqual(out, b"")
                self.assertEqual(err.decode("utf-8"), "thermexp: " + message + "\n" + tail)

    def test_help_and_version(self):
        status, out, _ = run("--version")
        self.assertEqual((status, out), (0, b"thermexp 4.13\nLicense: MIT\n"))
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        for option in ("--material", "--base-temperature", "--base-length", "--max-temperature",
                       "--format", "--materials", "--help", "--version", "svg"):
            self.assertIn(option, out.decode("ascii"))

    def test_failed_writes(self):
        with open("/dev/full", "wb") as full:
            done = subprocess.run([PROGRAM, "--materials", "-f", "csv"], stdout=full,
                                  stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(done.returncode, 1)
        self.assertEqual(done.stderr, b"thermexp: write error: No space left on device\n")


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=1)

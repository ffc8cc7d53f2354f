"""thermexp joint as a script sees it: every figure of random requests against its
formula in exact fractions over the calculator's own elongations (each from the
calculator's csv for the same temperatures) and the inputs, rounded once to single
precision; the json and the chart against the csv; -f pdf read back by pdftotext (where
poppler-utils is installed), a page a material; the worked example's figures; the
refusals, each with its two lines, status 2 and nothing on standard output.

Usage: python3 joint_test.py PROGRAM [CLASS.CASE ...]
       python3 joint_test.py --list   (the cases, CLASS.CASE a line)
"""
import csv
import io
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
from fractions import Fraction

PROGRAM = None
ENVIRONMENT = {"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"}
HEADER = ["material", "name", "coefficient", "base_length_mm", "low_temperature_c",
          "high_temperature_c", "extension_capability_percent",
          "compression_capability_percent", "tolerance_mm", "movement_mm", "width_mm",
          "install_temperature_c", "opening_mm", "closing_mm", "install_width_mm"]
WIDTH_HEADER = ["base_temperature_c", "joint_width_mm", "set_gap_mm", "strain_percent",
                "state"]


def run(*arguments):
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, timeout=60,
                          env=ENVIRONMENT)
    return done.returncode, done.stdout, done.stderr


def rows_of(*arguments):
    status, out, err = run(*arguments)
    if status != 0:
        raise AssertionError(f"{arguments}: status {status}: {err!r}")
    return list(csv.DictReader(io.StringIO(out.decode())))


def single(text):
    """The single that a shortest text reads back as, exactly."""
    return Fraction(struct.unpack("f", struct.pack("f", float(text)))[0])


def round_to_single(value):
    """value rounded to the nearest single, ties to even; +0 for zero."""
    if value == 0:
        return Fraction(0)
    sign = -1 if value < 0 else 1
    magnitude = abs(value)
    exponent = magnitude.numerator.bit_length() - magnitude.denominator.bit_length()
    while Fraction(2) ** exponent > magnitude:
        exponent -= 1
    while Fraction(2) ** (exponent + 1) <= magnitude:
        exponent += 1
    quantum = Fraction(2) ** (max(exponent, -126) - 23)
    units = magnitude / quantum
    whole = units.numerator // units.denominator
    rest = units - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    result = whole * quantum
    assert result < Fraction(2) ** 128, "beyond single precision"
    return sign * result


def elongations(material, base, length, targets):
    """The calculator's elongation_mm of length from base to each target, exactly."""
    rows = rows_of(*material, "-b", base, "-l", length, "-t", ",".join(targets), "-f", "csv")
    return [single(row["elongation_mm"]) for row in rows]


def text_of(value):
    return repr(float(value))


class ExactFigures(unittest.TestCase):
    def random_request(self, chance):
        low = chance.choice(["-20", "-10.5", "0", "-35", "5"])
        high = chance.choice(["60", "80", "42.7", "100"])
        extension = chance.choice(["25", "12.5", "20", "100", "7.3"])
        capability = extension if chance.random() < 0.5 else \
            extension + "/" + chance.choice(["25", "50", "12.5", "3.3"])
        install = sorted({chance.choice([low, high, "20", "21.3", "33", "-1", "59.9"])
                          for _ in range(4)}, key=float)
        install = [t for t in install if float(low) <= float(t) <= float(high)] or [low]
        arguments = ["-l", chance.choice(["3600", "1234.5", "10000", "777.7"]),
                     "-r", f"{low}:{high}", "-x", capability,
                     "-e", chance.choice(["0", "1", "2.5", "0.3"]), "-i", ",".join(install)]
        if chance.random() < 0.6:
            arguments += ["-w", chance.choice(["10", "15.5", "20", "6", "3"])]
            arguments += ["-b", chance.choice(install)]
        material = chance.choice([["-m", str(chance.randint(1, 11))],
                                  ["-a", chance.choice(["23.1e-6", "1e-5", "0.0000123"])]])
        return material, arguments

    def test_every_figure_is_its_exact_value_rounded_once(self):
        chance = random.Random(1472)
        for _ in range(25):
            material, arguments = self.random_request(chance)
            request = dict(zip(arguments[::2], arguments[1::2]))
            rows = rows_of("joint", *material, *arguments, "-f", "csv")
            with_width = "-w" in request
            self.assertEqual(list(rows[0].keys()),
                             HEADER + (WIDTH_HEADER if with_width else []))
            low, high = request["-r"].split(":")
            length = request["-l"]
            x = single(rows[0]["extension_capability_percent"])
            y = single(rows[0]["compression_capability_percent"])
            e = single(request["-e"])
            (movement,) = elongations(material, low, length, [high])
            where = f"{material} {arguments}"
            for row in rows:
                self.assertEqual(single(row["movement_mm"]), movement, where)
                self.assertEqual(single(row["width_mm"]),
                                 round_to_single(movement * 100 / min(x, y) + e), where)
                t = row["install_temperature_c"]
                shortening, closing = elongations(material, t, length, [low, high])
                opening = -shortening
                self.assertEqual(single(row["opening_mm"]), opening, where)
                self.assertEqual(single(row["closing_mm"]), closing, where)
                self.assertEqual(single(row["install_width_mm"]),
                                 round_to_single(max(opening * 100 / x, closing * 100 / y) + e),
                                 where)
                if not with_width:
                    continue
                (moved,) = elongations(material, request["-b"], length, [t])
                gap = single(request["-w"]) - moved
                self.assertEqual(single(row["set_gap_mm"]), round_to_single(gap), where)
                narrowest = gap - e
                if narrowest <= 0:
                    self.assertEqual((row["strain_percent"], row["state"]), ("", "closed"), where)
                    continue
                self.assertEqual(single(row["strain_percent"]),
                                 round_to_single(max(opening, closing) * 100 / narrowest), where)
                over = opening * 100 > x * narrowest or closing * 100 > y * narrowest
                self.assertEqual(row["state"], "over" if over else "ok", where)

    def test_json_has_the_csv_values_and_names_in_order(self):
        arguments = ["joint", "-m", "1,11", "-a", "2.31e-5", "--name", "alu", "-l", "3600",
                     "-r", "-20:80", "-x", "25/50", "-e", "2", "-w", "4", "-b", "10"]
        rows = rows_of(*arguments, "-f", "csv")
        status, out, _ = run(*arguments, "-f", "json")
        self.assertEqual(status, 0)
        objects = json.loads(out)
        self.assertEqual(len(objects), len(rows))
        self.assertIn("closed", {row["state"] for row in rows})
        for row, item in zip(rows, objects):
            self.assertEqual(list(item.keys()), HEADER + WIDTH_HEADER)
            for key, value in item.items():
                if value is None:
                    self.assertEqual(row[key], "")
                elif isinstance(value, str):
                    self.assertEqual(row[key], value)
                else:
                    self.assertEqual(single(row[key]), single(repr(value)), key)
        self.assertIsNone(objects[-1]["material"])

    def test_the_default_installation_temperatures(self):
        for design, expected in [("-20:80", [str(t) for t in range(-20, 81, 5)]),
                                 ("-12.5:3", ["-12.5", "-7.5", "-2.5", "2.5", "3"]),
                                 ("0:4", ["0", "4"])]:
            rows = rows_of("joint", "-m", "1", "-l", "1000", "-r", design, "-x", "25",
                           "-f", "csv")
            self.assertEqual([row["install_temperature_c"] for row in rows], expected, design)


class WorkedExample(unittest.TestCase):
    def test_the_figures_of_the_manual(self):
        rows = rows_of("joint", "-m", "11", "-l", "3600", "-r", "-20:80", "-x", "20",
                       "-f", "csv")
        by_temperature = {row["install_temperature_c"]: row for row in rows}
        self.assertEqual((rows[0]["coefficient"], rows[0]["movement_mm"], rows[0]["width_mm"]),
                         ("1.8e-05", "6.48", "32.4"))
        self.assertEqual(by_temperature["20"]["install_width_mm"], "19.44")
        self.assertEqual(by_temperature["0"]["install_width_mm"], "25.92")
        self.assertEqual(by_temperature["30"]["install_width_mm"], "16.2")
        self.assertEqual(min(rows, key=lambda row: float(row["install_width_mm"]))
                         ["install_temperature_c"], "30")


SVG = "{http://www.w3.org/2000/svg}"


class Chart(unittest.TestCase):
    """-f svg against the csv of the same request: a W(Ti) line per material, a G(Ti)
    line with -w, W as a level line, each point where the plot area's mapping puts the
    csv's value, and axes that hold every value."""
    REQUESTS = [
        ["-m", "11", "-l", "3600", "-r", "-20:80", "-x", "20"],
        ["-m", "1,11", "-a", "2.31e-5", "--name", "alu", "-l", "3600", "-r", "-20:80",
         "-x", "25/50", "-e", "2", "-w", "4", "-b", "10"],
        # Out of order, one temperature, the gaps below zero (closed).
        ["-m", "7", "-l", "10000", "-r", "-10:60", "-x", "12.5", "-i", "40,-10,60,0",
         "-w", "1"],
        ["-m", "2", "-l", "500", "-r", "0:40", "-x", "25", "-i", "25", "-w", "3"],
        # Every line on the others: no length, so every width is the tolerance.
        ["-m", "1,6", "-l", "0", "-r", "-5:5", "-x", "25", "-e", "3"],
        # More than 50 points: markers at the lines' ends only.
        ["-m", "3,4", "-l", "2000", "-r", "-20:80", "-x", "25", "-i", "-20:80:1"],
    ]

    @staticmethod
    def points(element):
        return [tuple(map(float, pair.split(","))) for pair in element.get("points").split()]

    def test_lines_levels_and_axes_hold_the_csvs_values(self):
        for request in self.REQUESTS:
            with self.subTest(request):
                rows = rows_of("joint", *request, "-f", "csv")
                status, out, err = run("joint", *request, "-f", "svg")
                self.assertEqual((status, err), (0, b""))
                root = ElementTree.fromstring(out)
                self.assertEqual(root.find(SVG + "title").text, "thermexp joint")
                area = next(rect for rect in root.iter(SVG + "rect")
                            if rect.get("class") == "plot-area")
                left, top = float(area.get("x")), float(area.get("y"))
                width, height = float(area.get("width")), float(area.get("height"))
                x_min, x_max = float(area.get("data-x-min")), float(area.get("data-x-max"))
                y_min, y_max = float(area.get("data-y-min")), float(area.get("data-y-max"))

                def place(temperature, value):
                    return (left + (float(temperature) - x_min) / (x_max - x_min) * width,
                            top + height - (float(value) - y_min) / (y_max - y_min) * height)

                materials = list(dict.fromkeys(
                    (row["material"] or "a") + row["name"] for row in rows))
                by_material = [[row for row in rows if (row["material"] or "a") + row["name"]
                                == material] for material in materials]
                with_width = "-w" in request
                lines = {kind: [line for line in root.iter(SVG + "polyline")
                                if line.get("class") == kind]
                         for kind in ("install-width", "set-gap")}
                self.assertEqual(len(lines["install-width"]), len(materials))
                self.assertEqual(len(lines["set-gap"]), len(materials) if with_width else 0)
                levels = [line for line in root.iter(SVG + "line") if line.get("class") == "width"]
                self.assertEqual(len(levels), len(materials))
                values = []
                for index, material_rows in enumerate(by_material):
                    kinds = [("install-width", "install_width_mm")]
                    if with_width:
                        kinds.append(("set-gap", "set_gap_mm"))
                    for kind, column in kinds:
                        drawn = self.points(lines[kind][index])
                        self.assertEqual(len(drawn), len(material_rows), kind)
                        for (x, y), row in zip(drawn, material_rows):
                            expected = place(row["install_temperature_c"], row[column])
                            self.assertAlmostEqual(x, expected[0], delta=0.006)
                            self.assertAlmostEqual(y, expected[1], delta=0.006)
                            values.append(float(row[column]))
                    level = levels[index]
                    self.assertEqual(level.get("data-value"), material_rows[0]["width_mm"])
                    self.assertAlmostEqual(float(level.get("y1")),
                                           place(x_min, material_rows[0]["width_mm"])[1],
                                           delta=0.006)
                    self.assertEqual((float(level.get("x1")), float(level.get("x2"))),
                                     (left, left + width))
                    values.append(float(material_rows[0]["width_mm"]))
                # The levels' labels: each its W, none touching another.
                labels = [text for text in root.iter(SVG + "text")
                          if text.get("class") == "width-label"]
                self.assertLessEqual(len(labels), len(levels))
                self.assertTrue(labels)
                widths = {"W = " + material_rows[0]["width_mm"] for material_rows in by_material}
                self.assertLessEqual({label.text for label in labels}, widths)
                heights = sorted(float(label.get("y")) for label in labels)
                for above, below in zip(heights, heights[1:]):
                    self.assertGreaterEqual(below - above, 13)
                temperatures = [float(row["install_temperature_c"]) for row in rows]
                self.assertLessEqual(x_min, min(temperatures))
                self.assertGreaterEqual(x_max, max(temperatures))
                self.assertLessEqual(y_min, min(values))
                self.assertGreaterEqual(y_max, max(values))
                # Each material's legend entry with its W, then the kinds of line.
                entries = [g for g in root.iter(SVG + "g") if g.get("class") == "legend"]
                self.assertEqual(len(entries), len(materials))
                for entry, material_rows in zip(entries, by_material):
                    level_text = "".join(span.text for span in entry.iter(SVG + "tspan")
                                         if span.get("class") == "level")
                    self.assertEqual(level_text, "W = " + material_rows[0]["width_mm"])
                kinds = [g.get("data-kind") for g in root.iter(SVG + "g")
                         if g.get("class") == "legend-kind"]
                self.assertEqual(kinds, ["install-width"] + (["set-gap"] if with_width else [])
                                 + ["width"])
                # Every line marks its ends; at each point where it has 50 or fewer.
                for line in lines["install-width"] + lines["set-gap"]:
                    self.assertTrue(line.get("marker-start") and line.get("marker-end"))
                    self.assertEqual(line.get("marker-mid") is not None,
                                     len(by_material[0]) <= 50)

    def test_the_point_limit(self):
        base = ["joint", "-m", "1", "-l", "1000", "-r", "0:10", "-x", "25", "-f", "svg"]
        status, out, err = run(*base, "-i", "0.001:10:0.001")
        self.assertEqual((status, err), (0, b""))
        (line,) = [line for line in ElementTree.fromstring(out).iter(SVG + "polyline")]
        self.assertEqual(len(self.points(line)), 10000)
        status, out, err = run(*base, "-i", "0:10:0.001")
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err.decode().splitlines()[0],
                         "thermexp: the chart would have more than 10000 points per material")


class Pdf(unittest.TestCase):
    def test_a_page_a_material_reading_as_its_report(self):
        if not os.access(os.path.join(os.path.dirname(PROGRAM), "thermexp-pdf"), os.X_OK):
            self.skipTest("thermexp-pdf is not built beside the program (cairo or fontconfig "
                          "missing)")
        for tool in ("pdftotext", "pdfinfo"):
            if not shutil.which(tool):
                self.skipTest(tool + " is not installed (apt-get install poppler-utils)")
        request = ["joint", "-m", "1,11", "-a", "2.31e-5", "--name", "アルミ押出形材",
                   "-l", "3600", "-r", "-20:80", "-x", "25/50", "-e", "2", "-i", "0,20,80",
                   "-w", "4"]
        with tempfile.TemporaryDirectory() as scratch:
            pdf = os.path.join(scratch, "joint.pdf")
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
            self.assertIn("Pages:           3", info)
            text = subprocess.run(["pdftotext", "-layout", "-enc", "UTF-8", pdf, "-"],
                                  capture_output=True, check=True,
                                  timeout=60).stdout.decode("utf-8")
        pages = text.split("\f")[:-1]
        self.assertEqual(len(pages), 3)
        # Each page reads as its material's report, record for record (pdftotext drops
        # blanks, so runs of them count as one), the empty record between two left out.
        status, report, _ = run(*request)
        self.assertEqual(status, 0)
        title = "***** 目地幅の計算 *****"
        reports = [title + part for part in report.decode("cp932").split(title)[1:]]
        self.assertEqual(len(reports), 3)

        def words(page):
            return [" ".join(line.split()) for line in page.splitlines() if line.strip()]
        for page, expected in zip(pages, reports):
            self.assertEqual(words(page), words(expected))
        self.assertIn("アルミ押出形材", pages[2])
        self.assertIn("閉塞", pages[1])


class Refusals(unittest.TestCase):
    BASE = ["-m", "11", "-l", "3600", "-r", "-20:80", "-x", "20"]
    CASES = [
        (["-x", "0"], "invalid movement capability '0' (X or X/Y, percent above 0, Y at most 100)"),
        (["-x", "25/101"],
         "invalid movement capability '25/101' (X or X/Y, percent above 0, Y at most 100)"),
        (["-x", "150"],
         "invalid movement capability '150' (X or X/Y, percent above 0, Y at most 100)"),
        (["-x", "-5/20"],
         "invalid movement capability '-5/20' (X or X/Y, percent above 0, Y at most 100)"),
        (["-r", "80:-20"], "invalid design range '80:-20' (TLOW:THIGH with TLOW below THIGH)"),
        (["-r", "20:20"], "invalid design range '20:20' (TLOW:THIGH with TLOW below THIGH)"),
        (["-r", "20"], "invalid design range '20' (TLOW:THIGH with TLOW below THIGH)"),
        (["-e", "-0.5"], "invalid value for --tolerance: '-0.5' (a tolerance below 0)"),
        (["-w", "-1"], "invalid value for --joint-width: '-1' (a width below 0)"),
        (["-l", "-3600"], "invalid value for --base-length: '-3600' (a length below 0)"),
        (["-i", "0,90"],
         "invalid value for --install-temperature: '90' (outside the design range -20:80)"),
        (["-i", "-30:0:10"], "invalid range '-30:0:10' (outside the design range -20:80)"),
        (["-w", "20", "-b", "85"],
         "invalid value for --base-temperature: '85' (outside the design range -20:80)"),
        (["-w", "20", "-r", "25:80"],
         "invalid value for --base-temperature: '20' (outside the design range 25:80)"),
        (["-b", "10"], "--base-temperature (-b) needs --joint-width (-w)"),
        (["-t", "80"], "invalid option -- 't'"),
        (["-f", "text"], "invalid format 'text' (choose report, csv, json, svg or pdf)"),
        # The chart's point limit, as the calculator's: 10001 installation temperatures.
        (["-i", "-20:80:0.01", "-f", "svg"],
         "the chart would have more than 10000 points per material"),
    ]

    def test_each_refusal_has_its_message_and_status_2(self):
        for extra, message in self.CASES:
            status, out, err = run("joint", *self.BASE, *extra)
            self.assertEqual((status, out), (2, b""), extra)
            self.assertEqual(err.decode(), f"thermexp: {message}\n"
                             "Try 'thermexp joint --help' for more information.\n", extra)

    def test_options_left_out_in_order(self):
        for left_out, message in [("-m", "missing option --material (-m) or --coefficient (-a)"),
                                  ("-l", "missing option --base-length (-l)"),
                                  ("-r", "missing option --design-range (-r)"),
                                  ("-x", "missing option --movement-capability (-x)")]:
            at = self.BASE.index(left_out)
            status, _, err = run("joint", *self.BASE[:at], *self.BASE[at + 2:])
            self.assertEqual(status, 2, left_out)
            self.assertEqual(err.decode().splitlines()[0], "thermexp: " + message)


if __name__ == "__main__":
    if sys.argv[1:] == ["--list"]:
        for case in unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__]):
            for test in case:
                print(test.id().removeprefix(__name__ + "."))
        sys.exit(0)
    PROGRAM = sys.argv.pop(1)
    result = unittest.main(verbosity=1, exit=False).result
    if not result.wasSuccessful():
        sys.exit(1)
    # A case that could not run here (the pdf without its tools) shows as skipped,
    # status 77 (ctest's SKIP_RETURN_CODE), with its reason.
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    sys.exit(77 if result.skipped else 0)

"""The chart format as an SVG reader and a renderer see it: the document parses as
XML in the SVG namespace, has one line per material with one point per row at the
place the plot area's mapping gives the row's values, a legend with the materials'
names; edge requests draw without NaN, infinities or negative sizes and without
labels on top of each other; rendered by rsvg-convert (where it is installed), the
plot area is not blank and every material's colour is in the picture.

Usage: python3 chart_test.py PROGRAM
"""
import csv
import io
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

PROGRAM = None
SVG = "{http://www.w3.org/2000/svg}"


def run(*arguments):
    done = subprocess.run([PROGRAM, *arguments], capture_output=True, timeout=60,
                          env={"LC_ALL": "C.UTF-8", "PATH": "/usr/bin:/bin"})
    return done.returncode, done.stdout, done.stderr


def chart(*arguments):
    status, out, err = run(*arguments, "-f", "svg")
    assert status == 0 and err == b"", (status, err)
    return out


def rows(*arguments):
    status, out, _ = run(*arguments, "-f", "csv")
    assert status == 0
    return list(csv.DictReader(io.StringIO(out.decode("utf-8"), newline="")))


def plot_area(root):
    for rect in root.iter(SVG + "rect"):
        if rect.get("class") == "plot-area":
            return rect
    raise AssertionError("no plot area")


def read_png(path):
    """(width, height, rows of (r, g, b, a) tuples) of an 8-bit RGBA or RGB PNG."""
    with open(path, "rb") as file:
        data = file.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    position, idat = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
        elif kind == b"IDAT":
            idat += body
        position += 12 + length
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    pixels = []
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                guess = left + up - corner
                pa, pb, pc = abs(guess - left), abs(guess - up), abs(guess - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc
                                      else corner)) & 0xFF
        pixels.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, pixels


def text_width(text, size):
    return sum(0.6 if ord(c) < 128 else 1.0 for c in text) * size


class Chart(unittest.TestCase):
    REQUEST = ("-m", "1,7,10", "-b", "20", "-l", "10000", "-t", "0:100:10")

    def test_points_are_the_rows_under_the_axis_mapping(self):
        root = ElementTree.fromstring(chart(*self.REQUEST))
        self.assertEqual(root.tag, SVG + "svg")
        self.assertEqual(root.get("version"), "1.1")
        self.assertFalse(list(root.iter(SVG + "script")))
        area = plot_area(root)
        left, top = float(area.get("x")), float(area.get("y"))
        width, height = float(area.get("width")), float(area.get("height"))
        x_min, x_max = float(area.get("data-x-min")), float(area.get("data-x-max"))
        y_min, y_max = float(area.get("data-y-min")), float(area.get("data-y-max"))
        lines = list(root.iter(SVG + "polyline"))
        self.assertEqual([line.get("data-material") for line in lines], ["1", "7", "10"])
        table = rows(*self.REQUEST)
        for line in lines:
            mine = [row for row in table if row["material"] == line.get("data-material")]
            points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
            self.assertEqual(len(points), len(mine))
            for (x, y), row in zip(points, mine):
                t, e = float(row["max_temperature_c"]), float(row["elongation_mm"])
                self.assertAlmostEqual(x, left + (t - x_min) / (x_max - x_min) * width, delta=0.01)
                self.assertAlmostEqual(y, top + height - (e - y_min) / (y_max - y_min) * height,
                                       delta=0.01)
        names = {g.get("data-material"): g.find(f"{SVG}text/{SVG}tspan").text
                 for g in root.iter(SVG + "g") if g.get("class") == "legend"}
        self.assertEqual(names, {row["material"]: row["name"] for row in table})
        texts = "".join(root.itertext())
        for title in ("伸び量 elongation (mm)", "最高温度 max. temperature (℃)", "12.2E-06",
                      "22to24E-06"):
            self.assertIn(title, texts)
        self.assertTrue(root.get("font-family").endswith("sans-serif"))

    def test_edge_requests_draw_sensibly(self):
        edges = [
            ("-m", "1", "-b", "20", "-l", "10000", "-t", "80"),            # one temperature
            ("-m", "3", "-b", "20", "-l", "10000", "-t", "20"),            # zero everywhere
            ("-m", "2", "-b", "20", "-l", "0", "-t", "0:90:30"),           # zero length
            ("-m", "1,11", "-b", "-40", "-l", "-2500", "-t", "-60:-10:5"),  # negatives
            ("-m", "all", "-b", "0", "-l", "1", "-t", "150:200:0.5"),       # not from zero
            ("-m", "4", "-b", "1e-3", "-l", "1e-20", "-t", "0.001:0.002:0.0001"),
            ("-m", "9", "-b", "20", "-l", "1e30", "-t", "-1e6:1e6:1e5"),
        ]
        for request in edges:
            with self.subTest(request=request):
                text = chart(*request).decode("utf-8")
                self.assertIsNone(re.search(r"nan|inf", text, re.IGNORECASE))
                self.assertIsNone(re.search(r'(width|height)="-', text))
                root = ElementTree.fromstring(text)
                labels = [(float(t.get("x")), t.text) for t in root.iter(SVG + "text")
                          if t.get("text-anchor") == "middle" and t.get("y") == "482.00"]
                self.assertGreaterEqual(len(labels), 2)
                for (x1, a), (x2, b) in zip(labels, labels[1:]):
                    self.assertLess(x1 + text_width(a, 13) / 2, x2 - text_width(b, 13) / 2)
                area = plot_area(root)
                self.assertLess(float(area.get("data-x-min")), float(area.get("data-x-max")))
                self.assertLess(float(area.get("data-y-min")), float(area.get("data-y-max")))

    def test_rendered_picture(self):
        if not shutil.which("rsvg-convert"):
            self.skipTest("rsvg-convert is not installed (apt-get install librsvg2-bin)")
        with tempfile.TemporaryDirectory() as scratch:
            svg, png = scratch + "/chart.svg", scratch + "/chart.png"
            request = ("-m", "1,2,3,4,5,6,7,8,9", "-b", "20", "-l", "10000", "-t", "0:100:20")
            with open(svg, "wb") as file:
                file.write(chart(*request))
            subprocess.run(["rsvg-convert", "-o", png, svg], check=True, timeout=60)
            width, height, pixels = read_png(png)
            area = plot_area(ElementTree.parse(svg).getroot())
            left, top = int(float(area.get("x"))) + 2, int(float(area.get("y"))) + 2
            right = left + int(float(area.get("width"))) - 4
            bottom = top + int(float(area.get("height"))) - 4
            inside = sum(1 for y in range(top, bottom) for x in range(left, right)
                         if pixels[y][x] != (255, 255, 255))
            self.assertGreater(inside, 2000)
            seen = {pixel for line in pixels for pixel in line}
            colours = {"#000000", "#E69F00", "#56B4E9", "#009E73", "#F0E442", "#0072B2",
                       "#D55E00", "#CC79A7"}
            for colour in colours:
                rgb = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
                self.assertIn(rgb, seen, colour)

    def test_too_many_points_are_refused(self):
        status, out, err = run("-m", "1", "-b", "0", "-l", "1", "-t", "0:10000:1", "-f", "svg")
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, b"thermexp: the chart would have more than 10000 points per "
                              b"material\nTry 'thermexp --help' for more information.\n")
        status, out, _ = run("-m", "1", "-b", "0", "-l", "1", "-t", "1:10000:1", "-f", "svg")
        self.assertEqual(status, 0)
        self.assertNotIn(b"marker-mid", out)


if __name__ == "__main__":
    PROGRAM = sys.argv.pop(1)
    unittest.main(verbosity=1)

"""The chart format as an SVG reader and a renderer see it: the document parses as
XML in the SVG namespace, has one line per material with one point per row at the
place the plot area's mapping gives the row's values, a legend with the materials'
names; edge requests draw without NaN, infinities or negative sizes, without
labels on top of each other and with every text inside the drawing; ticks are
exact round decimals from the request's own ends at any magnitude; every line has a
style of its own and lines that lie on each other say so; rendered by rsvg-convert
(where it is installed), the plot area is not blank and every line's colour is in
the picture.

Usage: python3 chart_test.py PROGRAM [CLASS.CASE ...]
       python3 chart_test.py --list   (the cases, CLASS.CASE a line)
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
    return sum(0.6 if ord(c) < 128 or 0xFF61 <= ord(c) <= 0xFF9F else 1.0 for c in text) * size


# The line colours: those of the Okabe-Ito palette that reach 3:1 against white.
LINE_COLOURS = {"#000000", "#0072B2", "#D55E00", "#009E73", "#CC79A7"}
FAINT_COLOURS = {"#E69F00", "#56B4E9", "#F0E442"}
# Every material three times.
THIRTY_THREE = ",".join(str(1 + i % 11) for i in range(33))


def text_boxes(root):
    """(left, top, right, bottom, text) of every text, estimated as the program
    estimates widths, from its position, anchor and any translate and rotate."""
    boxes = []
    for element in root.iter(SVG + "text"):
        content = "".join(element.itertext())
        width = text_width(content, 13)
        anchor = element.get("text-anchor", "start")
        start = {"start": 0, "middle": -width / 2, "end": -width}[anchor]
        transform = element.get("transform")
        if transform:
            match = re.fullmatch(r"translate\(([-\d.]+) ([-\d.]+)\) rotate\(-90\)", transform)
            assert match, transform
            x, y = float(match.group(1)), float(match.group(2))
            boxes.append((x - 13, y - start - width, x + 4, y - start, content))
        else:
            x, y = float(element.get("x")), float(element.get("y"))
            boxes.append((x + start, y - 13, x + start + width, y + 4, content))
    return boxes


def axis_labels(root):
    """The x labels and the y labels, as written, left to right and bottom up."""
    area = plot_area(root)
    left = float(area.get("x"))
    below = float(area.get("y")) + float(area.get("height"))
    xs = [t.text for t in root.iter(SVG + "text")
          if t.get("text-anchor") == "middle" and float(t.get("y", "nan")) == below + 22]
    ys = [t.text for t in root.iter(SVG + "text")
          if t.get("text-anchor") == "end" and float(t.get("x", "nan")) == left - 10]
    return xs, ys


def legend(root):
    """[(entry text, coincidence text or None)] in line order. The coincidence is the
    last part of the entry's one text, an em after the rest."""
    entries = []
    for group in root.iter(SVG + "g"):
        if group.get("class") == "legend":
            [text] = group.findall(SVG + "text")
            parts, same = [text.text or ""], None
            for child in text:
                if child.get("class") == "coincides":
                    assert child is text[-1] and not child.tail, "not at the entry's end"
                    assert child.get("dx") == "13.00", child.get("dx")
                    same = child.text
                else:
                    parts += ["".join(child.itertext()), child.tail or ""]
            entries.append(("".join(parts), same))
    return entries


def f32(text):
    """The single-precision value of a number as the table writes it."""
    return struct.unpack("f", struct.pack("f", float(text)))[0]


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
            ("-m", "1", "-b", "0", "-l", "1", "-t", "-1e-38:1e-38:1e-39"),  # tiny span
            ("-m", "1,7", "-b", "20", "-l", "1e30", "-t", "0:100:10"),      # huge lengths
            ("-m", "2", "-b", "0", "-l", "1", "-t", "-3.4e38,3.4e38"),      # float's ends
            ("-m", "1", "-b", "-1e-30", "-l", "1e-30", "-t", "-1.2345678e-7,1e-6"),
            ("-m", THIRTY_THREE, "-b", "20", "-l", "10000", "-t", "0:100:10"),  # long legend
            ("-m", THIRTY_THREE, "-b", "20", "-l", "0", "-t", "30"),        # all on one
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
                # Every text, the legend's too, inside the drawing.
                width, height = float(root.get("width")), float(root.get("height"))
                for left, top, right, bottom, content in text_boxes(root):
                    self.assertTrue(0 <= left and right <= width and 0 <= top
                                    and bottom <= height,
                                    (content, left, top, right, bottom, width, height))
                # Every label of at most ten characters and every tick on a grid line.
                xs, ys = axis_labels(root)
                self.assertTrue(all(len(label) <= 10 for label in xs + ys), xs + ys)
                grid = [line for line in root.iter(SVG + "line") if line.get("class") == "grid"]
                ticks = [line for line in root.iter(SVG + "line")
                         if line.get("class") is None and line.get("stroke") == "#666666"]
                for along, across in (("x1", "x2"), ("y1", "y2")):
                    self.assertEqual(
                        sorted(g.get(along) for g in grid if g.get(along) == g.get(across)),
                        sorted(t.get(along) for t in ticks if t.get(along) == t.get(across)))
                self.assertEqual(len(grid), len(ticks))

    def test_every_point_inside_the_plot_area(self):
        # Ends whose floats, the values drawn, lie beyond their texts: of the range's
        # last value, of a list's, of the elongations only.
        cases = [
            ("-m", "1", "-b", "20", "-l", "10000", "-t", "20:20.000001:0.0000001"),
            ("-m", "1,6", "-b", "20", "-l", "10000", "-t", "-40,-39.9999952"),
            ("-m", "2,11", "-b", "0", "-l", "10000", "-t", "1000000.1,1000000,1000000.03"),
            ("-m", "1", "-b", "0", "-l", "1e30", "-t", "30000000:30000008.8:8.8"),
            ("-m", "1", "-b", "20", "-l", "5000", "-t", "1000,1000.0078125"),
            ("-m", "1", "-b", "20", "-l", "5000", "-t", "1000:1000.001953125:0.0009765625"),
            ("-m", "1", "-b", "-1e-3", "-l", "1", "-t", "123.456,123.45601"),
        ]
        for request in cases:
            with self.subTest(request=request):
                root = ElementTree.fromstring(chart(*request))
                area = plot_area(root)
                left, top = float(area.get("x")), float(area.get("y"))
                width, height = float(area.get("width")), float(area.get("height"))
                x_min, x_max = float(area.get("data-x-min")), float(area.get("data-x-max"))
                y_min, y_max = float(area.get("data-y-min")), float(area.get("data-y-max"))
                table = rows(*request)
                for line in root.iter(SVG + "polyline"):
                    mine = [row for row in table if row["material"] == line.get("data-material")]
                    points = [tuple(map(float, p.split(","))) for p in line.get("points").split()]
                    self.assertEqual(len(points), len(mine))
                    for (x, y), row in zip(points, mine):
                        t, e = f32(row["max_temperature_c"]), f32(row["elongation_mm"])
                        self.assertTrue(x_min <= t <= x_max and y_min <= e <= y_max,
                                        (t, e, area.attrib))
                        self.assertTrue(left <= x <= left + width and top <= y <= top + height,
                                        (x, y, row))
                        self.assertAlmostEqual(
                            x, left + (t - x_min) / (x_max - x_min) * width, delta=0.01)
                        self.assertAlmostEqual(
                            y, top + height - (e - y_min) / (y_max - y_min) * height, delta=0.01)

    def test_ticks_are_the_exact_decimals_of_the_request(self):
        base = ("-b", "20", "-l", "10000")
        cases = [
            # Float noise in the ends must not widen the axis.
            (("-m", "1", *base, "-t", "20:20.6:0.1"),
             "20.0 20.1 20.2 20.3 20.4 20.5 20.6", None),
            (("-m", "1", *base, "-t", "0:0.3:0.1"), "0.00 0.05 0.10 0.15 0.20 0.25 0.30", None),
            (("-m", "1", *base, "-t", "0,0.3"), "0.00 0.05 0.10 0.15 0.20 0.25 0.30", None),
            # Huge and tiny values are labelled exactly, with a power of ten.
            (("-m", "1,7", "-b", "20", "-l", "1e30", "-t", "0:100:10"), "0 20 40 60 80 100",
             "-5E+26 0 5E+26 1E+27 1.5E+27 2E+27"),
            (("-m", "1", "-b", "0", "-l", "1", "-t", "1e23:1e24:1e23"),
             "1E+23 2E+23 3E+23 4E+23 5E+23 6E+23 7E+23 8E+23 9E+23 1E+24", None),
            (("-m", "1", "-b", "0", "-l", "1", "-t", "-1e-38:1e-38:1e-39"),
             "-1E-38 -5E-39 0 5E-39 1E-38", None),
            (("-m", "2", "-b", "0", "-l", "1", "-t", "0,3e38"),
             "0 5E+37 1E+38 1.5E+38 2E+38 2.5E+38 3E+38", None),
        ]
        for request, xs, ys in cases:
            with self.subTest(request=request):
                root = ElementTree.fromstring(chart(*request))
                area = plot_area(root)
                shown_xs, shown_ys = axis_labels(root)
                every_x = xs.split()
                self.assertEqual((area.get("data-x-min"), area.get("data-x-max")),
                                 (every_x[0], every_x[-1]))
                self.assertTrue(set(shown_xs) <= set(every_x), shown_xs)
                self.assertEqual(shown_xs[0], every_x[0])
                if ys is not None:
                    self.assertEqual(" ".join(shown_ys), ys)

    def test_lines_told_apart(self):
        base = ("-b", "20", "-l", "10000")
        # Materials 1 and 6 share a coefficient: one line on the other, and said so.
        root = ElementTree.fromstring(chart("-m", "1,6,7,10", *base, "-t", "0:100:10"))
        self.assertEqual(legend(root), [("1 鋼  板(SPCC) 12.2E-06", "= 6"),
                                        ("6 コルベクス 12.2E-06", "= 1"),
                                        ("7 ｱﾙﾐﾆｳﾑ(A5052P) 23.8E-06", None),
                                        ("10 ベルターム・コートパネル(BT-Q) 22to24E-06", None)])
        for group in root.iter(SVG + "g"):
            if group.get("class") == "legend":
                self.assertEqual(group.find(SVG + "text").get(
                    "{http://www.w3.org/XML/1998/namespace}space"), "preserve")
        # Each "= n" stands an em after its own entry's text, not in a column of its own.
        same = [t for t in root.iter(SVG + "tspan") if t.get("class") == "coincides"]
        self.assertEqual([t.text for t in same], ["= 6", "= 1"])
        texts = "".join(root.itertext())
        self.assertEqual(texts.count("/℃"), 1)
        heading = [t for t in root.iter(SVG + "text") if t.get("class") == "legend-heading"]
        self.assertEqual(len(heading), 1)
        self.assertIn("/℃", heading[0].text)
        self.assertTrue(FAINT_COLOURS.isdisjoint(re.findall(r"#[0-9A-F]{6}", chart(
            "-m", THIRTY_THREE, *base, "-t", "0:100:10").decode("ascii", "replace"))))
        # 25 lines: each its own colour and dash; with one temperature, each its own
        # colour and marker shape, the polyline's own markers.
        request = ("-m", ",".join(str(1 + i % 11) for i in range(25)), "-b", "20")
        root = ElementTree.fromstring(chart(*request, "-l", "10000", "-t", "0:100:10"))
        styles = [(line.get("stroke"), line.get("stroke-dasharray"))
                  for line in root.iter(SVG + "polyline")]
        self.assertEqual(len(set(styles)), 25)
        self.assertTrue({colour for colour, _ in styles} <= LINE_COLOURS)
        root = ElementTree.fromstring(chart(*request, "-l", "10000", "-t", "80"))
        markers = {}
        for marker in root.iter(SVG + "marker"):
            shape = marker[0]
            markers["url(#" + marker.get("id") + ")"] = (
                shape.tag, tuple(sorted(shape.attrib.items())))
        shapes = []
        for line in root.iter(SVG + "polyline"):
            self.assertEqual(len(line.get("points").split()), 1)
            self.assertEqual(line.get("marker-start"), line.get("marker-end"))
            self.assertEqual(line.get("marker-start"), line.get("marker-mid"))
            shapes.append(markers[line.get("marker-start")])
        self.assertEqual(len(set(shapes)), 25)
        self.assertTrue({dict(attributes)["fill"] for _, attributes in shapes} <= LINE_COLOURS)
        # With every line at zero, each entry names all the others' materials.
        root = ElementTree.fromstring(chart("-m", "2,3,2", "-b", "20", "-l", "0", "-t", "30"))
        self.assertEqual([same for _, same in legend(root)], ["= 2, 3", "= 2", "= 2, 3"])

    def test_materials_of_ones_own_in_the_legend(self):
        request = ("-m", "1", "-a", "12.2e-6", "--name", "鋼板 <steel> & \"co\"", "-b", "20",
                   "-l", "10000", "-t", "0:100:10", "-a", "2.31e-5")
        root = ElementTree.fromstring(chart(*request))
        # Named a1, a2 in the order of their -a; the one with material 1's coefficient
        # lies on its line and says so.
        self.assertEqual(legend(root), [("1 鋼  板(SPCC) 12.2E-06", "= a1"),
                                        ('a1 鋼板 <steel> & "co" 12.2E-06', "= 1"),
                                        ("a2 coefficient 2.31e-5 23.1E-06", None)])
        lines = list(root.iter(SVG + "polyline"))
        self.assertEqual([line.get("data-material") for line in lines], ["1", "a1", "a2"])
        self.assertEqual(lines[0].get("points"), lines[1].get("points"))
        table = rows(*request)
        points = [tuple(map(float, p.split(","))) for p in lines[2].get("points").split()]
        area = plot_area(root)
        y_min, y_max = float(area.get("data-y-min")), float(area.get("data-y-max"))
        top, height = float(area.get("y")), float(area.get("height"))
        own = [row for row in table if row["name"] == "coefficient 2.31e-5"]
        self.assertEqual(len(own), len(points))
        for (_, y), row in zip(points, own):
            e = float(row["elongation_mm"])
            self.assertAlmostEqual(y, top + height - (e - y_min) / (y_max - y_min) * height,
                                   delta=0.01)

    def test_rendered_picture(self):
        if not shutil.which("rsvg-convert"):
            self.skipTest("rsvg-convert is not installed (apt-get install librsvg2-bin)")
        with tempfile.TemporaryDirectory() as scratch:
            svg, png = scratch + "/chart.svg", scratch + "/chart.png"
            request = ("-m", THIRTY_THREE, "-b", "20", "-l", "10000", "-t", "0:100:20")
            with open(svg, "wb") as file:
                file.write(chart(*request))
            subprocess.run(["rsvg-convert", "-o", png, svg], check=True, timeout=60)
            width, height, pixels = read_png(png)
            root = ElementTree.parse(svg).getroot()
            self.assertEqual((width, height), (round(float(root.get("width"))),
                                               round(float(root.get("height")))))
            area = plot_area(root)
            left, top = int(float(area.get("x"))) + 2, int(float(area.get("y"))) + 2
            right = left + int(float(area.get("width"))) - 4
            bottom = top + int(float(area.get("height"))) - 4
            inside = sum(1 for y in range(top, bottom) for x in range(left, right)
                         if pixels[y][x] != (255, 255, 255))
            self.assertGreater(inside, 2000)
            seen = {pixel for line in pixels for pixel in line}
            for colour in LINE_COLOURS:
                rgb = tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))
                self.assertIn(rgb, seen, colour)
            # Every legend entry's sample is in the picture, in its line's colour.
            for group in root.iter(SVG + "g"):
                if group.get("class") != "legend":
                    continue
                stroke = [child.get("stroke") for child in group if child.get("stroke")][0]
                rgb = tuple(int(stroke[i:i + 2], 16) for i in (1, 3, 5))
                text = group.find(SVG + "text")
                x, y = float(text.get("x")), float(text.get("y")) - 13 / 3
                self.assertLess(y, height, group.get("data-material"))
                self.assertIn(rgb, pixels[int(y)][int(x) - 60:int(x)], (x, y))

    def test_too_many_points_are_refused(self):
        status, out, err = run("-m", "1", "-b", "0", "-l", "1", "-t", "0:10000:1", "-f", "svg")
        self.assertEqual((status, out), (2, b""))
        self.assertEqual(err, b"thermexp: the chart would have more than 10000 points per "
                              b"material\nTry 'thermexp --help' for more information.\n")
        status, out, _ = run("-m", "1", "-b", "0", "-l", "1", "-t", "1:10000:1", "-f", "svg")
        self.assertEqual(status, 0)
        self.assertNotIn(b"marker-mid", out)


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
    # ctest's SKIP_RETURN_CODE), with its reason. ctest runs each case on its own
    # (CLASS.CASE after PROGRAM).
    for case, reason in result.skipped:
        print(f"SKIPPED: {case.id()}: {reason}")
    sys.exit(77 if result.skipped else 0)

// The chart format: the table drawn as one self-contained SVG 1.1 document, the
// elongation against the maximum temperature, one line for each material. Its
// scales are fixed before the first point, so that the points stream row by row.
// The joint's chart is drawn by the same writer, with its own titles and lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/table_writers.h"

namespace cli {

// An axis of round ticks: tick k stands at k * mantissa * 10^exponent, for k from
// first to last, where mantissa is 1, 2 or 5. The ticks are exact decimals; only
// their positions are ever rounded.
struct Axis {
  int mantissa = 1;
  int exponent = 0;
  std::int64_t first = 0, last = 0;
  int ticks() const { return static_cast<int>(last - first + 1); }
  // The nearest double to tick i, for 0 <= i < ticks().
  double tick(int i) const;
};

// The axis that covers the exact decimal values from lowest to highest (texts in
// the command line's value syntax, such as "20.6" or "1e+30") with between 4 and 10
// ticks. Values that agree to one part in 10^9 count as one value, and an axis of
// one value is widened on each side by the power of ten at or below its magnitude
// (1 for zero).
Axis chooseAxis(std::string_view lowest, std::string_view highest);

// The axis of the values drawn between two ends given as texts: the chart draws the
// floats that the texts convert to (as the field conversion converts them, and the
// rows' values with them), and such a float may lie beyond its text (20.000001 is
// 20.0000019073...). chooseAxis of the texts where it holds both floats, or misses
// them by less than the drawing shows; else the axis that covers the texts and the
// floats' exact values.
Axis chooseDrawnAxis(std::string_view lowest, std::string_view highest);

// The exact labels of the axis's ticks, in one form for the whole axis: plain
// decimals with the step's decimals ("0.5", "1.0", "20000000"), or, where a plain
// label would need more than 10 characters, digits and a power of ten ("1.5E+27",
// "-5E-39"), with "0" for zero. Never "-0".
std::vector<std::string> tickLabels(const Axis& axis);

// The estimated width of a text in em: 0.6 for an ASCII character or a half-width
// katakana, 1 for any other.
double textWidthInEm(const std::string& utf8);

// Which of the labels, centred at the positions given (in pixels, increasing), can
// be shown without touching their neighbours: the first always, then each that
// keeps a gap from the last shown one.
std::vector<bool> labelsThatFit(const std::vector<double>& centres,
                                const std::vector<std::string>& labels, double fontSize);

// How line i is drawn: a colour that stands out 3:1 or more against the white
// background, a dash pattern ("" for solid) and a marker shape. Lines below 25 differ
// from each other both in colour or dash and in colour or marker shape.
struct LineStyle {
  std::string_view colour;
  std::string_view dash;
  int marker = 0;  // 0 .. markerShapes - 1
};
inline constexpr int markerShapes = 5;
LineStyle lineStyle(std::size_t line);

// A line of the chart: its material (Material::key) and its elongations at the
// lowest and at the highest temperature. Lines whose ends agree lie on each other.
struct ChartLine {
  std::int32_t material = 0;
  float lowestEnd = 0, highestEnd = 0;
};

// For each line, the materials of the other lines that lie on it, each once, in
// order of their keys (its own material too, where it is drawn twice).
std::vector<std::vector<std::int32_t>> coincidingLines(const std::vector<ChartLine>& lines);

// How the chart names a material by its key: its number, or a1, a2 ... for the
// first, second ... of one's own.
std::string keyLabel(std::int32_t key);

// A kind of line in a chart of more than one line a material (the joint's): its
// class in the document, its dash, and its text in the legend.
struct ChartLineKind {
  std::string_view name;
  std::string_view dash;
  std::string text;
};

// A level line across the plot area at value, in the colour of line's material, of
// the kind given; its label stands at its right end, where it keeps clear of the
// labels before it, and in the material's legend entry.
struct ChartLevel {
  std::size_t line = 0;
  std::size_t kind = 0;
  float value = 0;
  std::string label;
};

// What the chart needs to know before its first point.
struct ChartFrame {
  float baseTemperature = 0;
  float baseLength = 0;
  // The ends of the two axes' values as exact decimal texts.
  std::string lowestTemperature, highestTemperature;
  std::string lowestElongation, highestElongation;
  std::uint64_t pointsPerLine = 0;
  std::vector<ChartLine> lines;  // in order
  std::vector<Material> materials;  // of each line
  // The joint's chart sets these; left empty, the calculator's own: its title, its
  // caption of the reference temperature and length, its axes' titles.
  std::string title, caption, xTitle, yTitle;
  // With kinds, each material's lines are drawn in its colour and marker, their dashes
  // telling the kinds apart (listed in the legend after the materials), and each
  // line shows its marker at its ends however many points it has.
  std::vector<ChartLineKind> kinds;
  std::vector<ChartLevel> levels;  // at most one for each line
};

class SvgWriter final : public TableWriter {
 public:
  // Writes the document's head: axes, grid, ticks, titles, caption, legend.
  SvgWriter(RawOutput& out, const ChartFrame& frame);
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;

  // The lines of a chart with kinds, written by its caller through output(): the
  // start of the polyline of a kind for line (the frame's index), and a point at a
  // temperature and a value (first: the line's first).
  std::string polylineStart(std::size_t line, std::size_t kind) const;
  std::string pointText(double temperature, double value, bool first) const;
  RawOutput& output() { return out_; }

 private:
  // Where a temperature and an elongation stand in the drawing, in pixels.
  double xOf(double temperature) const;
  double yOf(double elongation) const;
  // Whether the lines are short enough to show a marker at each point.
  bool markers() const;
  // Whether the document needs its markers: at each point, or at the ends of the
  // lines of a chart with kinds.
  bool anyMarkers() const;
  // The start of a polyline up to its points, in line's colour and marker, for the
  // material of key, of the class given (none where empty) and the dash given.
  std::string polylineHead(std::string_view className, std::size_t line, std::int32_t key,
                           std::string_view dash) const;
  // The level lines and their labels.
  void appendLevels(std::string& body) const;
  // The grid, the plot area, the ticks and their labels, and the axes' titles.
  void appendAxes(std::string& body, const std::vector<std::string>& xLabels,
                  const std::vector<std::string>& yLabels) const;
  // The legend at legendLeft; gives the right end of its widest text.
  double appendLegend(std::string& body, double legendLeft) const;
  // The document's start, its background and the markers, for a drawing of this size.
  std::string documentHead(double width, double height) const;

  RawOutput& out_;
  ChartFrame frame_;
  Axis xAxis_, yAxis_;
  double xLow_ = 0, xHigh_ = 0, yLow_ = 0, yHigh_ = 0;  // the axes' ends
  double plotLeft_ = 0, plotWidth_ = 0;                 // in pixels
  std::size_t line_ = 0;                                // the line being drawn
  std::uint64_t pointsInLine_ = 0;
};

}  // namespace cli

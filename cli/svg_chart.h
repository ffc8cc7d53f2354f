// The chart format: the table drawn as one self-contained SVG 1.1 document, the
// elongation against the maximum temperature, one line for each material. Its
// scales are fixed before the first point, so that the points stream row by row.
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
};

class SvgWriter final : public TableWriter {
 public:
  // Writes the document's head: axes, grid, ticks, titles, caption, legend.
  SvgWriter(RawOutput& out, const ChartFrame& frame);
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;

 private:
  // Where a temperature and an elongation stand in the drawing, in pixels.
  double xOf(double temperature) const;
  double yOf(double elongation) const;
  // Whether the lines are short enough to show a marker at each point.
  bool markers() const;
  // The grid, the plot area, the ticks and their labels, and the axes' titles.
  void appendAxes(std::string& body, const std::vector<std::string>& xLabels,
                  const std::vector<std::string>& yLabels) const;
  // The legend at legendLeft; gives the right end of its widest text.
  double appendLegend(std::string& body, double legendLeft) const;
  // The document's start, its background and the markers, for a drawing of this size.
  std::string documentHead(double width, double height) const;
  void point(double x, double y);

  RawOutput& out_;
  ChartFrame frame_;
  Axis xAxis_, yAxis_;
  double xLow_ = 0, xHigh_ = 0, yLow_ = 0, yHigh_ = 0;  // the axes' ends
  double plotLeft_ = 0, plotWidth_ = 0;                 // in pixels
  std::size_t line_ = 0;                                // the line being drawn
  std::uint64_t pointsInLine_ = 0;
};

}  // namespace cli

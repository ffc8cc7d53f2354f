// The chart format: the table drawn as one self-contained SVG 1.1 document, the
// elongation against the maximum temperature, one line for each material. Its
// scales are fixed before the first point, so that the points stream row by row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/options.h"
#include "cli/table_writers.h"

namespace cli {

// An axis of round ticks: 1, 2 or 5 times a power of ten, from low to high.
struct Axis {
  double low = 0;   // the first tick
  double high = 0;  // the last tick
  double step = 0;
  int decimals = 0;  // of the tick labels
  int ticks() const;
  double tick(int i) const { return low + i * step; }
};

// The axis that covers the values from lowest to highest with between 4 and 10
// ticks, widened by one round step on each side when lowest equals highest.
Axis chooseAxis(double lowest, double highest);

// The plain decimal text of a tick value with the axis's decimals ("-0" never).
std::string tickLabel(const Axis& axis, double value);

// The estimated width of a text in em: 0.6 for an ASCII character, 1 for any other.
double textWidthInEm(const std::string& utf8);

// Which of the labels, centred at the positions given (in pixels, increasing), can
// be shown without touching their neighbours: the first always, then each that
// keeps a gap from the last shown one.
std::vector<bool> labelsThatFit(const std::vector<double>& centres,
                                const std::vector<std::string>& labels, double fontSize);

// What the chart needs to know before its first point.
struct ChartFrame {
  float baseTemperature = 0;
  float baseLength = 0;
  float lowestTemperature = 0, highestTemperature = 0;
  float lowestElongation = 0, highestElongation = 0;
  std::uint64_t pointsPerLine = 0;
  std::vector<std::int32_t> materials;  // one line each, in order
};

class SvgWriter final : public TableWriter {
 public:
  // Writes the document's head: axes, ticks, titles, caption, legend.
  SvgWriter(RawOutput& out, const ChartFrame& frame);
  void row(const calc::MaterialEntry& entry, const calc::CalcState& state) override;
  void finish() override;

 private:
  void point(double x, double y);

  RawOutput& out_;
  ChartFrame frame_;
  Axis xAxis_, yAxis_;
  double plotLeft_ = 0, plotWidth_ = 0;  // in pixels
  std::size_t line_ = 0;          // the line being drawn
  std::uint64_t pointsInLine_ = 0;
};

}  // namespace cli

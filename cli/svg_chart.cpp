#include "cli/svg_chart.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "calc/catalogue.h"

namespace cli {

namespace {

// The drawing, in pixels: the plot area, with the legend on its right.
constexpr double width = 1060, height = 560;
// The plot area's left edge moves right when the y labels need more room than 90
// pixels less the axis title's; its right edge stays.
constexpr double plotTop = 60, plotHeight = 400, plotRight = 650;
constexpr double plotBottom = plotTop + plotHeight;
constexpr double yTitleRoom = 40, yLabelGap = 10;
constexpr double fontSize = 13;
constexpr double legendLeft = plotRight + 30, legendTop = plotTop + 8, legendStep = 20;

// A palette that stays apart for readers with a colour-vision deficiency (the
// Okabe-Ito colours), crossed with dash patterns: lines i and j differ in colour
// or in dash for every i != j below 24.
constexpr std::string_view colours[] = {"#000000", "#E69F00", "#56B4E9", "#009E73",
                                        "#F0E442", "#0072B2", "#D55E00", "#CC79A7"};
constexpr std::string_view dashes[] = {"", "9 4", "2 3"};

constexpr std::string_view fontFamilies =
    "'IPAexGothic', 'IPAGothic', 'Noto Sans CJK JP', 'Source Han Sans JP', 'VL Gothic', "
    "'Takao Gothic', sans-serif";

std::string_view colourOf(std::size_t line) { return colours[line % std::size(colours)]; }
std::string_view dashOf(std::size_t line) {
  return dashes[(line / std::size(colours)) % std::size(dashes)];
}

std::string pixels(double value) {
  char text[32];
  (void)std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

std::string fromUtf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

std::string escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

double roundStep(double magnitude) {
  return magnitude > 0 ? std::pow(10.0, std::floor(std::log10(magnitude))) : 1.0;
}

}  // namespace

int Axis::ticks() const { return static_cast<int>(std::lround((high - low) / step)) + 1; }

Axis chooseAxis(double lowest, double highest) {
  if (!(highest > lowest)) {
    const double step = roundStep(std::fabs(lowest));
    lowest -= step;
    highest += step;
  }
  const double span = highest - lowest;
  // Two ticks at the ends, should no round step fit (it always does).
  Axis chosen{lowest, highest, span, 0};
  // From a step that gives too many ticks upward, the first that gives at most ten.
  for (double power = roundStep(span) / 100;; power *= 10) {  // NOLINT(cert-flp30-c): ends on a return
    for (double factor : {1.0, 2.0, 5.0}) {
      Axis axis;
      axis.step = factor * power;
      axis.low = std::floor(lowest / axis.step) * axis.step;
      axis.high = std::ceil(highest / axis.step) * axis.step;
      if (axis.ticks() >= 4 && axis.ticks() <= 10) {
        const double exponent = std::floor(std::log10(axis.step) + 1e-9);
        axis.decimals = exponent < 0 ? static_cast<int>(-exponent) : 0;
        return axis;
      }
    }
    if (power > span * 100) return chosen;  // not reached for finite spans
  }
}

std::string tickLabel(const Axis& axis, double value) {
  if (std::fabs(value) < axis.step / 2) value = 0;
  char text[64];
  (void)std::snprintf(text, sizeof text, "%.*f", axis.decimals, value);
  return text;
}

double textWidthInEm(const std::string& utf8) {
  double em = 0;
  for (unsigned char byte : utf8) {
    if (byte < 0x80) em += 0.6;
    else if (byte >= 0xC0) em += 1.0;  // the first byte of a character
  }
  return em;
}

std::vector<bool> labelsThatFit(const std::vector<double>& centres,
                                const std::vector<std::string>& labels, double size) {
  std::vector<bool> shown(labels.size(), false);
  double lastRight = -1e300;
  const double gap = 0.5 * size;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const double half = textWidthInEm(labels[i]) * size / 2;
    if (centres[i] - half >= lastRight + gap) {
      shown[i] = true;
      lastRight = centres[i] + half;
    }
  }
  return shown;
}

SvgWriter::SvgWriter(RawOutput& out, const ChartFrame& frame)
    : out_(out),
      frame_(frame),
      xAxis_(chooseAxis(frame.lowestTemperature, frame.highestTemperature)),
      yAxis_(chooseAxis(frame.lowestElongation, frame.highestElongation)) {
  double widestLabel = 0;
  for (int i = 0; i < yAxis_.ticks(); ++i)
    widestLabel = std::max(widestLabel, textWidthInEm(tickLabel(yAxis_, yAxis_.tick(i))) * fontSize);
  plotLeft_ = std::max(90.0, yTitleRoom + yLabelGap + widestLabel);
  plotWidth_ = plotRight - plotLeft_;
  const double plotLeft = plotLeft_, plotWidth = plotWidth_;
  auto xOf = [&](double t) { return plotLeft + (t - xAxis_.low) / (xAxis_.high - xAxis_.low) * plotWidth; };
  auto yOf = [&](double e) { return plotBottom - (e - yAxis_.low) / (yAxis_.high - yAxis_.low) * plotHeight; };
  std::string head;
  head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  head += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + pixels(width) +
          "\" height=\"" + pixels(height) + "\" viewBox=\"0 0 " + pixels(width) + " " +
          pixels(height) + "\" font-family=\"" + std::string(fontFamilies) + "\" font-size=\"" +
          pixels(fontSize) + "\">\n";
  head += "<title>thermexp</title>\n";
  head += "<rect x=\"0\" y=\"0\" width=\"" + pixels(width) + "\" height=\"" + pixels(height) +
          "\" fill=\"#FFFFFF\"/>\n";
  // Markers, one colour a line, where the lines are short enough to show them.
  const bool markers = frame_.pointsPerLine <= 50;
  if (markers) {
    head += "<defs>\n";
    for (std::size_t line = 0; line < frame_.materials.size(); ++line)
      head += "<marker id=\"point" + std::to_string(line) +
              "\" markerWidth=\"8\" markerHeight=\"8\" refX=\"4\" refY=\"4\" "
              "markerUnits=\"userSpaceOnUse\"><circle cx=\"4\" cy=\"4\" r=\"3\" fill=\"" +
              std::string(colourOf(line)) + "\"/></marker>\n";
    head += "</defs>\n";
  }
  // The caption: the reference temperature and length.
  head += "<text x=\"" + pixels(plotLeft) + "\" y=\"" + pixels(plotTop - 25) + "\">" +
          fromUtf8(u8"基準温度 reference temperature ") +
          numberText(frame_.baseTemperature) + fromUtf8(u8" ℃, 基準長さ reference length ") +
          numberText(frame_.baseLength) + " mm</text>\n";
  // The plot area carries its data ranges and its box, so that the mapping of every
  // point can be checked.
  head += "<rect class=\"plot-area\" x=\"" + pixels(plotLeft) + "\" y=\"" + pixels(plotTop) +
          "\" width=\"" + pixels(plotWidth) + "\" height=\"" + pixels(plotHeight) +
          "\" data-x-min=\"" + tickLabel(xAxis_, xAxis_.low) + "\" data-x-max=\"" +
          tickLabel(xAxis_, xAxis_.high) + "\" data-y-min=\"" + tickLabel(yAxis_, yAxis_.low) +
          "\" data-y-max=\"" + tickLabel(yAxis_, yAxis_.high) +
          "\" fill=\"none\" stroke=\"#666666\"/>\n";
  // Ticks and their labels; a label that would touch its neighbour is left out.
  std::vector<double> centres;
  std::vector<std::string> labels;
  for (int i = 0; i < xAxis_.ticks(); ++i) {
    const double x = xOf(xAxis_.tick(i));
    head += "<line x1=\"" + pixels(x) + "\" y1=\"" + pixels(plotBottom) + "\" x2=\"" +
            pixels(x) + "\" y2=\"" + pixels(plotBottom + 6) + "\" stroke=\"#666666\"/>\n";
    centres.push_back(x);
    labels.push_back(tickLabel(xAxis_, xAxis_.tick(i)));
  }
  std::vector<bool> shown = labelsThatFit(centres, labels, fontSize);
  for (std::size_t i = 0; i < labels.size(); ++i)
    if (shown[i])
      head += "<text x=\"" + pixels(centres[i]) + "\" y=\"" + pixels(plotBottom + 22) +
              "\" text-anchor=\"middle\">" + labels[i] + "</text>\n";
  // The y labels stand one line high: each needs the height of a line of text.
  double lastShownY = 1e300;
  for (int i = 0; i < yAxis_.ticks(); ++i) {
    const double y = yOf(yAxis_.tick(i));
    head += "<line x1=\"" + pixels(plotLeft - 6) + "\" y1=\"" + pixels(y) + "\" x2=\"" +
            pixels(plotLeft) + "\" y2=\"" + pixels(y) + "\" stroke=\"#666666\"/>\n";
    if (lastShownY - y >= 1.5 * fontSize) {
      head += "<text x=\"" + pixels(plotLeft - 10) + "\" y=\"" + pixels(y + fontSize / 3) +
              "\" text-anchor=\"end\">" + tickLabel(yAxis_, yAxis_.tick(i)) + "</text>\n";
      lastShownY = y;
    }
  }
  if (yAxis_.low < 0 && yAxis_.high > 0)
    head += "<line class=\"zero\" x1=\"" + pixels(plotLeft) + "\" y1=\"" + pixels(yOf(0)) +
            "\" x2=\"" + pixels(plotRight) + "\" y2=\"" + pixels(yOf(0)) +
            "\" stroke=\"#999999\"/>\n";
  head += "<text x=\"" + pixels(plotLeft + plotWidth / 2) + "\" y=\"" + pixels(plotBottom + 48) +
          "\" text-anchor=\"middle\">" +
          fromUtf8(u8"最高温度 max. temperature (℃)") + "</text>\n";
  head += "<text transform=\"translate(" + pixels(24) + " " + pixels(plotTop + plotHeight / 2) +
          ") rotate(-90)\" text-anchor=\"middle\">" +
          fromUtf8(u8"伸び量 elongation (mm)") + "</text>\n";
  // The legend: each line's number, name as the report shows it and coefficient as
  // the catalogue shows it.
  for (std::size_t line = 0; line < frame_.materials.size(); ++line) {
    const calc::MaterialEntry& entry = *calc::findMaterial(frame_.materials[line]);
    const double y = legendTop + static_cast<double>(line) * legendStep;
    head += "<g class=\"legend\" data-material=\"" + std::to_string(entry.number) + "\">";
    head += "<line x1=\"" + pixels(legendLeft) + "\" y1=\"" + pixels(y) + "\" x2=\"" +
            pixels(legendLeft + 28) + "\" y2=\"" + pixels(y) + "\" stroke=\"" +
            std::string(colourOf(line)) + "\" stroke-width=\"2\"";
    if (!dashOf(line).empty()) head += " stroke-dasharray=\"" + std::string(dashOf(line)) + "\"";
    head += "/><text x=\"" + pixels(legendLeft + 36) + "\" y=\"" + pixels(y + fontSize / 3) +
            "\">" + std::to_string(entry.number) + " <tspan class=\"name\">" +
            escaped(nameInUtf8(entry)) + "</tspan> " + std::string(calc::coefficientText(entry)) +
            "</text></g>\n";
  }
  out_.append(head);
}

void SvgWriter::point(double x, double y) {
  char text[64];
  int length = std::snprintf(text, sizeof text, pointsInLine_ == 0 ? "%.2f,%.2f" : " %.2f,%.2f", x, y);
  out_.append(std::string_view(text, static_cast<std::size_t>(length)));
}

void SvgWriter::row(const calc::MaterialEntry& entry, const calc::CalcState& state) {
  if (pointsInLine_ == 0) {
    std::string start = "<polyline data-material=\"" + std::to_string(entry.number) +
                        "\" fill=\"none\" stroke=\"" + std::string(colourOf(line_)) +
                        "\" stroke-width=\"2\"";
    if (!dashOf(line_).empty()) start += " stroke-dasharray=\"" + std::string(dashOf(line_)) + "\"";
    if (frame_.pointsPerLine <= 50) {
      const std::string marker = "url(#point" + std::to_string(line_) + ")";
      start += " marker-start=\"" + marker + "\" marker-mid=\"" + marker + "\" marker-end=\"" +
               marker + "\"";
    }
    start += " points=\"";
    out_.append(start);
  }
  const double x =
      plotLeft_ + (state.maxTemperature - xAxis_.low) / (xAxis_.high - xAxis_.low) * plotWidth_;
  const double y = plotBottom - (state.elongation - yAxis_.low) / (yAxis_.high - yAxis_.low) * plotHeight;
  point(x, y);
  if (++pointsInLine_ == frame_.pointsPerLine) {
    out_.append("\"/>\n");
    pointsInLine_ = 0;
    ++line_;
  }
}

void SvgWriter::finish() {
  out_.append("</svg>\n");
  out_.flush();
}

}  // namespace cli

#include "cli/svg_chart.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/catalogue.h"
#include "cli/decimal.h"
#include "records/field_conversion.h"

namespace cli {

namespace {

// The drawing, in pixels: the plot area, with the legend on its right. The drawing
// grows to the right and downward where its texts need more room.
constexpr double leastWidth = 1060, leastHeight = 560, margin = 20;
// The plot area's left edge moves right when the y labels need more room than 90
// pixels less the axis title's; its right edge stays.
constexpr double plotTop = 60, plotHeight = 400, plotRight = 650;
constexpr double plotBottom = plotTop + plotHeight;
constexpr double yTitleRoom = 40, yLabelGap = 10;
constexpr double fontSize = 13;
constexpr double legendTop = plotTop + 8, legendStep = 20;
constexpr double legendSample = 40, legendTextGap = 8;
// Labels of more characters are written with a power of ten.
constexpr std::size_t longestPlainLabel = 10;
// Lines of this many points or fewer show a marker at each point.
constexpr std::uint64_t mostPointsWithMarkers = 50;

// The colours of a palette that stays apart for readers with a colour-vision
// deficiency (the Okabe-Ito colours), only those that reach a contrast of 3:1 against
// white, crossed with as many dash patterns and marker shapes.
constexpr std::string_view colours[] = {"#000000", "#0072B2", "#D55E00", "#009E73", "#CC79A7"};
constexpr std::string_view dashes[] = {"", "10 5", "2 3", "10 3 2 3", "5 3 2 3 2 3"};
// Each in a box of 10 by 10 pixels around its centre (5, 5), filled with the colour.
constexpr std::string_view markerShapeElements[markerShapes] = {
    "<circle cx=\"5\" cy=\"5\" r=\"3.5\"", "<rect x=\"1.5\" y=\"1.5\" width=\"7\" height=\"7\"",
    "<path d=\"M5,0.5 L9.5,8.5 L0.5,8.5 Z\"", "<path d=\"M5,0 L10,5 L5,10 L0,5 Z\"",
    "<path d=\"M0.5,1.5 L9.5,1.5 L5,9.5 Z\""};
constexpr std::size_t styles = std::size(colours) * std::size(dashes);
static_assert(std::size(dashes) == markerShapes);

// The samples of the kinds of line in the legend.
constexpr std::string_view kindColour = "#666666";

constexpr std::string_view fontFamilies =
    "'IPAexGothic', 'IPAGothic', 'Noto Sans CJK JP', 'Source Han Sans JP', 'VL Gothic', "
    "'Takao Gothic', sans-serif";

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

double widthOf(const std::string& text) { return textWidthInEm(text) * fontSize; }

// sign * digits * 10^exponent, the digits without zeros at either end ("" for zero).
struct Exact {
  bool negative = false;
  std::string digits;
  int exponent = 0;
  bool isZero() const { return digits.empty(); }
};

Exact normalised(bool negative, std::string digits, int exponent) {
  const std::size_t lead = digits.find_first_not_of('0');
  if (lead == std::string::npos) return {};
  digits.erase(0, lead);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  return {negative, std::move(digits), exponent};
}

// A text that is not in the value syntax counts as zero.
Exact exactOf(std::string_view text) {
  const std::optional<Decimal> value = parseDecimal(text);
  if (!value) return {};
  return normalised(value->negative, value->magnitude.digits(), value->exponent);
}

Exact negated(Exact value) {
  if (!value.isZero()) value.negative = !value.negative;
  return value;
}

// The exponent of the power of ten at or below a value that is not zero.
int powerOf(const Exact& value) { return static_cast<int>(value.digits.size()) - 1 + value.exponent; }

// Digit strings of the same length.
std::string digitsSum(const std::string& a, const std::string& b) {
  std::string total(a.size(), '0');
  int carry = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    const int digit = (a[i] - '0') + (b[i] - '0') + carry;
    carry = digit / 10;
    total[i] = static_cast<char>('0' + digit % 10);
  }
  return carry != 0 ? "1" + total : total;
}

// Requires a >= b, of the same length.
std::string digitsDifference(const std::string& a, const std::string& b) {
  std::string difference(a.size(), '0');
  int borrow = 0;
  for (std::size_t i = a.size(); i-- > 0;) {
    int digit = (a[i] - '0') - (b[i] - '0') - borrow;
    borrow = digit < 0 ? 1 : 0;
    difference[i] = static_cast<char>('0' + digit + 10 * borrow);
  }
  return difference;
}

Exact sum(const Exact& a, const Exact& b) {
  if (a.isZero()) return b;
  if (b.isZero()) return a;
  const int exponent = std::min(a.exponent, b.exponent);
  std::string x = a.digits + std::string(static_cast<std::size_t>(a.exponent - exponent), '0');
  std::string y = b.digits + std::string(static_cast<std::size_t>(b.exponent - exponent), '0');
  const std::size_t length = std::max(x.size(), y.size());
  x.insert(0, length - x.size(), '0');
  y.insert(0, length - y.size(), '0');
  if (a.negative == b.negative) return normalised(a.negative, digitsSum(x, y), exponent);
  if (x < y) return normalised(b.negative, digitsDifference(y, x), exponent);
  return normalised(a.negative, digitsDifference(x, y), exponent);
}

// Digits times a factor of one digit.
std::string digitsProduct(const std::string& digits, int factor) {
  std::string product(digits.size(), '0');
  int carry = 0;
  for (std::size_t i = digits.size(); i-- > 0;) {
    const int digit = (digits[i] - '0') * factor + carry;
    carry = digit / 10;
    product[i] = static_cast<char>('0' + digit % 10);
  }
  return carry != 0 ? std::to_string(carry) + product : product;
}

// The exact value of a finite float: its significand times a power of two, written
// as digits times 2^n, or times 5^n * 10^-n for a negative power.
Exact exactOfFloat(float value) {
  if (value == 0) return {};
  int binaryExponent = 0;
  const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &binaryExponent);
  // A float has at most 24 significant bits: the fraction times 2^24 is whole.
  const auto significand = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
  const int power = binaryExponent - 24;
  std::string digits = std::to_string(significand);
  const int factor = power < 0 ? 5 : 2;
  for (int i = 0; i < std::abs(power); ++i) digits = digitsProduct(digits, factor);
  return normalised(value < 0, std::move(digits), power < 0 ? power : 0);
}

bool isBelow(const Exact& a, const Exact& b) {
  const Exact difference = sum(a, negated(b));
  return !difference.isZero() && difference.negative;
}

double approximate(const Exact& value) {
  if (value.isZero()) return 0;
  const std::string text =
      (value.negative ? "-" : "") + value.digits + "e" + std::to_string(value.exponent);
  double result = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), result);
  return result;
}

// floor(value / (mantissa * 10^exponent)) for a mantissa of 1, 2 or 5; nothing where
// it would need more than 17 digits.
std::optional<std::int64_t> floorOfQuotient(const Exact& value, int mantissa, int exponent) {
  constexpr std::size_t mostDigits = 17;
  if (value.isZero()) return 0;
  // value / (mantissa * 10^exponent) = value * (10 / mantissa) * 10^-(exponent + 1)
  std::string digits = value.digits;
  if (mantissa == 1) {
    digits += '0';
  } else {
    const int factor = 10 / mantissa;
    int carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
      const int digit = (digits[i] - '0') * factor + carry;
      carry = digit / 10;
      digits[i] = static_cast<char>('0' + digit % 10);
    }
    if (carry != 0) digits.insert(digits.begin(), static_cast<char>('0' + carry));
  }
  const long shift = static_cast<long>(value.exponent) - exponent - 1;
  std::string whole;
  bool fraction = false;
  if (shift >= 0) {
    if (digits.size() + static_cast<std::size_t>(shift) > mostDigits) return std::nullopt;
    whole = digits + std::string(static_cast<std::size_t>(shift), '0');
  } else if (static_cast<std::size_t>(-shift) >= digits.size()) {
    fraction = true;  // the digits are not all zero
  } else {
    const std::size_t cut = digits.size() - static_cast<std::size_t>(-shift);
    whole = digits.substr(0, cut);
    fraction = digits.find_first_not_of('0', cut) != std::string::npos;
  }
  if (whole.size() > mostDigits) return std::nullopt;
  std::int64_t quotient = 0;
  if (!whole.empty()) (void)std::from_chars(whole.data(), whole.data() + whole.size(), quotient);
  if (value.negative) quotient = -quotient - (fraction ? 1 : 0);
  return quotient;
}

std::string plainLabel(std::int64_t units, int exponent) {
  if (units == 0 && exponent >= 0) return "0";
  std::string digits = std::to_string(units < 0 ? -units : units);
  if (exponent >= 0) {
    digits.append(static_cast<std::size_t>(exponent), '0');
  } else {
    const auto decimals = static_cast<std::size_t>(-exponent);
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    digits.insert(digits.size() - decimals, 1, '.');
  }
  return units < 0 ? "-" + digits : digits;
}

std::string scientificLabel(std::int64_t units, int exponent) {
  if (units == 0) return "0";
  std::string digits = std::to_string(units < 0 ? -units : units);
  while (digits.back() == '0') {
    digits.pop_back();
    ++exponent;
  }
  const int power = exponent + static_cast<int>(digits.size()) - 1;
  std::string text = units < 0 ? "-" : "";
  text += digits[0];
  if (digits.size() > 1) text += "." + digits.substr(1);
  const std::string powerDigits = std::to_string(power < 0 ? -power : power);
  text += power < 0 ? "E-" : "E+";
  if (powerDigits.size() < 2) text += '0';
  return text + powerDigits;
}

}  // namespace

double Axis::tick(int i) const {
  const std::string text = std::to_string((first + i) * mantissa) + "e" + std::to_string(exponent);
  double value = 0;
  (void)std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

namespace {

Axis axisOf(Exact low, Exact high) {
  Exact span = sum(high, negated(low));
  if (span.negative) {
    std::swap(low, high);
    span = negated(span);
  }
  const double magnitude = std::max(std::fabs(approximate(low)), std::fabs(approximate(high)));
  if (span.isZero() || approximate(span) <= 1e-9 * magnitude) {
    const Exact widening{false, "1", low.isZero() ? 0 : powerOf(low)};
    high = sum(low, widening);
    low = sum(low, negated(widening));
    span = sum(high, negated(low));
  }
  // From a step that gives too many ticks upward, the first that gives at most ten:
  // one of 1, 2 or 5 times 10^(power - 1) or 10^power always does.
  const int power = powerOf(span);
  for (int exponent = power - 2; exponent <= power + 1; ++exponent) {
    for (int mantissa : {1, 2, 5}) {
      const std::optional<std::int64_t> first = floorOfQuotient(low, mantissa, exponent);
      const std::optional<std::int64_t> negatedLast = floorOfQuotient(negated(high), mantissa, exponent);
      if (!first || !negatedLast) continue;
      const std::int64_t intervals = -*negatedLast - *first;
      if (intervals >= 3 && intervals <= 9) return Axis{mantissa, exponent, *first, -*negatedLast};
    }
  }
  return Axis{1, power + 1, -1, 1};  // not reached
}

// Beyond an axis end by at most this part of the axis's span, a value is drawn where
// the end is, as written: positions have two decimals, on at most 560 pixels. So the
// float of an end such as 20.6 (20.6000003815) does not widen its axis.
constexpr double unseenPartOfSpan = 5e-6;

}  // namespace

Axis chooseAxis(std::string_view lowest, std::string_view highest) {
  return axisOf(exactOf(lowest), exactOf(highest));
}

namespace {

// The floats that a text of the chart's frame may stand for: the field conversion's
// (a range's values are converted so) and the one it reads back as (the shortest text
// of a float, as the table writes one). Either may be missing.
std::vector<float> floatsOf(std::string_view text) {
  std::vector<float> floats;
  float converted = 0, read = 0;
  if (textio::convertReal(text, 0, converted) == 0) floats.push_back(converted);
  const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), read);
  if (result.ec == std::errc() && result.ptr == text.data() + text.size()) floats.push_back(read);
  return floats;
}

}  // namespace

Axis chooseDrawnAxis(std::string_view lowest, std::string_view highest) {
  const Axis axis = chooseAxis(lowest, highest);
  const double first = axis.tick(0), last = axis.tick(axis.ticks() - 1);
  const double unseen = unseenPartOfSpan * (last - first);
  std::vector<float> drawn = floatsOf(lowest);
  for (float value : floatsOf(highest)) drawn.push_back(value);
  if (std::all_of(drawn.begin(), drawn.end(),
                  [&](float value) { return value >= first - unseen && value <= last + unseen; }))
    return axis;
  Exact low = exactOf(lowest), high = exactOf(highest);
  if (isBelow(high, low)) std::swap(low, high);
  for (float value : drawn) {
    const Exact exact = exactOfFloat(value);
    if (isBelow(exact, low)) low = exact;
    if (isBelow(high, exact)) high = exact;
  }
  return axisOf(low, high);
}

std::vector<std::string> tickLabels(const Axis& axis) {
  std::vector<std::string> labels;
  for (std::int64_t k = axis.first; k <= axis.last; ++k) {
    labels.push_back(plainLabel(k * axis.mantissa, axis.exponent));
    if (labels.back().size() > longestPlainLabel) {
      labels.clear();
      for (std::int64_t j = axis.first; j <= axis.last; ++j)
        labels.push_back(scientificLabel(j * axis.mantissa, axis.exponent));
      break;
    }
  }
  return labels;
}

double textWidthInEm(const std::string& utf8) {
  double em = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x80) {
      em += 0.6;
    } else if (byte >= 0xC0) {  // the first byte of a character
      // U+FF61 to U+FF9F, the half-width katakana, are EF BD A1 to EF BE 9F.
      const std::string_view next = std::string_view(utf8).substr(i, 3);
      const bool halfWidth = next >= "\xEF\xBD\xA1" && next <= "\xEF\xBE\x9F";
      em += halfWidth ? 0.6 : 1.0;
    }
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

LineStyle lineStyle(std::size_t line) {
  const std::size_t cross = (line / std::size(colours)) % std::size(dashes);
  return {colours[line % std::size(colours)], dashes[cross], static_cast<int>(cross)};
}

std::vector<std::vector<std::int32_t>> coincidingLines(const std::vector<ChartLine>& lines) {
  // For each pair of ends, how many of its lines each material has.
  using Counts = std::map<std::int32_t, std::size_t>;
  std::map<std::pair<float, float>, Counts> groups;
  for (const ChartLine& line : lines)
    ++groups.try_emplace({line.lowestEnd, line.highestEnd}, Counts{}).first->second[line.material];
  std::vector<std::vector<std::int32_t>> others(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Counts& counts = groups.find({lines[i].lowestEnd, lines[i].highestEnd})->second;
    for (const auto& [material, count] : counts) {
      const std::size_t itself = material == lines[i].material ? 1 : 0;
      if (count > itself) others[i].push_back(material);
    }
  }
  return others;
}

std::string keyLabel(std::int32_t key) {
  constexpr std::int32_t catalogued = calc::lastMaterial;
  return key > catalogued ? "a" + std::to_string(key - catalogued) : std::to_string(key);
}

SvgWriter::SvgWriter(RawOutput& out, const ChartFrame& frame)
    : out_(out),
      frame_(frame),
      xAxis_(chooseDrawnAxis(frame.lowestTemperature, frame.highestTemperature)),
      yAxis_(chooseDrawnAxis(frame.lowestElongation, frame.highestElongation)) {
  xLow_ = xAxis_.tick(0);
  xHigh_ = xAxis_.tick(xAxis_.ticks() - 1);
  yLow_ = yAxis_.tick(0);
  yHigh_ = yAxis_.tick(yAxis_.ticks() - 1);
  const std::vector<std::string> xLabels = tickLabels(xAxis_), yLabels = tickLabels(yAxis_);
  double widestY = 0, widestX = 0;
  for (const std::string& label : yLabels) widestY = std::max(widestY, widthOf(label));
  for (const std::string& label : xLabels) widestX = std::max(widestX, widthOf(label));
  // Room for the y labels left of the plot area and for half an x label on each side.
  plotLeft_ = std::max({90.0, yTitleRoom + yLabelGap + widestY, widestX / 2 + margin});
  plotWidth_ = plotRight - plotLeft_;
  const double legendLeft = plotRight + std::max(30.0, widestX / 2 + margin);

  // The body first, for the size of the drawing that must hold it.
  std::string body;
  double right = 0;  // of the widest text
  // The caption: the reference temperature and length, or the frame's own.
  const std::string caption =
      !frame_.caption.empty()
          ? frame_.caption
          : fromUtf8(u8"基準温度 reference temperature ") + numberText(frame_.baseTemperature) +
                fromUtf8(u8" ℃, 基準長さ reference length ") + numberText(frame_.baseLength) +
                " mm";
  body += "<text x=\"" + pixels(plotLeft_) + "\" y=\"" + pixels(plotTop - 25) + "\">" + caption +
          "</text>\n";
  right = std::max(right, plotLeft_ + widthOf(caption));
  appendAxes(body, xLabels, yLabels);
  appendLevels(body);
  right = std::max(right, appendLegend(body, legendLeft));
  const double width = std::max(leastWidth, std::ceil(right + margin));
  // The kinds of line after the materials, an empty entry between.
  const std::size_t entries =
      frame_.lines.size() + (frame_.kinds.empty() ? 0 : frame_.kinds.size() + 1);
  const double height = std::max(
      leastHeight, legendTop + static_cast<double>(entries) * legendStep + legendStep / 2 + margin);
  out_.append(documentHead(width, height));
  out_.append(body);
}

double SvgWriter::xOf(double temperature) const {
  return plotLeft_ + (temperature - xLow_) / (xHigh_ - xLow_) * plotWidth_;
}

double SvgWriter::yOf(double elongation) const {
  return plotBottom - (elongation - yLow_) / (yHigh_ - yLow_) * plotHeight;
}

bool SvgWriter::markers() const { return frame_.pointsPerLine <= mostPointsWithMarkers; }

bool SvgWriter::anyMarkers() const { return markers() || !frame_.kinds.empty(); }

void SvgWriter::appendAxes(std::string& body, const std::vector<std::string>& xLabels,
                           const std::vector<std::string>& yLabels) const {
  const double plotLeft = plotLeft_, plotWidth = plotWidth_;
  // Light grid lines at the ticks, under everything else in the plot area.
  for (int i = 0; i < xAxis_.ticks(); ++i) {
    const double x = xOf(xAxis_.tick(i));
    body += "<line class=\"grid\" x1=\"" + pixels(x) + "\" y1=\"" + pixels(plotTop) + "\" x2=\"" +
            pixels(x) + "\" y2=\"" + pixels(plotBottom) + "\" stroke=\"#E4E4E4\"/>\n";
  }
  for (int i = 0; i < yAxis_.ticks(); ++i) {
    const double y = yOf(yAxis_.tick(i));
    body += "<line class=\"grid\" x1=\"" + pixels(plotLeft) + "\" y1=\"" + pixels(y) + "\" x2=\"" +
            pixels(plotRight) + "\" y2=\"" + pixels(y) + "\" stroke=\"#E4E4E4\"/>\n";
  }
  // The plot area carries its data ranges and its box, so that the mapping of every
  // point can be checked.
  body += "<rect class=\"plot-area\" x=\"" + pixels(plotLeft) + "\" y=\"" + pixels(plotTop) +
          "\" width=\"" + pixels(plotWidth) + "\" height=\"" + pixels(plotHeight) +
          "\" data-x-min=\"" + xLabels.front() + "\" data-x-max=\"" + xLabels.back() +
          "\" data-y-min=\"" + yLabels.front() + "\" data-y-max=\"" + yLabels.back() +
          "\" fill=\"none\" stroke=\"#666666\"/>\n";
  // Ticks and their labels; a label that would touch its neighbour is left out.
  std::vector<double> centres;
  for (int i = 0; i < xAxis_.ticks(); ++i) {
    const double x = xOf(xAxis_.tick(i));
    body += "<line x1=\"" + pixels(x) + "\" y1=\"" + pixels(plotBottom) + "\" x2=\"" +
            pixels(x) + "\" y2=\"" + pixels(plotBottom + 6) + "\" stroke=\"#666666\"/>\n";
    centres.push_back(x);
  }
  const std::vector<bool> shown = labelsThatFit(centres, xLabels, fontSize);
  for (std::size_t i = 0; i < xLabels.size(); ++i)
    if (shown[i])
      body += "<text x=\"" + pixels(centres[i]) + "\" y=\"" + pixels(plotBottom + 22) +
              "\" text-anchor=\"middle\">" + xLabels[i] + "</text>\n";
  // The y labels stand one line high: each needs the height of a line of text.
  double lastShownY = 1e300;
  for (int i = 0; i < yAxis_.ticks(); ++i) {
    const double y = yOf(yAxis_.tick(i));
    body += "<line x1=\"" + pixels(plotLeft - 6) + "\" y1=\"" + pixels(y) + "\" x2=\"" +
            pixels(plotLeft) + "\" y2=\"" + pixels(y) + "\" stroke=\"#666666\"/>\n";
    if (lastShownY - y >= 1.5 * fontSize) {
      body += "<text x=\"" + pixels(plotLeft - yLabelGap) + "\" y=\"" + pixels(y + fontSize / 3) +
              "\" text-anchor=\"end\">" + yLabels[static_cast<std::size_t>(i)] + "</text>\n";
      lastShownY = y;
    }
  }
  if (yAxis_.first < 0 && yAxis_.last > 0)
    body += "<line class=\"zero\" x1=\"" + pixels(plotLeft) + "\" y1=\"" + pixels(yOf(0)) +
            "\" x2=\"" + pixels(plotRight) + "\" y2=\"" + pixels(yOf(0)) +
            "\" stroke=\"#999999\"/>\n";
  const std::string xTitle =
      frame_.xTitle.empty() ? fromUtf8(u8"最高温度 max. temperature (℃)") : frame_.xTitle;
  const std::string yTitle =
      frame_.yTitle.empty() ? fromUtf8(u8"伸び量 elongation (mm)") : frame_.yTitle;
  body += "<text x=\"" + pixels(plotLeft + plotWidth / 2) + "\" y=\"" + pixels(plotBottom + 48) +
          "\" text-anchor=\"middle\">" + xTitle + "</text>\n";
  body += "<text transform=\"translate(" + pixels(24) + " " + pixels(plotTop + plotHeight / 2) +
          ") rotate(-90)\" text-anchor=\"middle\">" + yTitle + "</text>\n";
}

double SvgWriter::appendLegend(std::string& body, double legendLeft) const {
  const std::size_t lines = frame_.lines.size();
  const bool withMarkers = anyMarkers();
  const bool pointsOnly = frame_.pointsPerLine == 1;
  // The legend: a heading with the coefficients' unit, then for each line its number,
  // its name as the report shows it and its coefficient as the catalogue shows it,
  // and the materials of the lines that lie on it. Blanks in names are kept.
  const std::string heading = fromUtf8(u8"材料 material, 線膨張係数 coefficient (/℃)");
  body += "<text class=\"legend-heading\" x=\"" + pixels(legendLeft) + "\" y=\"" +
          pixels(legendTop + fontSize / 3) + "\">" + heading + "</text>\n";
  double right = legendLeft + widthOf(heading);
  const std::vector<std::vector<std::int32_t>> coinciding = coincidingLines(frame_.lines);
  const double textLeft = legendLeft + legendSample + legendTextGap;
  auto entryText = [](const Material& material) {
    return keyLabel(material.key) + " " + material.name + " " + material.coefficientText;
  };
  std::vector<const ChartLevel*> levelOf(lines, nullptr);
  for (const ChartLevel& level : frame_.levels)
    if (level.line < lines) levelOf[level.line] = &level;
  for (std::size_t line = 0; line < lines; ++line) {
    const Material& entry = frame_.materials[line];
    const LineStyle style = lineStyle(line);
    const double y = legendTop + static_cast<double>(line + 1) * legendStep;
    body += "<g class=\"legend\" data-material=\"" + keyLabel(entry.key) + "\">";
    body += "<path d=\"M" + pixels(legendLeft) + "," + pixels(y) + " L" +
            pixels(legendLeft + legendSample / 2) + "," + pixels(y) + " L" +
            pixels(legendLeft + legendSample) + "," + pixels(y) + "\" fill=\"none\" stroke=\"";
    body += pointsOnly ? std::string("none") : std::string(style.colour);
    body += "\" stroke-width=\"2\"";
    // With kinds of line, the dashes are the kinds': a material's sample is solid.
    if (!style.dash.empty() && frame_.kinds.empty())
      body += " stroke-dasharray=\"" + std::string(style.dash) + "\"";
    if (withMarkers) body += " marker-mid=\"url(#marker" + std::to_string(line % styles) + ")\"";
    body += "/><text x=\"" + pixels(textLeft) + "\" y=\"" + pixels(y + fontSize / 3) +
            "\" xml:space=\"preserve\">" + keyLabel(entry.key) + " <tspan class=\"name\">";
    body += escaped(entry.name);
    body += "</tspan> ";
    body += entry.coefficientText;
    double entryRight = textLeft + widthOf(entryText(entry));
    if (levelOf[line] != nullptr) {
      body += "<tspan class=\"level\" dx=\"" + pixels(fontSize) + "\">" +
              escaped(levelOf[line]->label) + "</tspan>";
      entryRight += fontSize + widthOf(levelOf[line]->label);
    }
    // The materials of the lines that lie on this one, an em after its text, where
    // the text ends as drawn in whatever font.
    if (!coinciding[line].empty()) {
      std::string same = "=";
      for (std::size_t i = 0; i < coinciding[line].size(); ++i)
        same += (i == 0 ? " " : ", ") + keyLabel(coinciding[line][i]);
      body += "<tspan class=\"coincides\" dx=\"" + pixels(fontSize) + "\">" + same +
              "</tspan>";
      entryRight += fontSize + widthOf(same);
    }
    body += "</text>";
    body += "</g>\n";
    right = std::max(right, entryRight);
  }
  // The kinds of line, in grey, after an empty entry.
  for (std::size_t kind = 0; kind < frame_.kinds.size(); ++kind) {
    const ChartLineKind& entry = frame_.kinds[kind];
    const double y = legendTop + static_cast<double>(lines + kind + 2) * legendStep;
    body += "<g class=\"legend-kind\" data-kind=\"" + std::string(entry.name) + "\">";
    body += "<path d=\"M" + pixels(legendLeft) + "," + pixels(y) + " L" +
            pixels(legendLeft + legendSample) + "," + pixels(y) +
            "\" fill=\"none\" stroke=\"" + std::string(kindColour) + "\" stroke-width=\"2\"";
    if (!entry.dash.empty()) body += " stroke-dasharray=\"" + std::string(entry.dash) + "\"";
    body += "/><text x=\"" + pixels(textLeft) + "\" y=\"" + pixels(y + fontSize / 3) + "\">" +
            escaped(entry.text) + "</text></g>\n";
    right = std::max(right, textLeft + widthOf(entry.text));
  }
  return right;
}

void SvgWriter::appendLevels(std::string& body) const {
  // A label keeps a line of text's height from each label shown before it.
  std::set<double> shown;
  const double clearance = 1.2 * fontSize;
  for (const ChartLevel& level : frame_.levels) {
    const ChartLineKind& kind = frame_.kinds[level.kind];
    const LineStyle style = lineStyle(level.line);
    const double y = yOf(level.value);
    body += "<line class=\"" + std::string(kind.name) + "\" data-material=\"" +
            keyLabel(frame_.lines[level.line].material) + "\" data-value=\"" +
            numberText(level.value) + "\" x1=\"" + pixels(plotLeft_) + "\" y1=\"" + pixels(y) +
            "\" x2=\"" + pixels(plotRight) + "\" y2=\"" + pixels(y) + "\" stroke=\"" +
            std::string(style.colour) + "\" stroke-width=\"2\"";
    if (!kind.dash.empty()) body += " stroke-dasharray=\"" + std::string(kind.dash) + "\"";
    body += "/>\n";
    const double labelY = y - 4;
    const auto next = shown.lower_bound(labelY - clearance);
    if (next != shown.end() && *next < labelY + clearance) continue;
    shown.insert(labelY);
    // Clear of a marker at the plot area's right edge.
    body += "<text class=\"" + std::string(kind.name) + "-label\" x=\"" + pixels(plotRight - 10) +
            "\" y=\"" + pixels(labelY) + "\" text-anchor=\"end\" fill=\"" +
            std::string(style.colour) + "\">" + escaped(level.label) + "</text>\n";
  }
}

std::string SvgWriter::documentHead(double width, double height) const {
  const std::size_t lines = frame_.lines.size();
  std::string head;
  head += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  head += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + pixels(width) +
          "\" height=\"" + pixels(height) + "\" viewBox=\"0 0 " + pixels(width) + " " +
          pixels(height) + "\" font-family=\"" + std::string(fontFamilies) + "\" font-size=\"" +
          pixels(fontSize) + "\">\n";
  head += "<title>" + escaped(frame_.title.empty() ? std::string("thermexp") : frame_.title) +
          "</title>\n";
  head += "<rect x=\"0\" y=\"0\" width=\"" + pixels(width) + "\" height=\"" + pixels(height) +
          "\" fill=\"#FFFFFF\"/>\n";
  // Markers where the lines are short enough to show them: one for each style used,
  // its shape and colour the line's.
  if (anyMarkers()) {
    head += "<defs>\n";
    for (std::size_t kind = 0; kind < std::min(lines, styles); ++kind) {
      const LineStyle style = lineStyle(kind);
      head += "<marker id=\"marker" + std::to_string(kind) +
              "\" markerWidth=\"10\" markerHeight=\"10\" refX=\"5\" refY=\"5\" "
              "markerUnits=\"userSpaceOnUse\">" +
              std::string(markerShapeElements[style.marker]) + " fill=\"" +
              std::string(style.colour) + "\"/></marker>\n";
    }
    head += "</defs>\n";
  }
  return head;
}

std::string SvgWriter::polylineHead(std::string_view className, std::size_t line,
                                    std::int32_t key, std::string_view dash) const {
  const LineStyle style = lineStyle(line);
  std::string start = "<polyline";
  if (!className.empty()) start += " class=\"" + std::string(className) + "\"";
  start += " data-material=\"" + keyLabel(key) +
           "\" fill=\"none\" stroke=\"" + std::string(style.colour) + "\" stroke-width=\"2\"";
  if (!dash.empty()) start += " stroke-dasharray=\"" + std::string(dash) + "\"";
  // A marker at each point where the lines are short enough, else at the ends of a
  // chart with kinds of line, where the markers tell its materials apart.
  if (anyMarkers()) {
    const std::string marker = "url(#marker" + std::to_string(line % styles) + ")";
    start += " marker-start=\"" + marker + "\"";
    if (markers()) start += " marker-mid=\"" + marker + "\"";
    start += " marker-end=\"" + marker + "\"";
  }
  start += " points=\"";
  return start;
}

std::string SvgWriter::polylineStart(std::size_t line, std::size_t kind) const {
  return polylineHead(frame_.kinds[kind].name, line, frame_.lines[line].material,
                      frame_.kinds[kind].dash);
}

std::string SvgWriter::pointText(double temperature, double value, bool first) const {
  char text[64];
  const int length = std::snprintf(text, sizeof text, first ? "%.2f,%.2f" : " %.2f,%.2f",
                                   xOf(temperature), yOf(value));
  return std::string(text, static_cast<std::size_t>(length));
}

void SvgWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results) {
  if (pointsInLine_ == 0) out_.append(polylineHead({}, line_, material.key, lineStyle(line_).dash));
  out_.append(pointText(conditions.maxTemperature, results.elongation, pointsInLine_ == 0));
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

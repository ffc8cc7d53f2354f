#include "cli/svg_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string joined(const std::vector<std::string>& labels) {
  std::string text;
  for (const std::string& label : labels) text += (text.empty() ? "" : " ") + label;
  return text;
}

// The ends are taken as the exact decimals they are written as, whatever float they
// convert to, and the labels are those decimals' round multiples, at any magnitude.
TEST(ChartAxis, ExactRoundTicksFromTheDecimalEnds) {
  struct Row {
    const char* lowest;
    const char* highest;
    const char* labels;
  };
  const Row rows[] = {
      {"0", "100", "0 20 40 60 80 100"},
      {"-5", "20", "-5 0 5 10 15 20"},
      {"0", "7.32", "0 1 2 3 4 5 6 7 8"},
      {"-3.5", "-1.2", "-3.5 -3.0 -2.5 -2.0 -1.5 -1.0"},
      {"150", "200", "150 160 170 180 190 200"},
      {"0.001", "0.002", "0.0010 0.0012 0.0014 0.0016 0.0018 0.0020"},
      {"-1e6", "1e6", "-1000000 -500000 0 500000 1000000"},
      {"0", "4e7", "0 5000000 10000000 15000000 20000000 25000000 30000000 35000000 40000000"},
      // Ends that no float holds exactly stay where they are written.
      {"20", "20.6", "20.0 20.1 20.2 20.3 20.4 20.5 20.6"},
      {"0", "0.3", "0.00 0.05 0.10 0.15 0.20 0.25 0.30"},
      {"0.1", "0.7", "0.1 0.2 0.3 0.4 0.5 0.6 0.7"},
      {"1.0000001", "1.0000003", "1.00000010 1.00000015 1.00000020 1.00000025 1.00000030"},
      // One value: widened by the power of ten at or below it.
      {"20", "20", "10 15 20 25 30"},
      {"0", "0", "-1.0 -0.5 0.0 0.5 1.0"},
      {"95.58", "95.58", "85 90 95 100 105 110"},
      {"-0.003", "-0.003", "-0.0040 -0.0035 -0.0030 -0.0025 -0.0020"},
      // Ends closer than one part in 10^9 count as one value.
      {"1e30", "1.0000000000001e30", "0 5E+29 1E+30 1.5E+30 2E+30"},
      // Beyond ten characters the labels take a power of ten, exactly.
      {"0", "1e10", "0 2E+09 4E+09 6E+09 8E+09 1E+10"},
      {"-2.44e26", "1.904e27", "-5E+26 0 5E+26 1E+27 1.5E+27 2E+27"},
      {"1e23", "1e24",
       "1E+23 2E+23 3E+23 4E+23 5E+23 6E+23 7E+23 8E+23 9E+23 1E+24"},
      {"0", "3.4028235e38", "0 5E+37 1E+38 1.5E+38 2E+38 2.5E+38 3E+38 3.5E+38"},
      {"-3.4028235e38", "3.4028235e38", "-4E+38 -3E+38 -2E+38 -1E+38 0 1E+38 2E+38 3E+38 4E+38"},
      {"3e38", "3.4e38", "3E+38 3.05E+38 3.1E+38 3.15E+38 3.2E+38 3.25E+38 3.3E+38 3.35E+38 3.4E+38"},
      {"-1e-38", "1e-38", "-1E-38 -5E-39 0 5E-39 1E-38"},
      {"1e-38", "3e-38", "1E-38 1.5E-38 2E-38 2.5E-38 3E-38"},
      {"1e-45", "1e-45", "0 5E-46 1E-45 1.5E-45 2E-45"},
      {"0.00000025", "0.00000075", "0.0000002 0.0000003 0.0000004 0.0000005 0.0000006 0.0000007 0.0000008"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lowest << " to " << row.highest);
    EXPECT_EQ(row.labels, joined(cli::tickLabels(cli::chooseAxis(row.lowest, row.highest))));
  }
}

float floatOf(const char* text) { return std::strtof(text, nullptr); }

// The chart draws the floats of its ends: the axis holds them as well as the texts,
// but for a part of its span that the drawing does not show.
TEST(ChartAxis, TheDrawnFloatsOfTheEndsAreInside) {
  struct Row {
    const char* lowest;
    const char* highest;
    const char* labels;
  };
  const Row rows[] = {
      // 20.000001 is drawn at 20.0000019073...
      {"20", "20.000001", "20.0000000 20.0000005 20.0000010 20.0000015 20.0000020"},
      {"-40", "-39.9999952", "-40.000000 -39.999999 -39.999998 -39.999997 -39.999996 -39.999995"},
      {"1000000", "1000000.1",
       "1000000.00 1000000.02 1000000.04 1000000.06 1000000.08 1000000.10 1000000.12 1000000.14"},
      // 59.78 is drawn at 59.7799987793..., below its text, 59.78012 above its.
      {"59.78", "59.78012", "59.77998 59.78000 59.78002 59.78004 59.78006 59.78008 59.78010 59.78012 59.78014"},
      // The floats' exact values at both ends of single precision.
      {"1.5e-45", "2e-45", "1.4E-45 1.5E-45 1.6E-45 1.7E-45 1.8E-45 1.9E-45 2E-45"},
      // The largest float as the table writes it, which the field conversion refuses.
      {"3.4e38", "3.4028235e38", "3.3995E+38 3.4E+38 3.4005E+38 3.401E+38 3.4015E+38 3.402E+38 3.4025E+38 3.403E+38"},
      // Where the floats lie beyond by less than the drawing shows, the texts' axis.
      {"20", "20.6", "20.0 20.1 20.2 20.3 20.4 20.5 20.6"},
      {"0.1", "0.7", "0.1 0.2 0.3 0.4 0.5 0.6 0.7"},
      {"0", "3.4028235e38", "0 5E+37 1E+38 1.5E+38 2E+38 2.5E+38 3E+38 3.5E+38"},
      {"1e-45", "1e-45", "0 5E-46 1E-45 1.5E-45 2E-45"},
      {"20", "20", "10 15 20 25 30"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lowest << " to " << row.highest);
    const cli::Axis axis = cli::chooseDrawnAxis(row.lowest, row.highest);
    EXPECT_EQ(row.labels, joined(cli::tickLabels(axis)));
    // On the widest plot, 560 pixels, no float is drawn 0.005 pixels or more outside.
    const double first = axis.tick(0), last = axis.tick(axis.ticks() - 1);
    EXPECT_LT((first - floatOf(row.lowest)) / (last - first) * 560, 0.005);
    EXPECT_LT((floatOf(row.highest) - last) / (last - first) * 560, 0.005);
  }
}

// Significant digits of a label: those of its mantissa without zeros at either end.
int significantDigits(const std::string& label) {
  std::string digits;
  for (char c : label.substr(0, label.find('E')))
    if (c >= '0' && c <= '9') digits += c;
  const std::size_t first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// Over spans from 1e-38 to 3e38, from below zero, from zero and from above it: 4 to
// 10 ticks that cover the ends, labels of at most 10 characters with few
// significant digits, each the tick's value.
TEST(ChartAxis, EveryMagnitudeGivesShortRoundLabelsThatCoverTheEnds) {
  for (int exponent : {-38, -30, -7, -1, 0, 1, 22, 30, 37}) {
    for (long width : {1L, 3L, 7L, 9L, 11L, 13L, 34L, 99L, 101L}) {
      for (long from : {-3 * width - 1, 0L, width / 7 + 1}) {
        const std::string lowest = std::to_string(from) + "e" + std::to_string(exponent);
        const std::string highest = std::to_string(from + width) + "e" + std::to_string(exponent);
        SCOPED_TRACE(testing::Message() << lowest << " to " << highest);
        const cli::Axis axis = cli::chooseAxis(lowest, highest);
        ASSERT_GE(axis.ticks(), 4);
        ASSERT_LE(axis.ticks(), 10);
        EXPECT_TRUE(axis.mantissa == 1 || axis.mantissa == 2 || axis.mantissa == 5);
        EXPECT_LE(axis.tick(0), std::strtod(lowest.c_str(), nullptr));
        EXPECT_GE(axis.tick(axis.ticks() - 1), std::strtod(highest.c_str(), nullptr));
        const std::vector<std::string> labels = cli::tickLabels(axis);
        ASSERT_EQ(static_cast<std::size_t>(axis.ticks()), labels.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
          EXPECT_LE(labels[i].size(), 10U) << labels[i];
          EXPECT_LE(significantDigits(labels[i]), 4) << labels[i];
          EXPECT_EQ(axis.tick(static_cast<int>(i)), std::strtod(labels[i].c_str(), nullptr))
              << labels[i];
        }
      }
    }
  }
}

// Labels of the form the axis needs: the step's decimals in plain form, never "-0",
// and a power of ten of at least two digits once any plain label is too long.
TEST(ChartAxis, LabelForms) {
  struct Row {
    cli::Axis axis;
    const char* labels;
  };
  const Row rows[] = {
      {{5, -1, -2, 2}, "-1.0 -0.5 0.0 0.5 1.0"},
      {{2, -7, -5, -2}, "-0.0000010 -0.0000008 -0.0000006 -0.0000004"},
      {{5, -8, -3, 0}, "-1.5E-07 -1E-07 -5E-08 0"},
      {{1, 9, 0, 3}, "0 1000000000 2000000000 3000000000"},
      {{1, 9, 7, 10}, "7E+09 8E+09 9E+09 1E+10"},
      {{2, 36, 168, 171}, "3.36E+38 3.38E+38 3.4E+38 3.42E+38"},
      {{1, -39, -12, -9}, "-1.2E-38 -1.1E-38 -1E-38 -9E-39"},
      {{1, 0, -1, 2}, "-1 0 1 2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.labels);
    EXPECT_EQ(row.labels, joined(cli::tickLabels(row.axis)));
  }
}

TEST(ChartLabels, WidthsAndLabelsLeftOutWhereTheyWouldTouch) {
  EXPECT_DOUBLE_EQ(3.0, cli::textWidthInEm("12345"));
  EXPECT_DOUBLE_EQ(3.6, cli::textWidthInEm(reinterpret_cast<const char*>(u8"伸び量 ")));
  // Half-width katakana (U+FF61 to U+FF9F) as narrow as ASCII, U+FF60 and U+FFA0 not.
  EXPECT_DOUBLE_EQ(6.8, cli::textWidthInEm("\xEF\xBD\xA1\xEF\xBD\xB1\xEF\xBE\x99\xEF\xBE\x90"
                                            "\xEF\xBE\x86\xEF\xBD\xB3\xEF\xBE\x91\xEF\xBE\x9F"
                                            "\xEF\xBD\xA0\xEF\xBE\xA0"));
  // 10 px apart, each label 13 * 0.6 * 5 = 39 px wide: every fourth one fits.
  std::vector<double> centres;
  std::vector<std::string> labels;
  for (int i = 0; i < 9; ++i) {
    centres.push_back(10.0 * i);
    labels.push_back("12345");
  }
  const std::vector<bool> shown = cli::labelsThatFit(centres, labels, 13);
  EXPECT_EQ((std::vector<bool>{true, false, false, false, false, true, false, false, false}),
            shown);
}

// The contrast of a colour "#RRGGBB" against white, as WCAG defines it.
double contrastAgainstWhite(std::string_view colour) {
  double luminance = 0;
  const double weights[] = {0.2126, 0.7152, 0.0722};
  for (int i = 0; i < 3; ++i) {
    const std::string channel(colour.substr(1 + 2 * static_cast<std::size_t>(i), 2));
    const double value = static_cast<double>(std::strtol(channel.c_str(), nullptr, 16)) / 255.0;
    const double linear = value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    luminance += weights[i] * linear;
  }
  return 1.05 / (luminance + 0.05);
}

// Each of 25 lines has its own colour and dash, and its own colour and marker, in
// colours that stand out 3:1 against white.
TEST(ChartLines, TwentyFiveLinesEachWithAStyleOfItsOwn) {
  std::set<std::pair<std::string_view, std::string_view>> dashed;
  std::set<std::pair<std::string_view, int>> marked;
  std::set<std::string_view> colours, dashes;
  for (std::size_t line = 0; line < 25; ++line) {
    SCOPED_TRACE(line);
    const cli::LineStyle style = cli::lineStyle(line);
    EXPECT_GE(contrastAgainstWhite(style.colour), 3.0) << style.colour;
    EXPECT_GE(style.marker, 0);
    EXPECT_LT(style.marker, cli::markerShapes);
    EXPECT_TRUE(dashed.insert({style.colour, style.dash}).second);
    EXPECT_TRUE(marked.insert({style.colour, style.marker}).second);
    colours.insert(style.colour);
    dashes.insert(style.dash);
  }
  EXPECT_EQ(5U, colours.size());
  EXPECT_EQ(5U, dashes.size());
  // The first five are solid, in the five colours.
  for (std::size_t line = 0; line < 5; ++line) EXPECT_EQ("", cli::lineStyle(line).dash);
}

TEST(ChartLines, LinesThatLieOnEachOther) {
  using Others = std::vector<std::vector<std::int32_t>>;
  struct Row {
    const char* what;
    std::vector<cli::ChartLine> lines;
    Others others;
  };
  const Row rows[] = {
      {"materials 1 and 6 share a coefficient",
       {{1, -2.44f, 7.32f}, {6, -2.44f, 7.32f}, {7, -4.76f, 14.28f}, {10, -4.8f, 14.4f}},
       {{6}, {1}, {}, {}}},
      {"a material drawn twice", {{1, 0, 7.32f}, {2, 0, 10.38f}, {1, 0, 7.32f}}, {{1}, {}, {1}}},
      {"all at zero, -0 with them",
       {{3, 0, 0}, {2, -0.0f, 0}, {9, 0, 0}, {3, 0, 0}},
       {{2, 3, 9}, {3, 9}, {2, 3}, {2, 3, 9}}},
      {"the same at one end only", {{4, 1, 2}, {5, 1, 3}}, {{}, {}}},
      // Keys past 11 are materials of one's own, named a1, a2 ... after the catalogue's.
      {"one's own on the catalogue's",
       {{13, 0, 7.32f}, {1, 0, 7.32f}, {12, 0, 7.32f}, {25, 0, 7.32f}},
       {{1, 12, 25}, {12, 13, 25}, {1, 13, 25}, {1, 12, 13}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.others, cli::coincidingLines(row.lines));
  }
  EXPECT_EQ("11", cli::keyLabel(11));
  EXPECT_EQ("a1", cli::keyLabel(12));
  EXPECT_EQ("a14", cli::keyLabel(25));
}

}  // namespace

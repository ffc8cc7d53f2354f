#include "cli/svg_chart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Every axis has 4 to 10 ticks at multiples of a round step, covers the values, and
// a range of zero width is widened by one round step each side.
TEST(ChartAxis, RoundTicksThatCoverTheValues) {
  struct Row {
    double lowest, highest;
    double low, high, step;
  };
  const Row rows[] = {
      {0, 100, 0, 100, 20},       {-5, 20, -5, 20, 5},         {0, 7.32, 0, 8, 1},
      {20, 20, 10, 30, 5},        {0, 0, -1, 1, 0.5},          {-3.5, -1.2, -3.5, -1, 0.5},
      {150, 200, 150, 200, 10},   {0.001, 0.002, 0.001, 0.002, 0.0002},
      {-1e6, 1e6, -1e6, 1e6, 5e5}, {95.58, 95.58, 85, 110, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.lowest << " to " << row.highest);
    const cli::Axis axis = cli::chooseAxis(row.lowest, row.highest);
    EXPECT_NEAR(row.low, axis.low, 1e-12 * std::fabs(row.step));
    EXPECT_NEAR(row.high, axis.high, 1e-9 * std::fabs(row.step));
    EXPECT_DOUBLE_EQ(row.step, axis.step);
  }
  for (double span : {1e-30, 3e-7, 0.9, 1.0, 1.1, 7.0, 13.0, 99.0, 101.0, 4e37}) {
    for (double offset : {-span * 3.3, 0.0, span / 7}) {
      SCOPED_TRACE(testing::Message() << span << " from " << offset);
      const cli::Axis axis = cli::chooseAxis(offset, offset + span);
      EXPECT_GE(axis.ticks(), 4);
      EXPECT_LE(axis.ticks(), 10);
      EXPECT_LE(axis.low, offset);
      EXPECT_GE(axis.high, offset + span);
      const double mantissa = axis.step / std::pow(10.0, std::floor(std::log10(axis.step) + 1e-9));
      EXPECT_TRUE(std::fabs(mantissa - 1) < 1e-9 || std::fabs(mantissa - 2) < 1e-9 ||
                  std::fabs(mantissa - 5) < 1e-9)
          << axis.step;
    }
  }
}

TEST(ChartAxis, TickLabelsArePlainDecimals) {
  const cli::Axis tenths = cli::chooseAxis(0, 1);
  EXPECT_EQ("0.2", cli::tickLabel(tenths, tenths.tick(1)));
  EXPECT_EQ("0.0", cli::tickLabel(tenths, 1e-17));
  const cli::Axis negative = cli::chooseAxis(-0.3, 0.3);
  EXPECT_EQ("0.0", cli::tickLabel(negative, -1e-17));  // never "-0.0"
  const cli::Axis large = cli::chooseAxis(0, 4e7);
  EXPECT_EQ("20000000", cli::tickLabel(large, 2e7));
}

TEST(ChartLabels, WidthsAndLabelsLeftOutWhereTheyWouldTouch) {
  EXPECT_DOUBLE_EQ(3.0, cli::textWidthInEm("12345"));
  EXPECT_DOUBLE_EQ(3.6, cli::textWidthInEm(reinterpret_cast<const char*>(u8"伸び量 ")));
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

}  // namespace

#include "number/real_text.h"

#include <gtest/gtest.h>

#include <limits>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::ConsoleTest;
using textio::LayoutItem;
using textio::RealField;
using textio::TextItem;

using RealTextTest = ConsoleTest;

constexpr LayoutItem narrowField[] = {TextItem{" "}, RealField{6, 2}};
constexpr LayoutItem wideField[] = {TextItem{" "}, RealField{10, 2}};

// The field as a record shows it: right-justified, or asterisks when too long.
TEST_F(RealTextTest, FieldTexts) {
  struct Row {
    float value;
    textio::Layout layout;
    std::string shown;
  };
  const Row rows[] = {
      {0.5f, narrowField, "   .50"},
      {0.0f, narrowField, "   .00"},
      {-0.0f, narrowField, "   .00"},
      {-0.004f, narrowField, "   .00"},
      {-0.006f, narrowField, "  -.01"},
      {0.125f, narrowField, "   .13"},
      {20.0f, narrowField, " 20.00"},
      {20.3f, narrowField, " 20.30"},
      {99.999f, narrowField, "100.00"},
      {999.995f, narrowField, "999.99"},
      {1000.0f, narrowField, "******"},
      {-100.0f, narrowField, "******"},
      {-99.99f, narrowField, "-99.99"},
      {-10.5f, narrowField, "-10.50"},
      {1000.0f, wideField, "   1000.00"},
      {123456.7f, wideField, " 123456.70"},
      {9999999.0f, wideField, "9999999.00"},
      {1.0e7f, wideField, "**********"},
      {-999999.9f, wideField, "-999999.90"},
      {-1.0e6f, wideField, "**********"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "value " << row.value);
    startConsole(false, false);
    textio::writeLayout(textio::console, row.layout, std::span<const float>(&row.value, 1));
    EXPECT_BYTES(row.shown, standardOutputBytes());
  }
}

TEST_F(RealTextTest, MarkersForInfinitiesAndNotANumbers) {
  struct Row {
    std::uint32_t bits;
    std::string width4, width6, width10;
  };
  const Row rows[] = {
      {0x7F800000u, "1#IN", "1#INF.", "1#INF....."},
      {0xFF800000u, "1#IN", "1#INF.", "1#INF....."},
      {0xFFC00000u, "1#IN", "1#IND.", "1#IND....."},  // the indefinite value
      {0x7FC00000u, "1#QN", "1#QNAN", "1#QNAN...."},
      {0xFFC00001u, "1#QN", "1#QNAN", "1#QNAN...."},
      {0x7FD23456u, "1#QN", "1#QNAN", "1#QNAN...."},
      {0x7F800001u, "1#SN", "1#SNAN", "1#SNAN...."},
      {0xFFA00000u, "1#SN", "1#SNAN", "1#SNAN...."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << "bits " << row.bits);
    const float value = std::bit_cast<float>(row.bits);
    EXPECT_BYTES(row.width4, textio::renderReal(value, 4, 2));
    EXPECT_BYTES(row.width6, textio::renderReal(value, 6, 2));
    EXPECT_BYTES(row.width10, textio::renderReal(value, 10, 2));
    startConsole(false, false);
    textio::writeLayout(textio::console, narrowField, std::span<const float>(&value, 1));
    EXPECT_BYTES(row.width6, standardOutputBytes());
  }
}

// The text by another road: take the 16-digit decimal form from printf, round its
// integer of digits half away from zero at the last shown place, and print the
// rounded amount of hundredths (or tenths, ...) as an integer.
std::string independentText(float x, int decimals) {
  const bool negative = std::signbit(x);
  const double magnitude = std::fabs(static_cast<double>(x));
  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  auto compose = [&](bool withSign, std::uint64_t amount) {
    std::string text = withSign ? "-" : "";
    if (amount / unit > 0) text += std::to_string(amount / unit);
    else if (decimals == 0) text += "0";
    text += ".";
    std::string fraction = std::to_string(amount % unit);
    if (decimals > 0) text += std::string(decimals - fraction.size(), '0') + fraction;
    return text;
  };
  if (magnitude == 0) return compose(false, 0);

  char printed[40];
  std::snprintf(printed, sizeof printed, "%.15e", magnitude);  // d.ddddddddddddddde+XX
  std::string digits = std::string(1, printed[0]) + std::string(printed + 2, 15);
  const int e = std::atoi(printed + 18) + 1;  // magnitude = 0.digits * 10^e
  const std::uint64_t all = std::stoull(digits);

  int shown = e + decimals;
  if (shown < 0) return compose(false, 0);
  if (shown > 7) shown = 7;
  std::uint64_t dropped = 1;
  for (int i = 0; i < 16 - shown; ++i) dropped *= 10;
  std::uint64_t kept = all / dropped;
  if ((all % dropped) * 2 >= dropped) ++kept;
  // kept counts units of 10^(e - shown); the text counts units of 10^-decimals.
  std::uint64_t amount = kept;
  for (int i = 0; i < e - shown + decimals; ++i) amount *= 10;
  return compose(negative && kept > 0, amount);
}

TEST(RenderRealSweep, AgreesWithAnIndependentRounding) {
  std::vector<float> values;
  std::mt19937 random(20240611);
  // Random bit patterns from about 1e-6 to 1.3e8, both signs.
  std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
  std::uniform_int_distribution<std::uint32_t> exponent(127 - 20, 127 + 26);
  for (int i = 0; i < 60000; ++i) {
    std::uint32_t bits = (exponent(random) << 23) | mantissa(random);
    if (i % 2) bits |= 0x80000000u;
    values.push_back(std::bit_cast<float>(bits));
  }
  // Halfway cases: binary fractions that end in 5 at a shown place or at the
  // eighth significant digit, and eight-digit integers ending in 5.
  std::uniform_int_distribution<std::uint32_t> odd(0, (1u << 22) - 1);
  for (int i = 0; i < 10000; ++i) {
    for (int shift = 1; shift <= 3; ++shift) {
      float x = static_cast<float>(2 * odd(random) + 1) / static_cast<float>(1 << shift);
      values.push_back(x);
      values.push_back(-x);
    }
    values.push_back(static_cast<float>(10000005 + 677 * 10 * i % 6777210));
  }
  for (float x : {0.125f, 0.375f, 0.625f, 0.875f, 2.5f, 1234567.5f, 123456.25f, 12345.125f,
                  9999.9995f, 99999.99f, 0.005f, 0.0049999f, 0.0051f, 0.0004f}) {
    values.push_back(x);
    values.push_back(-x);
  }

  int mismatches = 0;
  for (float x : values) {
    for (int decimals = 0; decimals <= 3; ++decimals) {
      const std::string expected = independentText(x, decimals);
      const std::string actual = textio::renderReal(x, 20, decimals);
      if (expected != actual && ++mismatches <= 10) {
        ADD_FAILURE() << "renderReal(" << std::hexfloat << x << std::defaultfloat << " = "
                      << static_cast<double>(x) << ", d " << decimals << ") gave \"" << actual
                      << "\", expected \"" << expected << "\"";
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

}  // namespace

namespace {

// Both sides of every limit of the integer way of finding the digits: random bit
// patterns of every exponent from 1e-12 to 1e18, the powers of two and their lower
// neighbours, and the powers of ten and their neighbours. (The independent rounding
// counts in 64 bits, so values whose text would not fit are left out.)
TEST(RenderRealSweep, AgreesAcrossEveryExponent) {
  std::vector<float> values;
  std::mt19937 random(20261221);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, (1u << 23) - 1);
  for (std::uint32_t exponent = 127 - 40; exponent <= 127 + 60; ++exponent) {
    for (int i = 0; i < 1500; ++i) values.push_back(std::bit_cast<float>((exponent << 23) | mantissa(random)));
    values.push_back(std::bit_cast<float>(exponent << 23));
    values.push_back(std::bit_cast<float>((exponent << 23) - 1));
  }
  // The float steps are the values wanted.
  // NOLINTNEXTLINE(cert-flp30-c,clang-analyzer-security.FloatLoopCounter)
  for (float power = 1e-12f; power < 1e18f; power *= 10.0f) {
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0f));
    values.push_back(std::nextafter(power, std::numeric_limits<float>::infinity()));
  }
  int mismatches = 0;
  for (float magnitude : values) {
    for (float x : {magnitude, -magnitude}) {
      for (int decimals = 0; decimals <= 3; ++decimals) {
        if (magnitude * std::pow(10.0f, static_cast<float>(decimals)) >= 1e18f) continue;
        const std::string expected = independentText(x, decimals);
        const std::string actual = textio::renderReal(x, 60, decimals);
        if (expected != actual && ++mismatches <= 10) {
          ADD_FAILURE() << "renderReal(" << std::hexfloat << x << std::defaultfloat << ", d "
                        << decimals << ") gave \"" << actual << "\", expected \"" << expected
                        << "\"";
        }
      }
    }
  }
  EXPECT_EQ(0, mismatches);
}

}  // namespace

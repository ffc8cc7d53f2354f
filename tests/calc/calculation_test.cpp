/*
 * Checks that hot length, baseLength * (1 + coefficient * (maxTemperature - baseTemperature)), and
 * elongation, hot length less baseLength, come out as expected in text and in bits. The fixture
 * fills a dialogue state and passes it to computeExpansion; the worked examples also go through
 * expansionOf, which must show the same texts. Further tests pin where rounding happens and how
 * results outside single precision behave. The last test gives random operands to the prepared
 * form and to the Extended operators and compares the results bit for bit.
 */
#include "calc/calculation.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>

#include "calc/catalogue.h"
#include "number/extended.h"
#include "number/real_text.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

class Calculation : public testing_support::ConsoleTest {
 protected:
  // The coefficient is looked up by material number and stored before computeExpansion runs, so a
  // test chooses it only through the material.
  calc::CalcState compute(float baseTemperature, float baseLength, int material,
                          float maxTemperature) {
    calc::CalcState state{};
    state.baseTemperature = baseTemperature;
    state.baseLength = baseLength;
    state.materialNo = material;
    state.coefficient = calc::coefficientOf(material);
    state.maxTemperature = maxTemperature;
    calc::computeExpansion(state);
    return state;
  }
};

TEST_F(Calculation, WorkedExamplesAsTheReportShowsThem) {
  struct Case {
    float baseTemperature, baseLength;
    int material;
    float maxTemperature;
    const char* hotLength;   // as a 10.2 field text
    const char* elongation;  // as a 6.2 field text
  };
  // First row: material 1 has about 1.22e-5, so 60 degrees give 7.32e-4, and 10000 times that is
  // 7.32. A maximum below the reference gives a negative elongation.
  const Case cases[] = {
      {20, 10000, 1, 80, "10007.32", "7.32"},
      {20, 5000, 7, 60, "5004.76", "4.76"},
      {10, 12000, 10, 80, "12020.16", "20.16"},
      {20, 3000, 2, -10, "2998.44", "-1.56"},
      {-10, 1800, 11, 70, "1802.59", "2.59"},
      {25, 2500, 8, 95, "2502.94", "2.94"},
      // The elongation comes from the unrounded product: 95.58, not 95.59.
      {10, 85000, 2, 75, "85095.59", "95.58"},
      // Seven significant digits at most.
      {5, 150000, 1, 50, "150082.30", "82.35"},
      // Materials 1 and 6 share one coefficient.
      {20, 10000, 6, 80, "10007.32", "7.32"},
      {20, 10000, 1, 20, "10000.00", ".00"},
      {20, 0, 1, 80, ".00", ".00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baseLength << " mm, material " << c.material);
    calc::CalcState state = compute(c.baseTemperature, c.baseLength, c.material, c.maxTemperature);
    EXPECT_BYTES(c.hotLength, textio::renderReal(state.hotLength, 10, 2));
    EXPECT_BYTES(c.elongation, textio::renderReal(state.elongation, 6, 2));
    // The same arithmetic without a dialogue's state around it.
    const calc::ExpansionResults results = calc::expansionOf(
        {calc::coefficientOf(c.material), c.baseTemperature, c.baseLength, c.maxTemperature});
    EXPECT_BYTES(c.hotLength, textio::renderReal(results.hotLength, 10, 2));
    EXPECT_BYTES(c.elongation, textio::renderReal(results.elongation, 6, 2));
  }
}

TEST_F(Calculation, StoresRoundOnlyAtTheEnd) {
  calc::CalcState state = compute(10, 85000, 2, 75);
  // Floats near 85095 lie 1/128 apart, so subtracting 85000 from the stored hot length would give
  // 95.5859375. The 95.582504 below shows that the difference is taken before that rounding.
  EXPECT_EQ(state.hotLength, 85095.5859375f);
  EXPECT_EQ(state.elongation, 95.582504f);

  // Without a temperature difference the factor is exactly 1, so the length comes back unchanged.
  state = compute(20, 1234.5f, 3, 20);
  EXPECT_EQ(state.hotLength, 1234.5f);
  EXPECT_EQ(state.elongation, 0.0f);
}

TEST_F(Calculation, UnderflowIsSilent) {
  // The true elongation, about 1.2e-55, is too small for a float; the bounds accept zero or a tiny
  // positive value.
  calc::CalcState state = compute(0, 1e-30f, 1, 1e-20f);
  EXPECT_EQ(state.hotLength, 1e-30f);
  EXPECT_GE(state.elongation, 0.0f);
  EXPECT_LT(state.elongation, 1e-37f);
  EXPECT_BYTES("", standardErrorBytes());
}

TEST_F(Calculation, OverflowEndsWithTheMathReport) {
  // The product is about 1.2e55 in size, far beyond the float limit of about 3.4e38; both signs
  // must give the same report.
  for (float baseLength : {1e30f, -1e30f}) {
    SCOPED_TRACE(baseLength);
    startConsole(false, false);
    int status = endStatus([&] { compute(0, baseLength, 1, 1e30f); });
    EXPECT_EQ(status, 132);
    EXPECT_BYTES("\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n",
                 standardErrorBytes());
    EXPECT_BYTES("", standardOutputBytes());
  }
}

// hotLength fits, but the elongation (hotLength - baseLength) does not.
TEST_F(Calculation, ElongationOverflowAlsoEnds) {
  // The product is about -2, so the factor is about -1 and hot length about -3e38, which still
  // fits; taking away 3e38 gives about -6e38, which does not.
  EXPECT_EQ(endStatus([&] { compute(0, 3e38f, 1, -163934.4f); }), 132);
}

// The prepared rows take the arithmetic's steps on the values' parts; they must give
// what the operators give, one value after another, for every kind of operand: any
// bit pattern (zeros, subnormals, infinities, NaNs), a temperature equal or close to
// the reference (cancellation), a product next to -1 (cancellation against the 1), a
// length next to the hot length, and results beyond single precision or below it.
TEST_F(Calculation, PreparedRowsEqualTheOperators) {
  using textio::Extended;
  // The fixed seed gives the same operands on every run, so a reported mismatch can be reproduced.
  std::mt19937 random(20270103);
  // Four sources: any bit pattern, eighths from -12500 to 12500, positive zero with subnormals and
  // the smallest normal numbers, and 1.0 or up to 63 steps above it.
  auto anyFloat = [&] {
    switch (random() % 4) {
      case 0: return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
      case 1: return static_cast<float>(static_cast<int>(random() % 200001) - 100000) / 8;
      case 2: return std::bit_cast<float>(static_cast<std::uint32_t>(random() % 0x1000000));
      default: return std::bit_cast<float>(0x3F800000u + static_cast<std::uint32_t>(random() % 64));
    }
  };
  // Moves the bit pattern by -2 to +2, which for ordinary values means neighbouring floats. From
  // positive zero a downward move wraps round to a NaN pattern.
  auto near = [&](float x) {
    return std::bit_cast<float>(
        static_cast<std::uint32_t>(std::bit_cast<std::uint32_t>(x) + random() % 5 - 2));
  };
  long long compared = 0;
  for (int i = 0; i < 400000; ++i) {
    calc::ExpansionConditions c{anyFloat(), anyFloat(), anyFloat(), anyFloat()};
    switch (i % 5) {
      case 1: c.maxTemperature = near(c.baseTemperature); break;
      case 2: {  // (t - b) * c close to -1
        // With reference 20 and maximum -480 the difference is -500 and the coefficient about
        // 0.002, so adding 1 to the product leaves almost nothing.
        c.baseTemperature = static_cast<float>(random() % 100);
        c.maxTemperature = c.baseTemperature - static_cast<float>(1 + random() % 1000);
        c.coefficient = near(-1.0f / (c.maxTemperature - c.baseTemperature));
        break;
      }
      case 3: c.coefficient = near(1e-5f), c.baseTemperature = 20; break;
      default: break;
    }
    // The order of these steps matters, since each may round in extended precision.
    Extended working(c.maxTemperature);
    working -= Extended(c.baseTemperature);
    working *= Extended(c.coefficient);
    working += Extended(1.0f);
    working *= Extended(c.baseLength);
    unsigned raised = 0;
    const float hotLength = working.toSingle(raised);
    // This continues from the extended value, not from the rounded hotLength.
    working -= Extended(c.baseLength);
    const float elongation = working.toSingle(raised);
    // raised gathers the conditions of both conversions, so a row is skipped if either result is
    // invalid or overflows.
    if ((raised & (textio::condition::invalid | textio::condition::overflow)) != 0) continue;
    const calc::ExpansionResults prepared = calc::Expansion(c).at(c.maxTemperature);
    ++compared;
    // Comparing bits tells -0 from +0 and lets identical NaNs match, which == on floats would not.
    if (std::bit_cast<std::uint32_t>(prepared.hotLength) == std::bit_cast<std::uint32_t>(hotLength) &&
        std::bit_cast<std::uint32_t>(prepared.elongation) == std::bit_cast<std::uint32_t>(elongation))
      continue;
    ADD_FAILURE() << std::hexfloat << "coefficient " << c.coefficient << " reference "
                  << c.baseTemperature << " length " << c.baseLength << " at "
                  << c.maxTemperature << ": " << prepared.hotLength << ", "
                  << prepared.elongation << " for " << hotLength << ", " << elongation;
    // Stopping at the first mismatch may also leave compared too low for the check after the loop.
    break;
  }
  // Guards against a pass in which nearly all rows were skipped: more than half of the 400000 must
  // have been compared.
  EXPECT_GT(compared, 200000);
}

}  // namespace

/*
 * Checks the arithmetic and the stores of textio::Extended, a number with a 64-bit significand, in
 * two ways. Tables of results worked out by hand come first: sums, differences and products, then
 * NaNs, then conversions to single and double. Where the machine has an x87 unit, random operand
 * pairs then go through both Extended and the unit, and the pairs that differ are counted. The
 * second operand of a pair is drawn with the first in view, so that ties and cancellation come up
 * often. Elsewhere that last test is skipped.
 */
#include "number/extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "tests/support/x87.h"

namespace {

using textio::Extended;
namespace condition = textio::condition;

constexpr std::uint64_t one = std::uint64_t{1} << 63;  // the significand of a power of two
// The largest significand: at exponent 0 it is 2 - 2^-63, and one more unit carries into the next
// exponent.
constexpr std::uint64_t allOnes = ~std::uint64_t{0};

// The value is significand * 2^(exponent - 63), so exact(false, -1, one) is 0.5. Callers here pass
// a significand with its top bit set.
Extended exact(bool negative, int exponent, std::uint64_t significand) {
  return Extended::fromRounding(negative, exponent, significand, false, false);
}
Extended positive(int exponent, std::uint64_t significand) {
  return exact(false, exponent, significand);
}

// Comparing these texts tells -0 from +0 and one NaN from another, which a numeric comparison
// would not, and a failure shows the parts. The conditions are left out, so a test that cares
// about them checks them separately.
std::string describe(const Extended& x) {
  char text[96];
  std::snprintf(text, sizeof text, "kind %d %c exponent %" PRId32 " significand %016" PRIx64,
                static_cast<int>(x.kind()), x.negative() ? '-' : '+', x.exponent(),
                x.significand());
  return text;
}

// Results worked out by hand at the rounding cases that matter: ties, carries out of
// the significand, cancellation, signed zeros, the special operands.
TEST(ExtendedTest, Arithmetic) {
  struct Row {
    const char* name;
    Extended result;
    Extended expected;
    unsigned conditions = 0;
  };
  // The negated default gives the -0 that the signed zero rows need; zero - zero would be +0.
  const Extended zero, negativeZero = -Extended();
  const Extended infinity = Extended::infinity(false);
  const Extended invalidNaN = Extended::defaultNaN();
  // At exponent 0 the last significand bit weighs 2^-63, so positive(-64, one) is exactly half a
  // unit and makes a tie. In the cancellation row positive(-1, allOnes) is 1 - 2^-64, which leaves
  // 2^-64 with nothing to round. In the borrow row the unit just below 1 is 2^-64 and slightly
  // more than half of it is taken away, so the result goes down to allOnes and not back up to 1.
  const Row rows[] = {
      {"a tie rounds to even, down", positive(0, one) + positive(-64, one), positive(0, one)},
      {"a tie rounds to even, up", positive(0, one + 1) + positive(-64, one),
       positive(0, one + 2)},
      {"just above a tie rounds up", positive(0, one) + positive(-64, one + 1),
       positive(0, one + 1)},
      {"far below: sticky only", positive(0, one) + positive(-200, allOnes), positive(0, one)},
      {"carry out of the significand", positive(0, allOnes) + positive(-63, one),
       positive(1, one)},
      {"carry by rounding", positive(0, allOnes) + positive(-64, one), positive(1, one)},
      {"cancellation is exact", positive(0, one) - positive(-1, allOnes), positive(-64, one)},
      {"borrow with a sticky remainder", positive(0, one) - positive(-65, one + 1),
       positive(-1, allOnes)},
      {"subtraction keeps the larger sign", positive(0, one) - positive(1, one),
       exact(true, 0, one)},
      {"a product rounded down", positive(0, allOnes) * positive(0, allOnes),
       positive(1, allOnes - 1)},
      {"a product of single values is exact", Extended(3.0f) * Extended(-0.5f),
       exact(true, 0, one | one >> 1)},
      {"x - x is +0", Extended(5.0f) - Extended(5.0f), zero},
      {"-0 + -0 is -0", negativeZero + negativeZero, negativeZero},
      {"-0 - +0 is -0", negativeZero - zero, negativeZero},
      {"+0 + -0 is +0", zero + negativeZero, zero},
      {"a zero product keeps the sign", Extended(-2.0f) * zero, negativeZero},
      {"from binary32: a subnormal", Extended(std::bit_cast<float>(1u)), positive(-149, one)},
      {"from binary64: a subnormal", Extended(std::bit_cast<double>(std::uint64_t{3})),
       positive(-1073, one | one >> 1)},
      {"infinity plus a number", infinity + Extended(-1.0f), infinity},
      {"infinity times a negative", infinity * Extended(-1.0f), -infinity},
      {"infinity minus infinity", Extended::infinity(false) - Extended::infinity(false),
       invalidNaN, condition::invalid},
      {"zero times infinity", zero * infinity, invalidNaN, condition::invalid},
      {"a condition is carried", (zero * infinity) * Extended(2.0f) + Extended(1.0f), invalidNaN,
       condition::invalid},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(describe(row.expected), describe(row.result));
    // Conditions travel inside the value: the last row still has the invalid of its first product
    // after two more operations.
    EXPECT_EQ(row.conditions, row.result.conditions());
  }
}

TEST(ExtendedTest, NotANumbers) {
  // The exponent bits are all ones, the top fraction bit is clear and the payload is 1: a
  // signalling NaN. Converting it is already enough to report invalid.
  const Extended signalling(std::bit_cast<float>(0x7F800001u));
  EXPECT_EQ(condition::invalid, signalling.conditions());
  unsigned conditions = 0;
  // The payload survives and the top fraction bit is now set, so the NaN comes out quiet.
  EXPECT_EQ(0x7FC00001u, std::bit_cast<std::uint32_t>(signalling.toSingle(conditions)));
  EXPECT_EQ(condition::invalid, conditions);
  const Extended quiet(std::bit_cast<double>(std::uint64_t{0xFFF8000000000123}));
  EXPECT_EQ(0u, quiet.conditions());
  // Cleared so that the check after the store sees nothing left from the signalling NaN.
  conditions = 0;
  EXPECT_EQ(0xFFF8000000000123u, std::bit_cast<std::uint64_t>(quiet.toDouble(conditions)));
  EXPECT_EQ(0u, conditions);
  // Of two NaNs the larger significand wins; a NaN passes through a step unchanged.
  const Extended larger(std::bit_cast<float>(0x7FC00100u));
  // Widened to 64 bits, the single's payload 0x100 is shifted up by 40 bits and the double's 0x123
  // by 11, so larger has the larger significand.
  EXPECT_EQ(describe(larger), describe(quiet + larger));
  // quiet is negative and must come back negative: subtracting by adding the negated operand would
  // flip its sign.
  EXPECT_EQ(describe(quiet), describe(Extended(1.0f) - quiet));
  EXPECT_EQ(describe(quiet), describe(quiet * Extended(0.0f)));
  // Of two with the same significand, the positive one, in either order.
  EXPECT_EQ(describe(-quiet), describe(quiet + -quiet));
  EXPECT_EQ(describe(-quiet), describe(quiet * -quiet));
  EXPECT_EQ(describe(-quiet), describe(-quiet - quiet));
}

// Rounding to the stored formats at the ends of their exponents.
TEST(ExtendedTest, Stores) {
  struct Row {
    const char* name;
    Extended value;
    std::uint64_t singleBits, doubleBits;
    unsigned singleConditions, doubleConditions;
  };
  const unsigned overflow = condition::overflow;
  // Each store must round straight from 64 bits. In the row above a binary32 tie the last bit
  // decides: the single is 0x3F800001, while going through the double 0x3FF0000010000000 would
  // lose that bit, leave a tie and give 0x3F800000. Subnormals have fewer bits to keep: 1.75 *
  // 2^-148 is 3.5 steps of 2^-149 and ties to 4.
  const Row rows[] = {
      {"one", positive(0, one), 0x3F800000, 0x3FF0000000000000, 0, 0},
      {"a binary32 tie down", positive(0, one | one >> 24), 0x3F800000, 0x3FF0000010000000, 0, 0},
      {"a binary32 tie up", positive(0, one | one >> 23 | one >> 24), 0x3F800002,
       0x3FF0000030000000, 0, 0},
      {"above a binary32 tie", positive(0, one | one >> 24 | 1), 0x3F800001, 0x3FF0000010000000,
       0, 0},
      {"a binary64 tie", positive(0, one | one >> 53), 0x3F800000, 0x3FF0000000000000, 0, 0},
      {"carry into the next binade", positive(0, allOnes), 0x40000000, 0x4000000000000000, 0, 0},
      {"the largest single", positive(127, 0xFFFFFF0000000000), 0x7F7FFFFF, 0x47EFFFFFE0000000,
       0, 0},
      {"below the single overflow tie", positive(127, 0xFFFFFF7FFFFFFFFF), 0x7F7FFFFF,
       0x47EFFFFFF0000000, 0, 0},
      {"the single overflow tie", positive(127, 0xFFFFFF8000000000), 0x7F800000,
       0x47EFFFFFF0000000, overflow, 0},
      {"negative overflow", exact(true, 128, one), 0xFF800000, 0xC7F0000000000000, overflow, 0},
      {"the double overflow tie", positive(1023, 0xFFFFFFFFFFFFFC00), 0x7F800000,
       0x7FF0000000000000, overflow, overflow},
      {"the largest double", positive(1023, 0xFFFFFFFFFFFFF800), 0x7F800000, 0x7FEFFFFFFFFFFFFF,
       overflow, 0},
      {"the lowest normal single", positive(-126, one), 0x00800000, 0x3810000000000000, 0, 0},
      {"rounds up to the lowest normal", positive(-127, allOnes), 0x00800000, 0x3810000000000000,
       0, 0},
      {"the least subnormal single", positive(-149, one), 0x00000001, 0x36A0000000000000, 0, 0},
      {"half of it ties to zero", exact(true, -150, one), 0x80000000, 0xB690000000000000, 0, 0},
      {"above half of it", positive(-150, one + 1), 0x00000001, 0x3690000000000000, 0, 0},
      {"a subnormal single tie up", positive(-148, one | one >> 1 | one >> 2), 0x00000004,
       0x36BC000000000000, 0, 0},
      {"the least subnormal double", positive(-1074, one), 0, 0x0000000000000001, 0, 0},
      {"half of it", positive(-1075, one), 0, 0, 0, 0},
      {"above half of it", positive(-1075, one + 1), 0, 0x0000000000000001, 0, 0},
      {"far below", exact(true, -5000, allOnes), 0x80000000, 0x8000000000000000, 0, 0},
      {"far above", positive(5000, one), 0x7F800000, 0x7FF0000000000000, overflow, overflow},
      {"infinity is no overflow", Extended::infinity(true), 0xFF800000, 0xFFF0000000000000, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Separate variables, because a value such as -2^128 overflows a single but fits a double.
    unsigned singleConditions = 0, doubleConditions = 0;
    EXPECT_EQ(row.singleBits, std::bit_cast<std::uint32_t>(row.value.toSingle(singleConditions)));
    EXPECT_EQ(row.singleConditions, singleConditions);
    EXPECT_EQ(row.doubleBits, std::bit_cast<std::uint64_t>(row.value.toDouble(doubleConditions)));
    EXPECT_EQ(row.doubleConditions, doubleConditions);
  }
}

#if THERMEXP_HAVE_X87

using testing_support::bitsOf;
using testing_support::X87Bits;

std::string describe(X87Bits bits) { return testing_support::describeX87(bits); }

// Operands of every class: any binary32 or binary64 pattern, and full 64-bit
// significands whose exponents lie close together (ties, carries, cancellation) or
// near the ends of the stored formats.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : random_(seed) {}

  // near is the pair's first operand, or null when that one is being drawn. Five of the nine draws
  // fall to the default case and build a full 64-bit significand.
  Extended next(const Extended* near) {
    switch (random_() % 9) {
      case 8: {
        // NaNs of a few payloads and either sign, so that two often tie.
        const std::uint64_t sign = (random_() & 1) << 63;
        // The payload is 0, 1 or 2, so two such NaNs share a significand about one time in three,
        // which exercises the choice by sign.
        return Extended(std::bit_cast<double>(sign | 0x7FF8000000000000u | random_() % 3));
      }
      case 0:
        return Extended(std::bit_cast<float>(static_cast<std::uint32_t>(random_())));
      case 1:
        return Extended(std::bit_cast<double>(random_()));
      case 2: {
        // Small integers and simple fractions, as the calculation's inputs are.
        const float value = static_cast<float>(static_cast<int>(random_() % 2001) - 1000) /
                            static_cast<float>(1 << (random_() % 12));
        // An integer from -1000 to 1000 over a power of two up to 2048, which a single holds
        // exactly.
        return Extended(value);
      }
      default:
        break;
    }
    const bool negative = (random_() & 1) != 0;
    int exponent;
    if (near != nullptr && near->kind() == Extended::Kind::finite && random_() % 2 == 0) {
      // From 2 above near's exponent down to 67 below it. At 67 below, the smaller operand lies
      // wholly under the other's last bit and can affect a sum by rounding alone.
      exponent = near->exponent() - static_cast<int>(random_() % 70) + 2;
    } else {
      static constexpr int ends[] = {0, -126, -149, 127, -1022, -1074, 1023};
      // Within 4 either way of the chosen end: -149 gives -153 to -145, on both sides of the least
      // subnormal single.
      exponent = ends[random_() % std::size(ends)] + static_cast<int>(random_() % 9) - 4;
    }
    return exact(negative, exponent, significand());
  }

 private:
  // Each case leaves bit 63 set, as a finite value's significand needs. The shift counts stay
  // below 64, since a shift by the full width is undefined.
  std::uint64_t significand() {
    const std::uint64_t bits = random_();
    switch (random_() % 6) {
      case 0: return one;
      case 1: return allOnes << (random_() % 64);
      case 2: return one | (bits >> (random_() % 64));
      case 3: return (one | bits) & (allOnes << (random_() % 64));  // low zeros: ties
      default: return one | bits;
    }
  }
  // One generator feeds all draws, so adding or removing a draw in one branch changes the operands
  // that follow, even with the same seed.
  std::mt19937_64 random_;
};

// The environment variable sets the number of operand pairs; text that does not start with a
// number counts as 0.
long long caseCount() {
  const char* text = std::getenv("THERMEXP_X87_CASES");
  return text != nullptr ? std::atoll(text) : 200000;
}

// Every operation and every store against the x87 unit itself.
TEST(ExtendedTest, EqualsTheX87Unit) {
  testing_support::setUpX87();
  Operands operands(20261221);
  long long mismatches = 0;
  const long long cases = caseCount();
  for (long long i = 0; i < cases; ++i) {
    const Extended a = operands.next(nullptr);
    const Extended b = operands.next(&a);
    const std::string difference = testing_support::x87Difference(a, b);
    // An empty difference means the pair agrees. Mismatches past the twentieth are still counted
    // but not printed, which keeps a broken operation from flooding the log.
    if (difference.empty() || ++mismatches > 20) continue;
    ADD_FAILURE() << describe(bitsOf(a)) << " and " << describe(bitsOf(b)) << ": " << difference;
  }
  std::printf("compared %lld results with the x87 unit (%lld operand pairs)\n",
              cases * testing_support::x87ResultsPerPair, cases);
  EXPECT_EQ(0, mismatches);
}

#else

// Keeps the same test name, so a run without the unit shows a skip and not a missing test.
TEST(ExtendedTest, EqualsTheX87Unit) { GTEST_SKIP() << "no x87 unit on this machine"; }

#endif

}  // namespace

#include "number/binary_fraction.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace {

using textio::BinaryFraction;

BinaryFraction exact(float x) { return BinaryFraction(x); }

float rounded(const BinaryFraction& value, bool& overflow) { return textio::toSingle(value, overflow); }

// A single of any finite value, every exponent as likely, subnormals and zeros among them.
float anySingle(std::mt19937_64& random) {
  for (;;) {
    const float x = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(x)) return x;
  }
}

// The product of two singles is exact in double precision, so the double's own
// conversion rounds it once, through every exponent: subnormals, ties and overflow.
TEST(BinaryFraction, ProductsRoundAsTheExactDoubleProduct) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 200000; ++i) {
    const float a = anySingle(random);
    // Near 1 as often as anywhere, so that many products stay inside single range.
    const float near = 1.0f + static_cast<float>(random() % 8388608) / 8388608.0f;
    const float b = i % 2 == 0 ? anySingle(random)
                               : std::ldexp(near, static_cast<int>(random() % 277) - 150);
    const double product = static_cast<double>(a) * static_cast<double>(b);
    bool overflow = false;
    const float got = rounded(exact(a) * exact(b), overflow);
    const float expected = static_cast<float>(product);
    ASSERT_EQ(overflow, std::isinf(expected)) << a << " * " << b;
    // A product that rounds to zero is +0.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(got),
              std::bit_cast<std::uint32_t>(expected == 0 ? 0.0f : expected))
        << a << " * " << b;
  }
}

// Double rounding from double is innocuous for the sum and the quotient of two
// singles whose result is a normal single: the double's result, rounded, is the
// correctly rounded one.
TEST(BinaryFraction, SumsAndQuotientsRoundOnce) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 200000; ++i) {
    const float a = anySingle(random), b = anySingle(random);
    const float sum = static_cast<float>(static_cast<double>(a) + static_cast<double>(b));
    bool overflow = false;
    if (std::isnormal(sum)) {
      ASSERT_EQ(rounded(exact(a) + exact(b), overflow), sum) << a << " + " << b;
      ASSERT_EQ(rounded(exact(a) - exact(-b), overflow), sum) << a << " - " << -b;
    }
    if (b == 0) continue;
    const float quotient = static_cast<float>(static_cast<double>(a) / static_cast<double>(b));
    if (std::isnormal(quotient)) {
      ASSERT_EQ(textio::quotientToSingle(exact(a), exact(b), overflow), quotient) << a << " / " << b;
    }
  }
}

TEST(BinaryFraction, TiesGoToEvenAndEdgesHold) {
  const float tiny = std::numeric_limits<float>::denorm_min();  // 2^-149
  const float largest = std::numeric_limits<float>::max();
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    BinaryFraction value;
    float expected;
    bool overflow;
  };
  const Case cases[] = {
      {exact(1.0f) + exact(std::ldexp(1.0f, -24)), 1.0f, false},  // a tie, to even: down
      {exact(1.0f) + exact(std::ldexp(3.0f, -24)), 1.0f + std::ldexp(1.0f, -22), false},  // up
      {exact(1.0f) + exact(std::ldexp(1.0f, -24)) + exact(std::ldexp(1.0f, -140)),
       1.0f + std::ldexp(1.0f, -23), false},  // above the tie by the least amount
      {exact(tiny) * exact(0.5f), 0.0f, false},          // half the least subnormal: to even, 0
      {exact(tiny) * exact(0.75f), tiny, false},         // above half of it
      {exact(tiny) * exact(1.5f), 2 * tiny, false},      // 1.5 of it: to even, 2
      {exact(largest) + exact(std::ldexp(1.0f, 103)), infinity, true},  // the tie above the largest
      {exact(largest) + exact(std::ldexp(1.0f, 102)), largest, false},
      {exact(-largest) - exact(largest), -infinity, true},
      {exact(0.1f) - exact(0.1f), 0.0f, false},
      {-(exact(0.0f)), 0.0f, false},  // zero is +0
  };
  for (const Case& c : cases) {
    bool overflow = false;
    const float got = rounded(c.value, overflow);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected)) << got;
    EXPECT_EQ(overflow, c.overflow) << got;
  }
  bool overflow = false;
  // A third, and 100 / 3 + 1: quotients whose remainder never ends.
  EXPECT_EQ(textio::quotientToSingle(exact(1.0f), exact(3.0f), overflow), 1.0f / 3.0f);
  EXPECT_EQ(textio::quotientToSingle(exact(100.0f) + exact(3.0f), exact(3.0f), overflow),
            static_cast<float>(103.0 / 3.0));
  EXPECT_EQ(textio::quotientToSingle(exact(largest), exact(tiny), overflow), infinity);
  EXPECT_TRUE(overflow);
  EXPECT_EQ(compare(exact(0.1f) * exact(3.0f), exact(0.3f)), -1);  // 0.1f * 3 is below 0.3f
  EXPECT_EQ(compare(exact(-2.0f), exact(1.0f)), -1);
  EXPECT_EQ(compare(exact(2.0f) * exact(0.5f), exact(1.0f)), 0);
}

}  // namespace

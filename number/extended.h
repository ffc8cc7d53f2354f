// The working number of the calculation: a 64-bit significand with its integer bit,
// a sign, and an exponent far wider than any step of the calculation needs, every
// result rounded to nearest with ties to even. Integer arithmetic alone, so that
// every machine computes the same bits; on x86-64 they equal the x87 unit's at
// 64-bit precision control for every result inside its exponent range.
#pragma once

#include <bit>
#include <cstdint>

namespace textio {

// The conditions a step raises. A value carries every condition raised on the way
// to it, so a stored result tells whether anything before it failed.
namespace condition {
inline constexpr unsigned invalid = 1;   // inf - inf, 0 * inf, a signalling NaN
inline constexpr unsigned overflow = 2;  // a rounded result beyond the stored format
}  // namespace condition

// The steps of the arithmetic on the parts of finite values that are not zero, the
// operators' own route for such operands; a table's rows take them one after another
// without a value of their own between them.
namespace extended_steps {

inline constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

// |x| = significand * 2^(exponent - 63), the significand's top bit set.
struct Parts {
  std::uint64_t significand = 0;
  std::int32_t exponent = 0;
  bool negative = false;
};

// significand * 2^(exponent - 63) rounded to 64 bits, where the significand's extra
// low bits are given as a round bit and a sticky bit; the significand must have its
// top bit set. Whether to round up (the round bit, and the sticky bit or the lowest
// bit of the significand) is added as a number, not branched on: it is as likely as
// not from one value to the next, which no branch predictor guesses.
inline Parts rounded(bool negative, std::int32_t exponent, std::uint64_t significand,
                     bool roundBit, bool stickyBit) {
  const std::uint64_t up =
      static_cast<std::uint64_t>(roundBit) & (static_cast<std::uint64_t>(stickyBit) | significand);
  significand += up;
  if (significand == 0) {  // carried out of the top: the next power of two
    significand = topBit;
    ++exponent;
  }
  return Parts{significand, exponent, negative};
}

// An unsigned 128-bit number in two halves.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

inline Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  // The compiler's 128-bit product where it has one: the same bits, fewer steps.
  __extension__ typedef unsigned __int128 Product;
  const Product product = static_cast<Product>(a) * b;
  return Wide{static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
#else
  const std::uint64_t aLow = a & 0xFFFFFFFFu, aHigh = a >> 32;
  const std::uint64_t bLow = b & 0xFFFFFFFFu, bHigh = b >> 32;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t highHigh = aHigh * bHigh;
  const std::uint64_t middle = (lowLow >> 32) + (lowHigh & 0xFFFFFFFFu) + (highLow & 0xFFFFFFFFu);
  Wide product;
  product.low = (middle << 32) | (lowLow & 0xFFFFFFFFu);
  product.high = highHigh + (lowHigh >> 32) + (highLow >> 32) + (middle >> 32);
  return product;
#endif
}

// a + b, or parts with a significand of 0 where that is zero (x - x, which is +0).
// The smaller magnitude is shifted into a 128-bit window below the larger's
// significand; bits shifted out of the window are ORed into its lowest bit, which then
// lies far below the rounding position. The parts go in and out by value, in
// registers: through memory, the pieces of a struct stored by one step and loaded
// whole by the next cost more than the step's arithmetic.
inline Parts sumOf(Parts a, Parts b) {
  const bool bLarger =
      a.exponent != b.exponent ? a.exponent < b.exponent : a.significand < b.significand;
  const Parts larger = bLarger ? b : a;
  const Parts smaller = bLarger ? a : b;
  const std::uint64_t distance =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(larger.exponent) - smaller.exponent);
  const std::uint64_t small = smaller.significand;
  std::uint64_t high = 0, low = 0;  // the smaller in the window
  if (distance == 0) {
    high = small;
  } else if (distance < 64) {
    high = small >> distance;
    low = small << (64 - distance);
  } else if (distance == 64) {
    low = small;
  } else if (distance < 128) {
    low = small >> (distance - 64) | ((small << (128 - distance)) != 0 ? 1 : 0);
  } else {
    low = 1;
  }
  std::int32_t exponent = larger.exponent;
  const std::uint64_t large = larger.significand;
  if (a.negative == b.negative) {
    high += large;
    if (high < large) {
      // A carry out of the top: one place to the right, keeping the lost bit.
      low = low >> 1 | high << 63 | (low & 1);
      high = high >> 1 | topBit;
      ++exponent;
    }
  } else {
    if (distance == 0 && large == small) return Parts{};
    high = large - high - (low != 0 ? 1 : 0);
    low = 0 - low;
    if ((high & topBit) == 0) {
      // Not both zero (x - x was answered above), and the top bit clear: shift is
      // 1 to 63 when high holds a bit, 64 to 127 when only low does.
      const int shift = high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(low);
      if (shift >= 64) {
        high = shift < 128 ? low << (shift - 64) : 0;
        low = 0;
      } else if (shift > 0) {
        high = high << shift | low >> (64 - shift);
        low <<= shift;
      }
      exponent -= shift;
    }
  }
  return rounded(larger.negative, exponent, high, (low & topBit) != 0, (low << 1) != 0);
}

inline Parts productOf(Parts a, Parts b) {
  Wide wide = multiplyWide(a.significand, b.significand);
  std::int32_t exponent = a.exponent + b.exponent + 1;
  if ((wide.high & topBit) == 0) {
    wide.high = (wide.high << 1) | (wide.low >> 63);
    wide.low <<= 1;
    --exponent;
  }
  // The 128-bit significand rounded to 64 bits.
  return rounded(a.negative != b.negative, exponent, wide.high, (wide.low & topBit) != 0,
                 (wide.low << 1) != 0);
}

// The value rounded to a normal binary32 where no rounding can overflow or fall
// below the normal numbers; false elsewhere.
inline bool normalSingleOf(Parts x, float& single) {
  if (x.exponent < -126 || x.exponent > 126) return false;
  std::uint64_t kept = x.significand >> 40;
  const bool roundBit = (x.significand >> 39 & 1) != 0;
  const bool sticky = (x.significand & ((std::uint64_t{1} << 39) - 1)) != 0;
  // Up as rounded decides it, without a branch.
  kept += static_cast<std::uint64_t>(roundBit) & (static_cast<std::uint64_t>(sticky) | kept);
  // The integer bit of kept, or its carry, adds to the biased exponent.
  const std::uint32_t bits =
      (static_cast<std::uint32_t>(x.exponent + 126) << 23) + static_cast<std::uint32_t>(kept);
  single = std::bit_cast<float>(bits | (x.negative ? 0x80000000u : 0u));
  return true;
}

// A normal binary32 as parts; false for any other.
inline bool partsOf(float x, Parts& parts) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t biased = bits >> 23 & 0xFF;
  if (biased - 1 >= 254) return false;
  parts = Parts{std::uint64_t{bits} << 40 | topBit, static_cast<std::int32_t>(biased) - 127,
                (bits >> 31) != 0};
  return true;
}

}  // namespace extended_steps

class Extended {
 public:
  enum class Kind : std::uint8_t { zero, finite, infinity, notANumber };

  // +0.
  constexpr Extended() = default;
  // Exactly the value of x; a signalling NaN becomes quiet and raises invalid.
  explicit Extended(float x) {
    extended_steps::Parts normal;
    if (extended_steps::partsOf(x, normal)) {  // a normal number, the usual case
      *this = Extended(normal);
    } else {
      decodeOther(x);
    }
  }
  // A finite value that is not zero, without conditions.
  explicit Extended(const extended_steps::Parts& parts)
      : significand_(parts.significand),
        exponent_(parts.exponent),
        kind_(Kind::finite),
        negative_(parts.negative) {}
  explicit Extended(double x);
  // significand * 2^(exponent - 63) rounded to 64 bits, where the significand's
  // extra low bits are given as a round bit and a sticky bit; the significand must
  // have its top bit set. The building block of exact conversions.
  static Extended fromRounding(bool negative, std::int32_t exponent, std::uint64_t significand,
                               bool roundBit, bool stickyBit) {
    return Extended(extended_steps::rounded(negative, exponent, significand, roundBit, stickyBit));
  }
  // An infinity or the default NaN (the negative quiet NaN with only the top
  // fraction bit set, as the x87 unit produces for an invalid operation).
  static Extended infinity(bool negative);
  static Extended defaultNaN();
  // The default NaN with invalid raised.
  static Extended invalidOperation();
  // The same value carrying these conditions as well.
  Extended withConditions(unsigned conditions) const;

  Kind kind() const { return kind_; }
  bool negative() const { return negative_; }
  // For a finite value: |x| = significand * 2^(exponent - 63), top bit set. For a
  // NaN the significand holds its payload with the integer and quiet bits set.
  std::int32_t exponent() const { return exponent_; }
  std::uint64_t significand() const { return significand_; }
  unsigned conditions() const { return conditions_; }

  // Finite, not zero, and without a condition: the operands of the quick steps.
  bool plain() const { return kind_ == Kind::finite && conditions_ == 0; }
  // A finite value's parts.
  extended_steps::Parts parts() const { return {significand_, exponent_, negative_}; }
  // a + b (or a - b, b's sign being given as bNegative) and a * b of plain operands,
  // the very bits that the operators give them, without asking what kind they are.
  static Extended plainSum(const Extended& a, const Extended& b, bool bNegative);
  static Extended plainProduct(const Extended& a, const Extended& b);

  friend Extended operator+(const Extended& a, const Extended& b);
  friend Extended operator-(const Extended& a, const Extended& b);
  friend Extended operator*(const Extended& a, const Extended& b);
  Extended operator-() const;
  Extended& operator+=(const Extended& b) { return *this = *this + b; }
  Extended& operator-=(const Extended& b) { return *this = *this - b; }
  Extended& operator*=(const Extended& b) { return *this = *this * b; }

  // Rounded to binary32 or binary64 (subnormal results included). The conditions
  // of the value, and overflow where the rounded result is beyond the format's
  // largest finite value (it is then an infinity), are added to conditions.
  float toSingle(unsigned& conditions) const {
    float single = 0;
    // A normal single with no overflow possible, the usual case.
    if (plain() && extended_steps::normalSingleOf(parts(), single)) return single;
    return roundToSingle(conditions);
  }
  double toDouble(unsigned& conditions) const;

  // The same number, kind, sign and bits, and the same conditions.
  friend bool operator==(const Extended& a, const Extended& b) = default;

 private:
  void decodeOther(float x);  // zeros, subnormals, infinities and NaNs
  float roundToSingle(unsigned& conditions) const;  // every case

  std::uint64_t significand_ = 0;
  std::int32_t exponent_ = 0;
  Kind kind_ = Kind::zero;
  bool negative_ = false;
  std::uint8_t conditions_ = 0;
};

inline Extended Extended::plainSum(const Extended& a, const Extended& b, bool bNegative) {
  extended_steps::Parts bParts = b.parts();
  bParts.negative = bNegative;
  const extended_steps::Parts sum = extended_steps::sumOf(a.parts(), bParts);
  if (sum.significand == 0) return Extended();  // x - x is +0
  return Extended(sum);
}

inline Extended Extended::plainProduct(const Extended& a, const Extended& b) {
  return Extended(extended_steps::productOf(a.parts(), b.parts()));
}

}  // namespace textio

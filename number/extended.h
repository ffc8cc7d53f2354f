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

class Extended {
 public:
  enum class Kind : std::uint8_t { zero, finite, infinity, notANumber };

  // +0.
  constexpr Extended() = default;
  // Exactly the value of x; a signalling NaN becomes quiet and raises invalid.
  explicit Extended(float x) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t biased = bits >> 23 & 0xFF;
    if (biased - 1 < 254) {  // a normal number, the usual case
      significand_ = std::uint64_t{bits} << 40 | std::uint64_t{1} << 63;
      exponent_ = static_cast<std::int32_t>(biased) - 127;
      kind_ = Kind::finite;
      negative_ = (bits >> 31) != 0;
    } else {
      decodeOther(x);
    }
  }
  explicit Extended(double x);
  // significand * 2^(exponent - 63) rounded to 64 bits, where the significand's
  // extra low bits are given as a round bit and a sticky bit; the significand must
  // have its top bit set. The building block of exact conversions.
  static Extended fromRounding(bool negative, std::int32_t exponent, std::uint64_t significand,
                               bool roundBit, bool stickyBit) {
    Extended x;
    x.kind_ = Kind::finite;
    x.negative_ = negative;
    if (roundBit && (stickyBit || (significand & 1) != 0)) {
      ++significand;
      if (significand == 0) {  // carried out of the top: the next power of two
        significand = std::uint64_t{1} << 63;
        ++exponent;
      }
    }
    x.significand_ = significand;
    x.exponent_ = exponent;
    return x;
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
    if (kind_ == Kind::finite && exponent_ >= -126 && exponent_ <= 126 && conditions_ == 0) {
      // A normal single with no overflow possible, the usual case.
      std::uint64_t kept = significand_ >> 40;
      const bool roundBit = (significand_ >> 39 & 1) != 0;
      const bool sticky = (significand_ & ((std::uint64_t{1} << 39) - 1)) != 0;
      if (roundBit && (sticky || (kept & 1) != 0)) ++kept;
      const std::uint32_t bits = (static_cast<std::uint32_t>(exponent_ + 126) << 23) +
                                 static_cast<std::uint32_t>(kept);
      return std::bit_cast<float>(bits | (negative_ ? 0x80000000u : 0u));
    }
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

namespace extended_steps {

inline constexpr std::uint64_t topBit = std::uint64_t{1} << 63;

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

// |larger| + |smaller| or |larger| - |smaller| with the given sign, both finite and
// not zero, |larger| >= |smaller|. The smaller is shifted into a 128-bit window
// below the larger's significand; bits shifted out of the window are ORed into its
// lowest bit, which then lies far below the rounding position.
inline Extended addMagnitudes(bool negative, const Extended& larger, const Extended& smaller,
                              bool subtract) {
  const std::uint64_t distance =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(larger.exponent()) - smaller.exponent());
  const std::uint64_t small = smaller.significand();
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
  std::int32_t exponent = larger.exponent();
  const std::uint64_t large = larger.significand();
  if (!subtract) {
    high += large;
    if (high < large) {
      // A carry out of the top: one place to the right, keeping the lost bit.
      low = low >> 1 | high << 63 | (low & 1);
      high = high >> 1 | topBit;
      ++exponent;
    }
  } else {
    if (distance == 0 && large == small) return Extended();  // x - x is +0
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
  return Extended::fromRounding(negative, exponent, high, (low & topBit) != 0, (low << 1) != 0);
}

}  // namespace extended_steps

inline Extended Extended::plainSum(const Extended& a, const Extended& b, bool bNegative) {
  const bool bLarger = a.exponent_ != b.exponent_ ? a.exponent_ < b.exponent_
                                                  : a.significand_ < b.significand_;
  return extended_steps::addMagnitudes(bLarger ? bNegative : a.negative_, bLarger ? b : a,
                                       bLarger ? a : b, a.negative_ != bNegative);
}

inline Extended Extended::plainProduct(const Extended& a, const Extended& b) {
  extended_steps::Wide wide = extended_steps::multiplyWide(a.significand_, b.significand_);
  std::int32_t exponent = a.exponent_ + b.exponent_ + 1;
  if ((wide.high & extended_steps::topBit) == 0) {
    wide.high = (wide.high << 1) | (wide.low >> 63);
    wide.low <<= 1;
    --exponent;
  }
  // The 128-bit significand rounded to 64 bits.
  return fromRounding(a.negative_ != b.negative_, exponent, wide.high,
                      (wide.low & extended_steps::topBit) != 0, (wide.low << 1) != 0);
}

}  // namespace textio

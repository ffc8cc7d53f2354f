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

}  // namespace textio

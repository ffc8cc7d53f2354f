/*
 * Does exact arithmetic on signed integers times powers of two, and rounds only when a single is
 * asked for. Sums bring both operands to one exponent, products add the exponents, and a
 * comparison takes the sign of the exact difference. The quotient comes from a long division that
 * yields a few bits more than a single holds, with the remainder deciding what those bits cannot.
 * Magnitudes are trimmed after each step, because comparison and bit length trust the count of
 * used limbs.
 */
#include "number/binary_fraction.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace textio {

namespace {

// A magnitude: limbs of 32 bits, lowest first, the top used one not zero.
struct Magnitude {
  std::array<std::uint32_t, BinaryFraction::limbCount> limbs{};
  std::size_t used = 0;

  void trim() {
    while (used > 0 && limbs[used - 1] == 0) --used;
  }
  std::size_t bitLength() const {
    if (used == 0) return 0;
    return 32 * (used - 1) + static_cast<std::size_t>(std::bit_width(limbs[used - 1]));
  }
};

// Every caller stays inside the room (see limbCount); a magnitude beyond it is a
// fault of the program, not of its input.
[[noreturn]] void beyondRoom() { std::abort(); }

Magnitude shiftedLeft(const Magnitude& value, std::size_t bits) {
  if (value.used == 0) return value;
  const std::size_t limbs = bits / 32;
  const unsigned within = static_cast<unsigned>(bits % 32);
  // Asks for one limb beyond the whole-limb shift, for the bits that cross a limb boundary, even
  // if that limb turns out zero and is trimmed. For example, 0x80000001 shifted by 36 gives limbs
  // 0, 0x10 and 8.
  if (value.used + limbs + 1 > BinaryFraction::limbCount) beyondRoom();
  Magnitude out;
  for (std::size_t i = 0; i < value.used; ++i) {
    const std::uint64_t wide = std::uint64_t{value.limbs[i]} << within;
    out.limbs[i + limbs] |= static_cast<std::uint32_t>(wide);
    out.limbs[i + limbs + 1] |= static_cast<std::uint32_t>(wide >> 32);
  }
  out.used = value.used + limbs + 1;
  out.trim();
  return out;
}

int compareMagnitudes(const Magnitude& a, const Magnitude& b) {
  // More used limbs mean a larger value only because the top used limb is never zero.
  if (a.used != b.used) return a.used < b.used ? -1 : 1;
  for (std::size_t i = a.used; i-- > 0;)
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  return 0;
}

Magnitude sum(const Magnitude& a, const Magnitude& b) {
  Magnitude out;
  const std::size_t used = a.used > b.used ? a.used : b.used;
  if (used + 1 > BinaryFraction::limbCount) beyondRoom();
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < used; ++i) {
    carry += std::uint64_t{a.limbs[i]} + b.limbs[i];
    out.limbs[i] = static_cast<std::uint32_t>(carry);
    carry >>= 32;
  }
  out.limbs[used] = static_cast<std::uint32_t>(carry);
  out.used = used + 1;
  out.trim();
  return out;
}

// a - b, for a >= b.
Magnitude difference(const Magnitude& a, const Magnitude& b) {
  Magnitude out;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < a.used; ++i) {
    // Limbs of b above its used count are zero, so the loop can run over all of a. With a >= b no
    // borrow is left at the end.
    std::int64_t digit = std::int64_t{a.limbs[i]} - b.limbs[i] - borrow;
    borrow = digit < 0 ? 1 : 0;
    if (digit < 0) digit += std::int64_t{1} << 32;
    out.limbs[i] = static_cast<std::uint32_t>(digit);
  }
  out.used = a.used;
  out.trim();
  return out;
}

Magnitude product(const Magnitude& a, const Magnitude& b) {
  Magnitude out;
  if (a.used == 0 || b.used == 0) return out;
  if (a.used + b.used > BinaryFraction::limbCount) beyondRoom();
  for (std::size_t i = 0; i < a.used; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.used; ++j) {
      // Cannot overflow: the largest product of two limbs plus two more full limbs is exactly 2^64
      // - 1.
      carry += std::uint64_t{a.limbs[i]} * b.limbs[j] + out.limbs[i + j];
      out.limbs[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    out.limbs[i + b.used] = static_cast<std::uint32_t>(carry);
  }
  out.used = a.used + b.used;
  out.trim();
  return out;
}

}  // namespace

BinaryFraction::BinaryFraction(float x) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const std::uint32_t biased = bits >> 23 & 0xFF;
  std::uint32_t significand = bits & 0x7FFFFF;
  if (biased != 0) significand |= 0x800000;
  negative_ = (bits >> 31) != 0;
  // The significand is read as an integer, so the exponent is 23 lower than the usual one: 1.0
  // becomes 0x800000 * 2^-23. Subnormals have no hidden bit and share the exponent of the lowest
  // normals, -149.
  exponent_ = (biased != 0 ? static_cast<int>(biased) : 1) - 150;
  limbs_[0] = significand;
  used_ = significand != 0 ? 1 : 0;
}

int BinaryFraction::sign() const {
  // Zero is told by the limbs alone, as a zero made from -0.0 or by negation can still have its
  // negative flag set.
  if (used_ == 0) return 0;
  return negative_ ? -1 : 1;
}

BinaryFraction BinaryFraction::operator-() const {
  BinaryFraction out = *this;
  out.negative_ = !negative_;
  return out;
}

namespace {

Magnitude magnitudeOf(const std::array<std::uint32_t, BinaryFraction::limbCount>& limbs,
                      std::size_t used) {
  Magnitude out;
  out.limbs = limbs;
  out.used = used;
  return out;
}

}  // namespace

BinaryFraction operator+(const BinaryFraction& a, const BinaryFraction& b) {
  // A zero made from a single has exponent -149, which would otherwise force a long and useless
  // shift of the other operand.
  if (a.used_ == 0) return b;
  if (b.used_ == 0) return a;
  // Both on the lower exponent of the two.
  const int exponent = a.exponent_ < b.exponent_ ? a.exponent_ : b.exponent_;
  // For 1.5 + 0.25 the exponents are -23 and -25, so 0xC00000 is shifted by 2 to 0x3000000; adding
  // 0x800000 gives 0x3800000 * 2^-25, which is 1.75.
  const Magnitude x =
      shiftedLeft(magnitudeOf(a.limbs_, a.used_), static_cast<std::size_t>(a.exponent_ - exponent));
  const Magnitude y =
      shiftedLeft(magnitudeOf(b.limbs_, b.used_), static_cast<std::size_t>(b.exponent_ - exponent));
  Magnitude total;
  bool negative = a.negative_;
  if (a.negative_ == b.negative_) {
    total = sum(x, y);
  } else if (compareMagnitudes(x, y) >= 0) {
    total = difference(x, y);
  } else {
    total = difference(y, x);
    negative = b.negative_;
  }
  BinaryFraction out;
  out.limbs_ = total.limbs;
  out.used_ = total.used;
  out.negative_ = total.used != 0 && negative;
  out.exponent_ = exponent;
  return out;
}

BinaryFraction operator*(const BinaryFraction& a, const BinaryFraction& b) {
  const Magnitude total = product(magnitudeOf(a.limbs_, a.used_), magnitudeOf(b.limbs_, b.used_));
  BinaryFraction out;
  out.limbs_ = total.limbs;
  out.used_ = total.used;
  out.negative_ = total.used != 0 && a.negative_ != b.negative_;
  out.exponent_ = a.exponent_ + b.exponent_;
  return out;
}

int compare(const BinaryFraction& a, const BinaryFraction& b) { return (a - b).sign(); }

float quotientToSingle(const BinaryFraction& a, const BinaryFraction& b, bool& overflow) {
  overflow = false;
  if (b.used_ == 0) beyondRoom();
  if (a.used_ == 0) return 0.0f;
  const bool negative = a.negative_ != b.negative_;
  Magnitude dividend = magnitudeOf(a.limbs_, a.used_);
  Magnitude divisor = magnitudeOf(b.limbs_, b.used_);
  // Shifted so that the integer quotient has 26 or 27 bits: two more than a single
  // keeps, the rest of the division told by whether a remainder is left.
  const int shift = static_cast<int>(divisor.bitLength()) - static_cast<int>(dividend.bitLength()) + 26;
  // Only left shifts are used, so no bit of either operand is lost; a negative shift scales the
  // divisor instead.
  if (shift >= 0) dividend = shiftedLeft(dividend, static_cast<std::size_t>(shift));
  else divisor = shiftedLeft(divisor, static_cast<std::size_t>(-shift));
  std::uint64_t quotient = 0;
  // Binary long division: each step subtracts the shifted divisor where it fits, and what stays in
  // dividend is the remainder.
  for (int bit = 27; bit >= 0; --bit) {
    const Magnitude step = shiftedLeft(divisor, static_cast<std::size_t>(bit));
    if (compareMagnitudes(dividend, step) >= 0) {
      dividend = difference(dividend, step);
      quotient |= std::uint64_t{1} << bit;
    }
  }
  const bool sticky = dividend.used != 0;
  // The value is (quotient + a part below 1 where sticky) * 2^scale.
  const int scale = a.exponent_ - b.exponent_ - shift;
  const int bits = static_cast<int>(std::bit_width(quotient));
  const int leading = bits - 1 + scale;  // the exponent of the leading bit
  // A single keeps 24 bits, fewer below 2^-126, none below 2^-149.
  const int kept = leading >= -126 ? 24 : leading + 150;
  const int dropped = bits - kept;  // at least 2
  std::uint64_t result = 0;
  // A shift by 64 or more is undefined, so 64 is handled apart and anything larger leaves zero.
  // The quotient is below 2^27, far under half in both cases.
  if (dropped <= 64) {
    const std::uint64_t rest = dropped == 64 ? quotient : quotient & ((std::uint64_t{1} << dropped) - 1);
    const std::uint64_t half = std::uint64_t{1} << (dropped - 1);
    result = dropped == 64 ? 0 : quotient >> dropped;
    // For 1 / 3 the quotient is 44739242 with a remainder and 2 bits are dropped: rest and half
    // are both 2, sticky breaks the tie upward, and the result is 11184811 * 2^-25.
    if (rest > half || (rest == half && (sticky || (result & 1) != 0))) ++result;
  }
  const int resultExponent = scale + dropped;
  // Tested after rounding, since rounding up can carry to 2^24 and so past the largest single.
  if (result != 0 && static_cast<int>(std::bit_width(result)) + resultExponent > 128) {
    overflow = true;
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  }
  // Exact: the result is at most 2^24, and the bits a subnormal cannot hold are already gone, so
  // nothing is rounded twice.
  const float magnitude = std::ldexp(static_cast<float>(result), resultExponent);
  return negative && result != 0 ? -magnitude : magnitude;
}

float toSingle(const BinaryFraction& value, bool& overflow) {
  // Dividing by one sends the value through the same single rounding.
  return quotientToSingle(value, BinaryFraction(1.0f), overflow);
}

}  // namespace textio

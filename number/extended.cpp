/*
 * Converts singles and doubles to Extended and back, and settles the sums and products in which a
 * zero, an infinity or a NaN takes part. Finite operands are handed on to plainSum and
 * plainProduct. Conditions such as invalid and overflow travel inside the values: each operation
 * merges those of its operands into its result, and rounding to a single or double adds them to
 * the caller's set.
 */
#include "number/extended.h"

#include <bit>

namespace textio {

namespace {

using extended_steps::topBit;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

// The x87 rule for a NaN operand: the NaN operand, or of two the one with the
// larger significand, and of two with the same significand the positive one. Both
// are quiet here: a signalling NaN was quieted when it became an Extended.
Extended propagateNaN(const Extended& a, const Extended& b) {
  // At least one operand must be a NaN; if a is not, b is returned unchecked.
  if (a.kind() != Extended::Kind::notANumber) return b;
  if (b.kind() != Extended::Kind::notANumber) return a;
  if (a.significand() != b.significand()) return b.significand() > a.significand() ? b : a;
  return a.negative() ? b : a;
}

// Rounds to nearest, ties to even, and gives the bit pattern. Conditions are only added to, so the
// caller clears them when it wants a fresh set.
template <int precision, int exponentBits>
std::uint64_t roundToBinary(const Extended& x, unsigned& conditions) {
  constexpr int bias = (1 << (exponentBits - 1)) - 1;
  constexpr int fractionBits = precision - 1;
  constexpr std::uint64_t signBit = std::uint64_t{1} << (fractionBits + exponentBits);
  constexpr std::uint64_t infinityBits = std::uint64_t{(1 << exponentBits) - 1} << fractionBits;
  constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
  conditions |= x.conditions();
  const std::uint64_t sign = x.negative() ? signBit : 0;
  switch (x.kind()) {
    case Extended::Kind::zero:
      return sign;
    case Extended::Kind::infinity:
      return sign | infinityBits;
    case Extended::Kind::notANumber:
      // Keeps the top bits of the NaN's significand; the mask removes the integer bit, which these
      // formats do not store.
      return sign | infinityBits | ((x.significand() >> (64 - precision)) & fractionMask);
    case Extended::Kind::finite:
      break;
  }
  const std::int64_t exponent = x.exponent();
  if (exponent > bias) {
    conditions |= condition::overflow;
    return sign | infinityBits;
  }
  constexpr std::int64_t lowestNormal = 1 - bias;
  // A normal value drops 40 bits for a single and 11 for a double; a subnormal drops one more for
  // each power of two below the lowest normal. For 2^-149 as a single the shift is 63, which
  // leaves kept at 1, the smallest subnormal.
  const std::int64_t shift =
      (64 - precision) + (exponent < lowestNormal ? lowestNormal - exponent : 0);
  const std::uint64_t significand = x.significand();
  std::uint64_t kept = 0;
  bool roundBit = false, sticky = true;
  // Shifting by 64 is undefined, so this case is apart: the top bit is then worth half the
  // smallest subnormal. With a still larger shift the starting values stand, and the result is a
  // zero with its sign.
  if (shift == 64) {
    roundBit = (significand & topBit) != 0;
    sticky = (significand << 1) != 0;
  } else if (shift < 64) {
    kept = significand >> shift;
    roundBit = ((significand >> (shift - 1)) & 1) != 0;
    sticky = (significand & ((std::uint64_t{1} << (shift - 1)) - 1)) != 0;
  }
  if (roundBit && (sticky || (kept & 1) != 0)) ++kept;
  // A subnormal that rounds up to the lowest normal, or a normal whose rounding
  // carries into the next binade, both come out right by the addition.
  std::uint64_t bits = kept;
  // The leading bit of kept lands on the lowest exponent bit and adds one there, hence the - 1.
  // For 1.0 as a single, 0x800000 plus 126 << 23 gives 0x3F800000.
  if (exponent >= lowestNormal)
    bits += static_cast<std::uint64_t>(exponent + bias - 1) << fractionBits;
  // Reached when rounding carries out of the highest binade: for a single, a kept of 0x1000000 at
  // exponent 127 adds up to exactly 0x7F800000.
  if (bits >= infinityBits) {
    conditions |= condition::overflow;
    bits = infinityBits;
  }
  return sign | bits;
}

// Writes only what the kind needs, so the outputs must start out as those of a zero: for a zero
// only the sign is set, and for an infinity the sign and kind.
template <int precision, int exponentBits>
void decodeBinary(std::uint64_t bits, bool& negative, Extended::Kind& kind, std::int32_t& exponent,
                  std::uint64_t& significand, std::uint8_t& conditions) {
  constexpr int bias = (1 << (exponentBits - 1)) - 1;
  constexpr int fractionBits = precision - 1;
  constexpr std::uint64_t fractionMask = (std::uint64_t{1} << fractionBits) - 1;
  constexpr std::uint64_t allOnes = (std::uint64_t{1} << exponentBits) - 1;
  negative = ((bits >> (fractionBits + exponentBits)) & 1) != 0;
  const std::uint64_t biased = (bits >> fractionBits) & allOnes;
  const std::uint64_t fraction = bits & fractionMask;
  if (biased == allOnes) {
    if (fraction == 0) {
      kind = Extended::Kind::infinity;
      return;
    }
    kind = Extended::Kind::notANumber;
    significand = topBit | (fraction << (64 - precision));
    // The quiet bit has to be tested before it is set, as that is the only sign of a signalling
    // NaN.
    if ((significand & quietBit) == 0) conditions |= condition::invalid;
    significand |= quietBit;
    return;
  }
  if (biased == 0 && fraction == 0) return;  // a zero
  kind = Extended::Kind::finite;
  if (biased == 0) {
    // Moves the first set bit up to bit 63 and lowers the exponent to match. The smallest single
    // subnormal has fraction 1, so it is shifted by 63 and gets exponent -149.
    const int leading = std::countl_zero(fraction);
    significand = fraction << leading;
    exponent = static_cast<std::int32_t>(63 - leading - fractionBits + 1 - bias);
  } else {
    significand = topBit | (fraction << (63 - fractionBits));
    exponent = static_cast<std::int32_t>(biased) - bias;
  }
}

}  // namespace

void Extended::decodeOther(float x) {
  decodeBinary<24, 8>(std::bit_cast<std::uint32_t>(x), negative_, kind_, exponent_, significand_,
                      conditions_);
}

Extended::Extended(double x) {
  decodeBinary<53, 11>(std::bit_cast<std::uint64_t>(x), negative_, kind_, exponent_,
                       significand_, conditions_);
}

Extended Extended::infinity(bool negative) {
  Extended x;
  x.kind_ = Kind::infinity;
  x.negative_ = negative;
  return x;
}

// The NaN that x87 gives for an invalid operation: negative, with only the top two significand
// bits set. Rounded to a single it is 0xFFC00000.
Extended Extended::defaultNaN() {
  Extended x;
  x.kind_ = Kind::notANumber;
  x.negative_ = true;
  x.significand_ = topBit | quietBit;
  return x;
}

Extended Extended::invalidOperation() {
  Extended x = defaultNaN();
  x.conditions_ = condition::invalid;
  return x;
}

Extended Extended::withConditions(unsigned conditions) const {
  Extended x = *this;
  x.conditions_ = static_cast<std::uint8_t>(x.conditions_ | conditions);
  return x;
}

Extended Extended::operator-() const {
  Extended x = *this;
  x.negative_ = !x.negative_;
  return x;
}

namespace {

// a + b with b's sign given: b's own for a sum, the other for a difference.
Extended addSigned(const Extended& a, const Extended& b, bool bNegative) {
  using Kind = Extended::Kind;
  if (a.plain() && b.plain()) return Extended::plainSum(a, b, bNegative);
  Extended sum;
  if (a.kind() == Kind::notANumber || b.kind() == Kind::notANumber) {
    sum = propagateNaN(a, b);  // a NaN keeps its sign
  } else if (a.kind() == Kind::infinity || b.kind() == Kind::infinity) {
    // The signs are compared after a difference has flipped b's, so infinity minus infinity is
    // invalid while infinity plus infinity stays infinite.
    if (a.kind() == Kind::infinity && b.kind() == Kind::infinity && a.negative() != bNegative) {
      sum = Extended::invalidOperation();
    } else {
      sum = a.kind() == Kind::infinity ? a : Extended::infinity(bNegative);
    }
  } else if (a.kind() == Kind::zero || b.kind() == Kind::zero) {
    if (a.kind() != Kind::zero) {
      sum = a;
    } else if (b.kind() != Kind::zero) {
      // The flipped sign must reach the result: 0 - 3 returns -b, which is -3.
      sum = bNegative == b.negative() ? b : -b;
    } else if (a.negative() && bNegative) {
      sum = -Extended();  // -0 only from -0 + -0
    }
  } else {
    sum = Extended::plainSum(a, b, bNegative);  // finite, with conditions to carry
  }
  return sum.withConditions(a.conditions() | b.conditions());
}

}  // namespace

Extended operator+(const Extended& a, const Extended& b) { return addSigned(a, b, b.negative_); }

// The flip is passed as a flag instead of negating b, so that a NaN in b comes through with its
// own sign.
Extended operator-(const Extended& a, const Extended& b) { return addSigned(a, b, !b.negative_); }

Extended operator*(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  const bool negative = a.negative_ != b.negative_;
  Extended product;
  if (a.kind_ == Kind::finite && b.kind_ == Kind::finite) {
    product = Extended::plainProduct(a, b);
  } else if (a.kind_ == Kind::notANumber || b.kind_ == Kind::notANumber) {
    product = propagateNaN(a, b);
  } else if (a.kind_ == Kind::infinity || b.kind_ == Kind::infinity) {
    if (a.kind_ == Kind::zero || b.kind_ == Kind::zero) {
      product = Extended::invalidOperation();
    } else {
      product = Extended::infinity(negative);
    }
  } else {
    product.negative_ = negative;  // a zero
  }
  // Merged with |= so that an invalid raised just above, for zero times infinity, is kept.
  product.conditions_ |= a.conditions_ | b.conditions_;
  return product;
}

float Extended::roundToSingle(unsigned& conditions) const {
  return std::bit_cast<float>(static_cast<std::uint32_t>(roundToBinary<24, 8>(*this, conditions)));
}

double Extended::toDouble(unsigned& conditions) const {
  return std::bit_cast<double>(roundToBinary<53, 11>(*this, conditions));
}

}  // namespace textio

#include "number/extended.h"

#include <bit>

namespace textio {

namespace {

constexpr std::uint64_t topBit = std::uint64_t{1} << 63;
constexpr std::uint64_t quietBit = std::uint64_t{1} << 62;

// An unsigned 128-bit number in two halves.
struct Wide {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
};

Wide multiplyWide(std::uint64_t a, std::uint64_t b) {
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

// The 128-bit significand w (top bit set) of value w * 2^(exponent - 127) rounded
// to 64 bits.
Extended roundWide(bool negative, std::int32_t exponent, Wide w) {
  return Extended::fromRounding(negative, exponent, w.high, (w.low & topBit) != 0,
                                (w.low << 1) != 0);
}

bool magnitudeBelow(const Extended& a, const Extended& b) {
  if (a.exponent() != b.exponent()) return a.exponent() < b.exponent();
  return a.significand() < b.significand();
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

// The x87 rule for a NaN operand: the NaN operand, or of two the one with the
// larger significand, and of two with the same significand the positive one. Both
// are quiet here: a signalling NaN was quieted when it became an Extended.
Extended propagateNaN(const Extended& a, const Extended& b) {
  if (a.kind() != Extended::Kind::notANumber) return b;
  if (b.kind() != Extended::Kind::notANumber) return a;
  if (a.significand() != b.significand()) return b.significand() > a.significand() ? b : a;
  return a.negative() ? b : a;
}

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
  const std::int64_t shift =
      (64 - precision) + (exponent < lowestNormal ? lowestNormal - exponent : 0);
  const std::uint64_t significand = x.significand();
  std::uint64_t kept = 0;
  bool roundBit = false, sticky = true;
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
  if (exponent >= lowestNormal)
    bits += static_cast<std::uint64_t>(exponent + bias - 1) << fractionBits;
  if (bits >= infinityBits) {
    conditions |= condition::overflow;
    bits = infinityBits;
  }
  return sign | bits;
}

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
    if ((significand & quietBit) == 0) conditions |= condition::invalid;
    significand |= quietBit;
    return;
  }
  if (biased == 0 && fraction == 0) return;  // a zero
  kind = Extended::Kind::finite;
  if (biased == 0) {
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
  const bool bLarger = magnitudeBelow(a, b);
  if (a.kind() == Kind::finite && b.kind() == Kind::finite &&
      (a.conditions() | b.conditions()) == 0) {
    return addMagnitudes(bLarger ? bNegative : a.negative(), bLarger ? b : a, bLarger ? a : b,
                         a.negative() != bNegative);
  }
  Extended sum;
  if (a.kind() == Kind::notANumber || b.kind() == Kind::notANumber) {
    sum = propagateNaN(a, b);  // a NaN keeps its sign
  } else if (a.kind() == Kind::infinity || b.kind() == Kind::infinity) {
    if (a.kind() == Kind::infinity && b.kind() == Kind::infinity && a.negative() != bNegative) {
      sum = Extended::invalidOperation();
    } else {
      sum = a.kind() == Kind::infinity ? a : Extended::infinity(bNegative);
    }
  } else if (a.kind() == Kind::zero || b.kind() == Kind::zero) {
    if (a.kind() != Kind::zero) {
      sum = a;
    } else if (b.kind() != Kind::zero) {
      sum = bNegative == b.negative() ? b : -b;
    } else if (a.negative() && bNegative) {
      sum = -Extended();  // -0 only from -0 + -0
    }
  } else {
    sum = addMagnitudes(bLarger ? bNegative : a.negative(), bLarger ? b : a, bLarger ? a : b,
                        a.negative() != bNegative);
  }
  return sum.withConditions(a.conditions() | b.conditions());
}

}  // namespace

Extended operator+(const Extended& a, const Extended& b) { return addSigned(a, b, b.negative_); }

Extended operator-(const Extended& a, const Extended& b) { return addSigned(a, b, !b.negative_); }

Extended operator*(const Extended& a, const Extended& b) {
  using Kind = Extended::Kind;
  const bool negative = a.negative_ != b.negative_;
  Extended product;
  if (a.kind_ == Kind::finite && b.kind_ == Kind::finite) {
    Wide wide = multiplyWide(a.significand_, b.significand_);
    std::int32_t exponent = a.exponent_ + b.exponent_ + 1;
    if ((wide.high & topBit) == 0) {
      wide.high = (wide.high << 1) | (wide.low >> 63);
      wide.low <<= 1;
      --exponent;
    }
    product = roundWide(negative, exponent, wide);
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

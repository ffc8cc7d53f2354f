#include "records/field_conversion.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "number/extended.h"
#include "records/failures.h"

namespace textio {

namespace {

constexpr std::size_t longestReal = 100;
constexpr long largestPower = 330;
constexpr long smallestPower = -400;

int digitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  return 99;
}

bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int convertInteger(std::string_view text, std::int32_t& target) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t value = 0;
  std::uint64_t limit = 2147483647u;
  std::uint64_t radix = 10;
  bool radixForm = false;
  for (; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '#') {
      if (radixForm) return failure::secondRadixMark;
      if (value == 1 || value > 36) return failure::radixOutOfRange;
      radix = value == 0 ? 16 : value;
      radixForm = true;
      if (radix != 10) limit = 4294967295u;
      value = 0;
      continue;
    }
    int digit = radixForm ? digitValue(byte) : (byte >= '0' && byte <= '9' ? byte - '0' : 99);
    if (digit >= static_cast<int>(radix)) return failure::invalidIntegerCharacter;
    value = value * radix + static_cast<std::uint64_t>(digit);
    if (value > limit) return failure::integerTooLarge;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  target = static_cast<std::int32_t>(bits);
  return 0;
}

namespace {

// A natural number in 32-bit limbs, lowest first, long enough for digits * 5^330 and
// for digits * 2^k with k as large as a quotient by 5^400 of 66 bits needs.
struct Natural {
  static constexpr int capacity = 40;
  std::uint32_t limbs[capacity] = {};
  int used = 0;  // limbs[used - 1] is the highest that is not zero

  void multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < used; ++i) {
      const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
      limbs[i] = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs[used++] = static_cast<std::uint32_t>(carry);
  }
  // Divides by divisor; true where the remainder is not zero.
  bool divideBy(std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (int i = used - 1; i >= 0; --i) {
      const std::uint64_t part = remainder << 32 | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    while (used > 0 && limbs[used - 1] == 0) --used;
    return remainder != 0;
  }
  std::uint32_t limb(int i) const { return i >= 0 ? limbs[i] : 0; }
};

constexpr std::uint32_t powersOfFive[] = {1,         5,          25,        125,      625,
                                          3125,      15625,      78125,     390625,   1953125,
                                          9765625,   48828125,   244140625, 1220703125};
constexpr int largestFivePower = 13;  // 5^13 is the largest power of five in 32 bits

}  // namespace

Extended decimalValue(std::uint64_t digits, int power) {
  // A whole number below 2^64 is exact: the usual field.
  if (power >= 0 && power <= 19) {
    std::uint64_t whole = digits;
    int scaled = 0;
    while (scaled < power && whole <= ~std::uint64_t{0} / 10) {
      whole *= 10;
      ++scaled;
    }
    if (scaled == power) {
      const int leading = std::countl_zero(whole);
      return Extended::fromRounding(false, 63 - leading, whole << leading, false, false);
    }
  }
  Natural value;
  value.limbs[0] = static_cast<std::uint32_t>(digits);
  value.limbs[1] = static_cast<std::uint32_t>(digits >> 32);
  value.used = value.limbs[1] != 0 ? 2 : 1;
  // value * 2^binaryExponent, with sticky telling whether a division left a remainder.
  int binaryExponent = power;
  bool sticky = false;
  if (power >= 0) {
    for (int left = power; left > 0; left -= largestFivePower)
      value.multiplyBy(powersOfFive[left < largestFivePower ? left : largestFivePower]);
  } else {
    // digits * 2^(32 * extra) / 5^n keeps at least 66 bits: one more than the
    // significand and the round bit need. 5^n has at most n * 2.322 + 1 bits.
    const int divided = -power;
    const int digitBits = 64 - std::countl_zero(digits);
    const int needed = 66 + divided * 2322 / 1000 + 1 - digitBits;
    const int extra = needed > 0 ? (needed + 31) / 32 : 0;
    for (int i = value.used - 1; i >= 0; --i) value.limbs[i + extra] = value.limbs[i];
    for (int i = 0; i < extra; ++i) value.limbs[i] = 0;
    value.used += extra;
    binaryExponent -= 32 * extra;
    for (int left = divided; left > 0; left -= largestFivePower)
      sticky |= value.divideBy(powersOfFive[left < largestFivePower ? left : largestFivePower]);
  }
  // The highest 128 bits, moved up until the top bit is set; every lower limb only
  // counts as sticky.
  const int top = value.used - 1;
  const int leading = std::countl_zero(value.limbs[top]);
  std::uint64_t high = std::uint64_t{value.limb(top)} << 32 | value.limb(top - 1);
  std::uint64_t low = std::uint64_t{value.limb(top - 2)} << 32 | value.limb(top - 3);
  for (int i = 0; i < top - 3; ++i) sticky |= value.limbs[i] != 0;
  if (leading > 0) {
    high = high << leading | low >> (64 - leading);
    low <<= leading;
  }
  const int exponent = 32 * top + 31 - leading + binaryExponent;
  return Extended::fromRounding(false, exponent, high, (low >> 63) != 0,
                                (low << 1) != 0 || sticky);
}

namespace {

// The digits of a real field before its exponent: value = digits * 10^scale.
struct RealMantissa {
  std::uint64_t digits = 0;
  long scale = 0;
  bool point = false;
};

// Reads the mantissa's digits and point from i on, up to the first other byte (or a
// second point, which is left over). The first 18 significant digits make the
// integer; later digits and the point only move the decimal exponent. Gives 0, or
// the failure of a second point with no digit before it.
int readMantissa(std::string_view text, std::size_t& i, RealMantissa& m) {
  int significant = 0;
  bool anyDigit = false, nonZero = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      anyDigit = true;
      if (c != '0') nonZero = true;
      if (!nonZero) {
        if (m.point) --m.scale;
      } else if (significant < 18) {
        m.digits = m.digits * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (m.point) --m.scale;
      } else if (!m.point) {
        ++m.scale;
      }
    } else if (c == '.') {
      if (!m.point) {
        m.point = true;
      } else {
        if (!anyDigit) return failure::pointWithoutDigits;
        return 0;  // left over: judged by the caller
      }
    } else {
      return 0;
    }
  }
  return 0;
}

// Reads the exponent part at i, if one starts there: a letter with an optional
// sign, or a sign alone, then at least one digit. Gives 0, or the failure of an
// exponent without digits.
int readExponent(std::string_view text, std::size_t& i, long& exponent) {
  if (i == text.size() || !(isExponentLetter(text[i]) || text[i] == '+' || text[i] == '-'))
    return 0;
  const bool letter = isExponentLetter(text[i]);
  ++i;
  bool exponentNegative = false;
  if (letter && i < text.size() && (text[i] == '+' || text[i] == '-'))
    exponentNegative = text[i++] == '-';
  else if (!letter)
    exponentNegative = text[i - 1] == '-';
  bool exponentDigit = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    exponentDigit = true;
    if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
  }
  if (!exponentDigit) return failure::invalidReal;
  if (exponentNegative) exponent = -exponent;
  return 0;
}

}  // namespace

int convertReal(std::string_view text, int decimals, float& target) {
  if (text.size() > longestReal) return failure::invalidReal;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  RealMantissa mantissa;
  if (int failed = readMantissa(text, i, mantissa)) return failed;
  if (!mantissa.point) mantissa.scale -= decimals;
  long exponent = 0;
  if (int failed = readExponent(text, i, exponent)) return failed;
  if (i != text.size()) return failure::invalidReal;
  return convertDecimal(negative, mantissa.digits, mantissa.scale + exponent, target);
}

int convertDecimal(bool negative, std::uint64_t digits, long power, float& target) {
  if (digits == 0) {
    target = 0.0f;
    return 0;
  }
  // At least 10^309 is beyond every format; below 10^-382 the value rounds to zero
  // in double precision and so in single.
  if (power > largestPower) return failure::realOutOfRange;
  float single = 0.0f;
  if (power == 0 && digits < (std::uint64_t{1} << 24)) {
    // A whole number below 2^24 is exact in every format: the usual field.
    single = static_cast<float>(static_cast<std::uint32_t>(digits));
  } else if (power >= smallestPower) {
    unsigned conditions = 0;
    const double wide = decimalValue(digits, static_cast<int>(power)).toDouble(conditions);
    if ((conditions & condition::overflow) != 0) return failure::realOutOfRange;
    const double largestSingle = static_cast<double>(FLT_MAX);
    if (wide > std::nextafter(largestSingle, std::numeric_limits<double>::infinity()))
      return failure::realOutOfRange;
    single = wide > largestSingle ? FLT_MAX : Extended(wide).toSingle(conditions);
  }
  target = negative ? -single : single;
  return 0;
}

}  // namespace textio

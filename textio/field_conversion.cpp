/*
 * Turns the text of an input field into a 32-bit integer or a single-precision real. Both
 * converters scan once from left to right, return 0 or a failure number, and write target only on
 * success. They keep no state between calls, and empty text converts to zero.
 */
#include "textio/field_conversion.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "textio/failures.h"

namespace textio {

namespace {

constexpr std::size_t longestReal = 100;

int digitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  // Above the largest radix, 36, so the digit check refuses such a byte in any radix.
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
      // The digits before the mark are the radix, and a bare mark means 16: both 16#FF and #FF
      // give 255.
      if (radixForm) return failure::secondRadixMark;
      if (value == 1 || value > 36) return failure::radixOutOfRange;
      radix = value == 0 ? 16 : value;
      radixForm = true;
      // Other radixes may fill all 32 bits, so 16#FFFFFFFF is accepted and becomes -1 below.
      if (radix != 10) limit = 4294967295u;
      value = 0;
      continue;
    }
    int digit = radixForm ? digitValue(byte) : (byte >= '0' && byte <= '9' ? byte - '0' : 99);
    if (digit >= static_cast<int>(radix)) return failure::invalidIntegerCharacter;
    value = value * radix + static_cast<std::uint64_t>(digit);
    // Checking after each digit keeps value within 32 bits, so the next multiplication by at most
    // 36 cannot overflow 64 bits.
    if (value > limit) return failure::integerTooLarge;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  target = static_cast<std::int32_t>(bits);
  return 0;
}

int convertReal(std::string_view text, int decimals, float& target) {
  if (text.size() > longestReal) return failure::invalidReal;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Mantissa: the first 18 significant digits make the integer; later digits and
  // the point only move the decimal exponent.
  std::uint64_t mantissa = 0;
  int significant = 0;
  long scale = 0;  // value = mantissa * 10^scale
  bool anyDigit = false, point = false, nonZero = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      anyDigit = true;
      if (c != '0') nonZero = true;
      if (!nonZero) {
        // Leading zeros use up none of the 18 digits, but after the point they still count: 0.005
        // becomes mantissa 5, scale -3.
        if (point) --scale;
      } else if (significant < 18) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else if (c == '.') {
      if (!point) {
        point = true;
      } else {
        if (!anyDigit) return failure::pointWithoutDigits;
        break;  // left over: judged below
      }
    } else {
      break;
    }
  }
  // Without a typed point the last decimals digits are the fraction: 1234 with decimals 2 gives
  // 12.34.
  if (!point) scale -= decimals;

  long exponent = 0;
  // A sign alone can start the exponent, so 1.5+3 means 1500.
  if (i < text.size() && (isExponentLetter(text[i]) || text[i] == '+' || text[i] == '-')) {
    bool letter = isExponentLetter(text[i]);
    ++i;
    bool exponentNegative = false;
    if (letter && i < text.size() && (text[i] == '+' || text[i] == '-'))
      exponentNegative = text[i++] == '-';
    else if (!letter)
      exponentNegative = text[i - 1] == '-';
    bool exponentDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponentDigit = true;
      // Further digits are consumed but no longer added, which keeps the exponent below 1000000
      // and the sum with scale in range.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!exponentDigit) return failure::invalidReal;
    if (exponentNegative) exponent = -exponent;
  }
  if (i != text.size()) return failure::invalidReal;

  // Zero returns before scaling, so a huge exponent cannot make it fail; its sign is dropped.
  if (!nonZero) {
    target = 0.0f;
    return 0;
  }

  long power = scale + exponent;
  long double value = static_cast<long double>(mantissa);
  if (power > 0) {
    value *= std::pow(10.0L, static_cast<long double>(power));
  } else if (power < 0) {
    value /= std::pow(10.0L, static_cast<long double>(-power));
  }
  // An infinite result from a huge power fails this test; a huge negative power instead yields
  // zero and succeeds.
  if (!(value <= static_cast<long double>(DBL_MAX))) return failure::realOutOfRange;
  double wide = static_cast<double>(value);
  const double largestSingle = static_cast<double>(FLT_MAX);
  // A value one double step above FLT_MAX is still accepted and stored as FLT_MAX; anything larger
  // is out of range.
  if (wide > std::nextafter(largestSingle, std::numeric_limits<double>::infinity()))
    return failure::realOutOfRange;
  float single = wide > largestSingle ? FLT_MAX : static_cast<float>(wide);
  target = negative ? -single : single;
  return 0;
}

}  // namespace textio

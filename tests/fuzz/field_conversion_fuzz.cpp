// Fuzz target: the conversions of a field's text, convertInteger and convertReal.
//
// Input: the first byte chooses the decimals of the real conversion (its value
// modulo 4); the rest is the text. An empty input converts the empty text.
//
// Invariants: each conversion gives 0 or one of its own failure numbers, all of
// them in the failure table; a failure leaves the target as it was, bit for bit,
// whatever it held; a success is the same whatever the target held; a real that
// converts is finite, and negative only for a text that starts with '-'; a '0'
// after the sign changes no result; without a point, the decimals are the exponent
// -decimals; digits after the 18th significant one count as 0; a plain decimal text
// whose first 18 significant digits and a power of ten within 10^-27..10^27 give its
// value converts to that exact value rounded to nearest, ties to even, at 64 bits,
// then at 53, then at 24 (worked out here in integers of 512 bits, so that it holds
// on every machine; where long double has a 64-bit significand, the C library's
// strtold of the same digits gives that double too); a plain integer text converts
// as strtoull reads it, and so does the digit part of a radix form.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "records/failures.h"
#include "records/field_conversion.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzzing::escaped;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool inFailureTable(int number) {
  for (const textio::FailureText& entry : textio::failureTable)
    if (entry.number == number) return true;
  return false;
}

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float floatWithBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

struct IntegerResult {
  int status;
  std::int32_t value;  // when status is 0
};

struct RealResult {
  int status;
  float value;  // when status is 0
};

// Converts twice, into targets holding different values: a failure must leave
// each as it was, a success must not depend on it.
IntegerResult integerOf(std::string_view text) {
  std::int32_t first = 0x5EADBEEF, second = -7;
  int status = textio::convertInteger(text, first);
  int again = textio::convertInteger(text, second);
  FUZZ_CHECK(status == again, "text '" + escaped(text) + "'");
  FUZZ_CHECK(status == 0 || status == textio::failure::integerTooLarge ||
                 status == textio::failure::invalidIntegerCharacter ||
                 status == textio::failure::secondRadixMark ||
                 status == textio::failure::radixOutOfRange,
             "status " + std::to_string(status) + " for '" + escaped(text) + "'");
  FUZZ_CHECK(status == 0 || inFailureTable(status));
  if (status != 0) {
    FUZZ_CHECK(first == 0x5EADBEEF && second == -7, "a failed conversion wrote its target");
  } else {
    FUZZ_CHECK(first == second, "the value depends on the target's old value");
  }
  return {status, first};
}

// Both targets start as not-a-numbers, which no conversion gives.
RealResult realOf(std::string_view text, int decimals) {
  const std::uint32_t firstBits = 0x7FC0DEAD, secondBits = 0xFFA5A5A5;
  float first = floatWithBits(firstBits), second = floatWithBits(secondBits);
  int status = textio::convertReal(text, decimals, first);
  int again = textio::convertReal(text, decimals, second);
  FUZZ_CHECK(status == again, "text '" + escaped(text) + "'");
  FUZZ_CHECK(status == 0 || status == textio::failure::pointWithoutDigits ||
                 status == textio::failure::invalidReal ||
                 status == textio::failure::realOutOfRange,
             "status " + std::to_string(status) + " for '" + escaped(text) + "'");
  FUZZ_CHECK(status == 0 || inFailureTable(status));
  if (status != 0) {
    FUZZ_CHECK(bitsOf(first) == firstBits && bitsOf(second) == secondBits,
               "a failed conversion wrote its target, text '" + escaped(text) + "'");
    return {status, 0};
  }
  FUZZ_CHECK(bitsOf(first) == bitsOf(second), "the value depends on the target's old value");
  FUZZ_CHECK(std::isfinite(first), "text '" + escaped(text) + "'");
  if (std::signbit(first))
    FUZZ_CHECK(!text.empty() && text[0] == '-', "a negative value of '" + escaped(text) + "'");
  return {status, first};
}

std::string withZeroAfterSign(std::string_view text) {
  std::size_t at = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  std::string out(text);
  out.insert(at, "0");
  return out;
}

// The text without its sign, when it is [sign]digits.
bool plainDigits(std::string_view text, std::string_view& digits) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  for (char c : text)
    if (!isDigit(c)) return false;
  digits = text;
  return true;
}

void checkInteger(std::string_view text) {
  const IntegerResult result = integerOf(text);
  const IntegerResult zeroed = integerOf(withZeroAfterSign(text));
  FUZZ_CHECK(result.status == zeroed.status && (result.status != 0 || result.value == zeroed.value),
             "a zero after the sign of '" + escaped(text) + "' changes the result");

  const bool negative = !text.empty() && text[0] == '-';
  std::string_view digits;
  if (plainDigits(text, digits)) {
    // Decimal: the magnitude is checked against 2147483647.
    errno = 0;
    unsigned long long magnitude =
        digits.empty() ? 0 : std::strtoull(std::string(digits).c_str(), nullptr, 10);
    const bool tooLarge = errno == ERANGE || magnitude > 2147483647u;
    FUZZ_CHECK(result.status == (tooLarge ? textio::failure::integerTooLarge : 0),
               "'" + escaped(text) + "' gave " + std::to_string(result.status));
    if (!tooLarge) {
      const long long expected =
          negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
      FUZZ_CHECK(result.value == expected,
                 "'" + escaped(text) + "' gave " + std::to_string(result.value));
    }
    return;
  }

  // A radix form R#digits with one '#', R decimal (empty: 16), every digit valid.
  std::string_view body = text.substr(!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0);
  const std::size_t mark = body.find('#');
  if (mark == std::string_view::npos || body.find('#', mark + 1) != std::string_view::npos) return;
  const std::string_view radixText = body.substr(0, mark), digitText = body.substr(mark + 1);
  std::string_view radixDigits;
  if (!plainDigits(radixText, radixDigits) || radixDigits.size() != radixText.size()) return;
  errno = 0;
  unsigned long long radixValue =
      radixText.empty() ? 0 : std::strtoull(std::string(radixText).c_str(), nullptr, 10);
  if (errno == ERANGE || radixValue > 2147483647u) {
    FUZZ_CHECK(result.status == textio::failure::integerTooLarge, "'" + escaped(text) + "'");
    return;
  }
  if (radixValue == 1 || radixValue > 36) {
    FUZZ_CHECK(result.status == textio::failure::radixOutOfRange, "'" + escaped(text) + "'");
    return;
  }
  const int radix = radixValue == 0 ? 16 : static_cast<int>(radixValue);
  for (char c : digitText) {
    int value = isDigit(c)               ? c - '0'
                : (c >= 'a' && c <= 'z') ? c - 'a' + 10
                : (c >= 'A' && c <= 'Z') ? c - 'A' + 10
                                         : 99;
    if (value >= radix) return;  // which failure comes first depends on the order
  }
  errno = 0;
  unsigned long long value =
      digitText.empty() ? 0 : std::strtoull(std::string(digitText).c_str(), nullptr, radix);
  const unsigned long long limit = radix == 10 ? 2147483647u : 4294967295u;
  const bool tooLarge = errno == ERANGE || value > limit;
  FUZZ_CHECK(result.status == (tooLarge ? textio::failure::integerTooLarge : 0),
             "'" + escaped(text) + "' gave " + std::to_string(result.status));
  if (tooLarge) return;
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  FUZZ_CHECK(static_cast<std::uint32_t>(result.value) == bits,
             "'" + escaped(text) + "' gave " + std::to_string(result.value));
}

// An unsigned integer of 512 bits, its 64-bit words from the least significant:
// room for 10^18 * 10^27 and for 10^18 shifted far enough to be divided by 10^27.
struct Wide {
  static constexpr int words = 8;
  std::uint64_t word[words] = {};

  explicit Wide(std::uint64_t value = 0) { word[0] = value; }

  int bitLength() const {
    for (int i = words - 1; i >= 0; --i)
      if (word[i] != 0) return i * 64 + 64 - __builtin_clzll(word[i]);
    return 0;
  }
  bool bit(int at) const { return (word[at / 64] >> (at % 64)) & 1u; }
  void setBit(int at) { word[at / 64] |= std::uint64_t{1} << (at % 64); }
  bool anyBelow(int at) const {  // any of the bits 0..at-1
    for (int i = 0; i < at; ++i)
      if (bit(i)) return true;
    return false;
  }
  void timesTen() {
    std::uint64_t carry = 0;  // in halves of 32 bits, each product fits in 64
    for (std::uint64_t& w : word) {
      const std::uint64_t low = (w & 0xFFFFFFFFu) * 10u + carry;
      const std::uint64_t high = (w >> 32) * 10u + (low >> 32);
      w = (high << 32) | (low & 0xFFFFFFFFu);
      carry = high >> 32;
    }
    FUZZ_CHECK(carry == 0, "the reference's integer overflowed");
  }
  void shiftLeft(int by) {
    FUZZ_CHECK(bitLength() + by <= words * 64, "the reference's integer overflowed");
    for (int i = 0; i < by; ++i) {
      for (int w = words - 1; w > 0; --w) word[w] = (word[w] << 1) | (word[w - 1] >> 63);
      word[0] <<= 1;
    }
  }
  std::uint64_t bitsFrom(int at) const {  // bits at..at+63
    std::uint64_t out = 0;
    for (int i = 63; i >= 0; --i) out = (out << 1) | (at + i < words * 64 && bit(at + i));
    return out;
  }
  bool notLess(const Wide& other) const {
    for (int i = words - 1; i >= 0; --i)
      if (word[i] != other.word[i]) return word[i] > other.word[i];
    return true;
  }
  void subtract(const Wide& other) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < words; ++i) {
      const std::uint64_t w = word[i], o = other.word[i];
      word[i] = w - o - borrow;
      borrow = (w < o) || (w == o && borrow) ? 1 : 0;
    }
  }
};

// The value significand * 2^exponent.
struct Rounded {
  std::uint64_t significand;
  int exponent;

  double asDouble() const { return std::ldexp(static_cast<double>(significand), exponent); }
  float asSingle() const { return std::ldexp(static_cast<float>(significand), exponent); }
  bool singleOverflows() const {
    return 64 - __builtin_clzll(significand) + exponent > 128;  // 2^128 or more
  }
};

// Rounds significand * 2^exponent (plus a little more where `inexact`) to `bits`
// bits, to nearest with ties to even. The significand has more than `bits` bits.
Rounded roundTo(const Wide& significand, bool inexact, int exponent, int bits) {
  const int shift = significand.bitLength() - bits;
  FUZZ_CHECK(shift > 0, "the reference kept too few bits to round");
  std::uint64_t kept = significand.bitsFrom(shift);
  const bool half = significand.bit(shift - 1);
  const bool belowHalf = inexact || significand.anyBelow(shift - 1);
  exponent += shift;
  if (half && (belowHalf || (kept & 1u))) {
    ++kept;
    if (bits == 64 ? kept == 0 : kept >> bits) {  // carried out: 2^bits
      kept = std::uint64_t{1} << (bits - 1);
      ++exponent;
    }
  }
  return {kept, exponent};
}

Rounded roundTo(Rounded value, int bits) {
  if (64 - __builtin_clzll(value.significand) <= bits) return value;
  return roundTo(Wide(value.significand), false, value.exponent, bits);
}

// digits * 10^power rounded at 64 bits, then at 53 (the double), then at 24 (the
// single); digits > 0.
struct Reference {
  Rounded atDouble, atSingle;
};

Reference roundedValue(std::uint64_t digits, long power) {
  Wide value(digits);
  int exponent = 0;
  bool inexact = false;
  if (power >= 0) {
    for (long i = 0; i < power; ++i) value.timesTen();
  } else {
    Wide divisor(1);
    for (long i = 0; i < -power; ++i) divisor.timesTen();
    // A quotient of at least 66 bits: its last bits and the remainder decide.
    const int by = 66 + divisor.bitLength();
    value.shiftLeft(by);
    exponent = -by;
    Wide quotient, remainder;
    for (int i = value.bitLength() - 1; i >= 0; --i) {
      remainder.shiftLeft(1);
      if (value.bit(i)) remainder.setBit(0);
      if (remainder.notLess(divisor)) {
        remainder.subtract(divisor);
        quotient.setBit(i);
      }
    }
    value = quotient;
    inexact = remainder.bitLength() != 0;
  }
  const Rounded at64 = value.bitLength() > 64 ? roundTo(value, inexact, exponent, 64)
                                               : Rounded{value.bitsFrom(0), exponent};
  const Rounded atDouble = roundTo(at64, 53);
  return {atDouble, roundTo(atDouble, 24)};
}

// The first `count` significant digits of a plain real's mantissa, as an integer.
std::uint64_t leadingSignificant(std::string_view text, int count) {
  std::uint64_t digits = 0;
  int seen = 0;
  for (char c : text) {
    if (c == 'e' || c == 'E') break;
    if (!isDigit(c) || (seen == 0 && c == '0')) continue;
    if (seen++ == count) break;
    digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return digits;
}

// Whether text is [sign](digits[.digits]|.digits)[(e|E)[sign]digits], the form that
// strtold reads whole. Gives the significant digits of the mantissa (from the first
// that is not zero to its last digit) and the power of ten of its last digit,
// which saturates far beyond the range of interest.
bool plainReal(std::string_view text, int& significant, long& power, bool& zero) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0, fractionDigits = 0;
  significant = 0;
  zero = true;
  bool point = false;
  for (; i < text.size(); ++i) {
    if (isDigit(text[i])) {
      ++digits;
      if (point) ++fractionDigits;
      if (text[i] != '0') zero = false;
      if (!zero) ++significant;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int exponentDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
      if (exponent < 1000000) exponent = exponent * 10 + (text[i] - '0');
    if (exponentDigits == 0) return false;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return false;
  power = exponent - fractionDigits;
  return true;
}

void checkReal(std::string_view text, int decimals) {
  const RealResult result = realOf(text, decimals);
  if (text.size() > 100)
    FUZZ_CHECK(result.status == textio::failure::invalidReal,
               "a text of " + std::to_string(text.size()) + " bytes");

  if (text.size() < 100) {
    const RealResult zeroed = realOf(withZeroAfterSign(text), decimals);
    FUZZ_CHECK((result.status == 0) == (zeroed.status == 0) &&
                   (result.status != 0 || bitsOf(result.value) == bitsOf(zeroed.value)),
               "a zero after the sign of '" + escaped(text) + "' changes the result");
  }

  std::string_view digits;
  if (decimals > 0 && plainDigits(text, digits) && text.size() + 3 <= 100) {
    const std::string scaled = std::string(text) + "E-" + std::to_string(decimals);
    const RealResult exponentForm = realOf(scaled, 0);
    FUZZ_CHECK(result.status == exponentForm.status &&
                   (result.status != 0 || bitsOf(result.value) == bitsOf(exponentForm.value)),
               "'" + escaped(text) + "' with " + std::to_string(decimals) + " decimals is not '" +
                   scaled + "'");
  }

  int significant;
  long power;
  bool zero;
  if (text.size() > 100 || !plainReal(text, significant, power, zero)) return;
  // Only the first 18 significant digits count: the later ones may as well be 0.
  std::string cut(text);
  if (significant > 18) {
    int seen = 0;
    for (char& c : cut) {
      if (c == 'e' || c == 'E') break;
      if (!isDigit(c) || (seen == 0 && c == '0')) continue;
      if (++seen > 18) c = '0';
    }
    const RealResult cutResult = realOf(cut, decimals);
    FUZZ_CHECK(result.status == cutResult.status &&
                   (result.status != 0 || bitsOf(result.value) == bitsOf(cutResult.value)),
               "'" + escaped(text) + "' is not '" + cut + "'");
    power += significant - 18;
  }
  if (decimals != 0) return;
  if (zero) {
    FUZZ_CHECK(result.status == 0 && bitsOf(result.value) == 0,
               "'" + escaped(text) + "' is not +0");
    return;
  }
  // Within 10^-27..10^27 every value of 18 digits is a normal single or beyond the
  // largest, so no rounding below falls among the subnormals.
  if (power < -27 || power > 27) return;
  const bool negative = text[0] == '-';
  const Reference exact = roundedValue(leadingSignificant(cut, 18), power);
  const double exactDouble = (negative ? -1.0 : 1.0) * exact.atDouble.asDouble();
  if constexpr (std::numeric_limits<long double>::digits == 64) {
    // Here the C library rounds at 64 bits too: the reference must agree with it.
    const double library = static_cast<double>(std::strtold(cut.c_str(), nullptr));
    char both[80];
    std::snprintf(both, sizeof both, "%a here, %a by strtold", exactDouble, library);
    FUZZ_CHECK(exactDouble == library, "the reference for '" + escaped(text) + "': " + both);
  }
  if (exact.atSingle.singleOverflows()) {
    FUZZ_CHECK(result.status == textio::failure::realOutOfRange, "'" + escaped(text) + "'");
    return;
  }
  const float expected = (negative ? -1.0f : 1.0f) * exact.atSingle.asSingle();
  if (result.status == textio::failure::realOutOfRange) {
    // Beyond the largest single by less than its rounding: only these may fail.
    FUZZ_CHECK(std::fabs(exactDouble) > 3.4028234663852886e38,
               "'" + escaped(text) + "' refused as out of range");
    return;
  }
  FUZZ_CHECK(result.status == 0, "'" + escaped(text) + "' gave " + std::to_string(result.status));
  char seen[64];
  std::snprintf(seen, sizeof seen, "%.9g, not %.9g", static_cast<double>(result.value),
                static_cast<double>(expected));
  FUZZ_CHECK(bitsOf(result.value) == bitsOf(expected), "'" + escaped(text) + "' gave " + seen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int decimals = size > 0 ? data[0] % 4 : 0;
  const std::string_view text =
      size > 0 ? fuzzing::bytesOf(data + 1, size - 1) : std::string_view();
  checkInteger(text);
  checkReal(text, decimals);
  return 0;
}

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
// value converts as the C library reads those digits (strtold, then to double and
// to float); a plain integer text converts as strtoull reads it, and so does the
// digit part of a radix form.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "textio/failures.h"
#include "textio/field_conversion.h"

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
  // 18 digits are exact in the 64-bit significand, and so are the powers of ten up
  // to 10^27: the value is then one correctly rounded step from exact operands, as
  // strtold's is.
  if (power < -27 || power > 27) return;
  const long double exact = std::strtold(cut.c_str(), nullptr);
  const float expected = static_cast<float>(static_cast<double>(exact));
  if (!std::isfinite(expected)) {
    FUZZ_CHECK(result.status == textio::failure::realOutOfRange, "'" + escaped(text) + "'");
    return;
  }
  if (result.status == textio::failure::realOutOfRange) {
    // Beyond the largest single by less than its rounding: only these may fail.
    FUZZ_CHECK(std::fabs(static_cast<double>(exact)) > 3.4028234663852886e38,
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

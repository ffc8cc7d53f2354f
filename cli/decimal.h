// Exact decimal numbers for the command line's ranges: FROM + i * STEP is computed
// without rounding and handed on as a plain decimal text, or as the float that the
// text converts to, so that every value of a range is what that text typed gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A natural number of up to 324 decimal digits, in base 10^9 limbs: room for the sum
// of three values of 100 digits each, aligned on their lowest digit.
class Natural {
 public:
  static constexpr std::size_t maxDigits = 324;

  Natural() = default;
  explicit Natural(std::uint64_t value);
  // From decimal digits alone (an empty text is 0); nothing past maxDigits digits.
  static std::optional<Natural> fromDigits(std::string_view digits);

  bool isZero() const { return used_ == 0; }
  // False when the result would need more than maxDigits digits.
  bool add(const Natural& other);
  // Requires *this >= other.
  void subtract(const Natural& other);
  // False when the result would need more than maxDigits digits.
  bool multiply(std::uint32_t factor);
  // Times 10^places; false when the result would need more than maxDigits digits.
  bool shiftUp(std::size_t places);
  // The quotient floor(*this / divisor), divisor not zero; *this becomes the
  // remainder.
  Natural divideBy(const Natural& divisor);
  int compare(const Natural& other) const;
  // The digits without leading zeros ("0" for zero).
  std::string digits() const;
  std::size_t digitCount() const;
  // The zeros at the end of the digits (none for zero).
  std::size_t trailingZeros() const;
  // The value, when it is below 2^64.
  std::optional<std::uint64_t> toUint64() const;

 private:
  static constexpr std::uint32_t base = 1000000000u;
  std::array<std::uint32_t, maxDigits / 9> limbs_{};
  std::size_t used_ = 0;
};

// sign * magnitude * 10^exponent, exactly.
struct Decimal {
  bool negative = false;
  Natural magnitude;
  int exponent = 0;
};

// The value syntax of the command line: [sign] digits [. digits] or [sign] . digits,
// then an optional exponent (e or E, an optional sign, at least one digit); at most
// 100 bytes. Nothing is given for any other text.
std::optional<Decimal> parseDecimal(std::string_view text);

// The plain text of a value: [-]digits[.digits], a 0 before the point below 1, no
// zeros at the end after the point, 0 for zero and never -0.
std::string plainText(const Decimal& value);
// Its length, found without writing it (any exponent).
std::size_t plainTextLength(const Decimal& value);

// The values FROM + i * STEP for i = 0 .. count - 1, as plain decimal texts.
class DecimalRange {
 public:
  // Invalid: STEP is not above 0, FROM is above TO, or a part has more than 100
  // digits. TooLong: a value's plain text would need more than 100 bytes. TooMany:
  // the range has more than maxCount values. They are judged in that order.
  enum class Fault { None, Invalid, TooLong, TooMany };
  // A range from its three parts, as parseDecimal gives them; the longest text is
  // found from four of the values, never by going through them.
  static std::optional<DecimalRange> make(const Decimal& from, const Decimal& to,
                                          const Decimal& step, std::uint64_t maxCount,
                                          Fault& fault);
  std::uint64_t count() const { return count_; }
  // The plain text of value i (i < count).
  std::string text(std::uint64_t index) const;
  // The texts of the values in order: first() then next() count - 1 times, with no
  // work beyond one addition each.
  std::string first();
  std::string next();
  // The values in the same order as floats, each exactly what the field conversion
  // gives for its text (convertReal with no implied decimals; 0 where it fails):
  // firstFloat() then nextFloat() count - 1 times. Where every value is below 10^18
  // units the texts are never formed: the digits go to the conversion as they are.
  // Shares its place in the range with first() and next().
  float firstFloat();
  float nextFloat();

  // The same floats by index, for callers that take the range in parts: each value's
  // float is computed from its index alone, as nextFloat would give it there.
  class Floats {
   public:
    float at(std::uint64_t index) const;

   private:
    friend class DecimalRange;
    std::int64_t first_ = 0;
    std::int64_t step_ = 0;
    int scaleExponent_ = 0;
  };
  // The floats by index where every value of the range is below 10^18 units (where
  // firstFloat converts the digits as they are); nothing otherwise.
  std::optional<Floats> floats() const;

 private:
  std::string textOf(bool negative, const Natural& magnitude) const;
  // Whether every value of the range, in units, is below 10^18 in magnitude; the
  // first and the step in units then.
  bool inWholeUnits(std::int64_t& first, std::int64_t& step) const;

  // Values are signed integers in units of 10^scaleExponent_.
  int scaleExponent_ = 0;
  bool fromNegative_ = false;
  Natural fromMagnitude_;
  Natural step_;
  std::uint64_t count_ = 0;
  // The current value of the iteration.
  bool currentNegative_ = false;
  Natural current_;
  // The iteration of the values when they are in whole units.
  bool wholeUnits_ = false;
  std::int64_t currentUnits_ = 0;
  std::int64_t stepUnits_ = 0;
};

}  // namespace cli

// Exact decimal numbers for the command line's ranges: FROM + i * STEP is computed
// without rounding and handed on as a plain decimal text, so that every value of a
// range converts as that text typed would.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// A natural number of up to 216 decimal digits, in base 10^9 limbs.
class Natural {
 public:
  static constexpr std::size_t maxDigits = 216;

  Natural() = default;
  explicit Natural(std::uint64_t value);

  bool isZero() const { return used_ == 0; }
  // False when the result would need more than maxDigits digits.
  bool add(const Natural& other);
  // Requires *this >= other.
  void subtract(const Natural& other);
  // False when the result would need more than maxDigits digits.
  bool multiply(std::uint32_t factor);
  int compare(const Natural& other) const;
  // The digits without leading zeros ("0" for zero).
  std::string digits() const;
  std::size_t digitCount() const;
  long double approximate() const;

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

// The values FROM + i * STEP for i = 0 .. count - 1, as plain decimal texts.
class DecimalRange {
 public:
  enum class Fault { None, Invalid, TooMany };
  // A range from its three parts, STEP > 0 and FROM <= TO. Nothing, with the fault
  // Invalid, when STEP or the order is wrong or a value's text would need more than
  // 100 bytes; with TooMany, when the range has more than maxCount values.
  static std::optional<DecimalRange> make(const Decimal& from, const Decimal& to,
                                          const Decimal& step, std::uint64_t maxCount,
                                          Fault& fault);
  std::uint64_t count() const { return count_; }
  // The text of value i (i < count): [-]digits[.digits], without trailing zeros after
  // the point.
  std::string text(std::uint64_t index) const;
  // The texts of the values in order: first() then next() count - 1 times, with no
  // work beyond one addition each.
  std::string first();
  std::string next();

 private:
  std::string textOf(bool negative, const Natural& magnitude) const;

  // Values are signed integers in units of 10^scaleExponent_.
  int scaleExponent_ = 0;
  bool fromNegative_ = false;
  Natural fromMagnitude_;
  Natural step_;
  std::uint64_t count_ = 0;
  // The current value of the iteration.
  bool currentNegative_ = false;
  Natural current_;
};

}  // namespace cli

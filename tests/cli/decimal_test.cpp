#include "cli/decimal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "records/field_conversion.h"
#include "tests/support/bytes.h"

namespace {

using Fault = cli::DecimalRange::Fault;

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "None";
    case Fault::Invalid:
      return "Invalid";
    case Fault::TooLong:
      return "TooLong";
    case Fault::TooMany:
      return "TooMany";
  }
  return "?";
}

cli::Decimal decimal(const std::string& text) {
  std::optional<cli::Decimal> value = cli::parseDecimal(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(cli::Decimal{});
}

// "FROM:TO:STEP" made into a range; the fault, and the texts when there is none.
struct Made {
  Fault fault = Fault::Invalid;
  std::vector<std::string> texts;
};

Made make(const std::string& parts, std::uint64_t maxCount = 10000000) {
  const std::size_t first = parts.find(':'), second = parts.find(':', first + 1);
  Made made;
  std::optional<cli::DecimalRange> range = cli::DecimalRange::make(
      decimal(parts.substr(0, first)), decimal(parts.substr(first + 1, second - first - 1)),
      decimal(parts.substr(second + 1)), maxCount, made.fault);
  EXPECT_EQ(made.fault == Fault::None, range.has_value()) << parts;
  if (range && range->count() <= 1000) {
    made.texts.push_back(range->first());
    for (std::uint64_t i = 1; i < range->count(); ++i) made.texts.push_back(range->next());
    for (std::uint64_t i = 0; i < range->count(); ++i)
      EXPECT_EQ(made.texts[i], range->text(i)) << parts << " value " << i;
  }
  return made;
}

std::string zeros(std::size_t count) { return std::string(count, '0'); }

TEST(PlainText, OfEachKindOfValue) {
  struct Row {
    std::string given;
    std::string text;
  };
  const Row rows[] = {
      {"0", "0"},
      {"-0", "0"},
      {"-0.000e-200", "0"},
      {"0e99999", "0"},
      {"1.50", "1.5"},
      {"-1.50", "-1.5"},
      {".25", "0.25"},
      {"-.25", "-0.25"},
      {"2.5e3", "2500"},
      {"25e-4", "0.0025"},
      {"1000e-3", "1"},
      {"+007.0700", "7.07"},
      {"12e0", "12"},
      {"-120E-1", "-12"},
      {"1e-98", "0." + zeros(97) + "1"},
      {"1e99", "1" + zeros(99)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    const cli::Decimal value = decimal(row.given);
    EXPECT_BYTES(row.text, cli::plainText(value));
    EXPECT_EQ(row.text.size(), cli::plainTextLength(value));
  }
  // The length without the text, for exponents whose text no one would write.
  EXPECT_EQ(100001u, cli::plainTextLength(decimal("1e100000")));
  EXPECT_EQ(100002u, cli::plainTextLength(decimal("-5e-99999")));
}

// The ranges that the rule of 100 bytes judges: only the texts of the values count,
// never those of the parts that are not values, and the longest is found without
// going through the values.
TEST(DecimalRange, TheHundredByteRule) {
  const std::string finest = "0." + zeros(97) + "1";  // 1e-98: 100 bytes
  struct Row {
    std::string range;
    Fault fault;
    std::vector<std::string> texts;  // when there is no fault
  };
  const Row rows[] = {
      // The parts are long, the values short.
      {"0e-200:1:1", Fault::None, {"0", "1"}},
      {"10:10:0." + zeros(97) + "1", Fault::None, {"10"}},
      {"1.000000000000000000000000000000000000000:2:1", Fault::None, {"1", "2"}},
      {"0:1e-99999:1", Fault::None, {"0"}},
      {"0:1e300:1e301", Fault::None, {"0"}},
      {"5:5:1e99999", Fault::None, {"5"}},
      {"1:1.5:" + std::string("1.") + zeros(97) + "1", Fault::None, {"1"}},
      // The finest step: values of exactly 100 bytes pass, one more byte does not.
      {"0:2e-98:1e-98", Fault::None, {"0", finest, "0." + zeros(97) + "2"}},
      {"0:1:1e-100", Fault::TooLong, {}},
      {"0:1:1e-99", Fault::TooLong, {}},
      {"1e-99:1:1e-99", Fault::TooLong, {}},
      {"-1e-98:0:1e-98", Fault::TooLong, {}},  // the sign is the 101st byte
      {"-1e-97:0:1e-98", Fault::TooLong, {}},  // the first value fits, the second does not
      {"1e-99999:1:1", Fault::TooLong, {}},
      {"0:1e99999:1", Fault::TooLong, {}},
      {"0:2e100:1e100", Fault::TooLong, {}},  // 0, 1e100 (101 bytes)
      {"0:1e99:1e99", Fault::None, {"0", "1" + zeros(99)}},
      // Values of 100 bytes between short ends, and the sign that makes them 101.
      {"0:1:0." + std::string(98, '3'),
       Fault::None,
       {"0", "0." + std::string(98, '3'), "0." + std::string(98, '6'),
        "0." + std::string(98, '9')}},
      {"-1:0:0." + std::string(98, '3'), Fault::TooLong, {}},
      // Only the value before the last is too long: 99.99...975, then 100.
      {"0:100:2.5e-97", Fault::TooLong, {}},
      // The rule of 100 bytes is judged before the count.
      {"0:1:1e-98", Fault::TooMany, {}},
      // Ranges that cross zero without landing on it, and miss their end.
      {"-5:5:3", Fault::None, {"-5", "-2", "1", "4"}},
      {"-0.5:0.5:0.3", Fault::None, {"-0.5", "-0.2", "0.1", "0.4"}},
      {"-1:0.99:0.25", Fault::None, {"-1", "-0.75", "-0.5", "-0.25", "0", "0.25", "0.5", "0.75"}},
      {"-1e-3:1e-3:7e-4", Fault::None, {"-0.001", "-0.0003", "0.0004"}},
      {"-2.5:-0.1:1", Fault::None, {"-2.5", "-1.5", "-0.5"}},
      {"1e2:1e3:3.5e2", Fault::None, {"100", "450", "800"}},
      // Not a range at all.
      {"1:0:1", Fault::Invalid, {}},
      {"0:1:0", Fault::Invalid, {}},
      {"0:1:-1", Fault::Invalid, {}},
      {"1e-200:0:1", Fault::Invalid, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    Made made = make(row.range);
    EXPECT_STREQ(faultName(row.fault), faultName(made.fault));
    if (row.fault == Fault::None && !row.texts.empty()) {
      EXPECT_EQ(row.texts, made.texts);
    }
  }
}

TEST(DecimalRange, CountsAtTheLimit) {
  struct Row {
    std::string range;
    std::uint64_t maxCount;
    Fault fault;
  };
  const Row rows[] = {
      {"0:9:1", 10, Fault::None},
      {"0:9.99:1", 10, Fault::None},
      {"0:10:1", 10, Fault::TooMany},
      {"1:1:1", 1, Fault::None},
      {"-3:3:0.001", 6001, Fault::None},
      {"-3:3:0.001", 6000, Fault::TooMany},
      {"0:1e38:1e-30", 10000000, Fault::TooMany},  // far beyond 2^64 values
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range + " at most " + std::to_string(row.maxCount));
    EXPECT_STREQ(faultName(row.fault), faultName(make(row.range, row.maxCount).fault));
  }
}

// A reference for the values of a range, independent of the range's own arithmetic:
// signed digit strings in units of 10^-200, added as on paper.
struct Exact {
  static constexpr int places = 200;
  bool negative = false;
  std::string digits;  // no leading zeros; empty for zero

  static Exact of(const cli::Decimal& value) {
    Exact exact;
    std::string digits = value.magnitude.digits();
    const int shift = value.exponent + places;
    if (shift < 0) {
      digits.resize(digits.size() > static_cast<std::size_t>(-shift)
                        ? digits.size() + static_cast<std::size_t>(shift)
                        : 0);
    } else {
      digits.append(static_cast<std::size_t>(shift), '0');
    }
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size()));
    exact.digits = digits;
    exact.negative = value.negative && !digits.empty();
    return exact;
  }
  static int compareMagnitudes(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  static std::string addMagnitudes(const std::string& a, const std::string& b) {
    std::string sum;
    int carry = 0;
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
      int digit = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                  (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
      sum.insert(sum.begin(), static_cast<char>('0' + digit % 10));
      carry = digit / 10;
    }
    return sum;
  }
  static std::string subtractMagnitudes(const std::string& a, const std::string& b) {  // a >= b
    std::string difference;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      int digit =
          a[a.size() - 1 - i] - '0' - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
      borrow = digit < 0 ? 1 : 0;
      difference.insert(difference.begin(), static_cast<char>('0' + digit + 10 * borrow));
    }
    difference.erase(0, std::min(difference.find_first_not_of('0'), difference.size()));
    return difference;
  }
  Exact plus(const Exact& other) const {
    Exact sum;
    if (negative == other.negative) {
      sum.negative = negative;
      sum.digits = addMagnitudes(digits, other.digits);
    } else if (compareMagnitudes(digits, other.digits) >= 0) {
      sum.negative = negative;
      sum.digits = subtractMagnitudes(digits, other.digits);
    } else {
      sum.negative = other.negative;
      sum.digits = subtractMagnitudes(other.digits, digits);
    }
    if (sum.digits.empty()) sum.negative = false;
    return sum;
  }
  bool atMost(const Exact& other) const {
    Exact difference = other.plus(Exact{!negative && !digits.empty(), digits});
    return !difference.negative;
  }
  std::string text() const {
    if (digits.empty()) return "0";
    std::string padded =
        std::string(digits.size() <= places ? places + 1 - digits.size() : 0, '0') + digits;
    std::string whole = padded.substr(0, padded.size() - places);
    std::string fraction = padded.substr(padded.size() - places);
    fraction.erase(fraction.find_last_not_of('0') + 1);
    return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
  }
};

// A part near the limits: a few significant digits, some zeros, and an exponent
// that leaves 88 to 100 decimals and up to three integer digits.
std::string randomPart(std::mt19937& random, bool positive) {
  std::uniform_int_distribution<int> digit(0, 9);
  const int decimals = std::uniform_int_distribution<int>(88, 100)(random);
  const int significant = std::uniform_int_distribution<int>(1, 6)(random);
  std::string digits;
  for (int i = 0; i < significant; ++i) digits += static_cast<char>('0' + digit(random));
  if (random() % 4 == 0) digits += zeros(random() % 3);
  const int wholeDigits = static_cast<int>(random() % 4);
  std::string text = (!positive && random() % 2 == 0 ? "-" : "") + digits + "e" +
                     std::to_string(wholeDigits - decimals);
  return text;
}

// Random ranges whose values come close to 100 bytes, judged by the reference: the
// longest text over every value, then the count.
TEST(DecimalRange, AgreesWithGoingThroughEveryValue) {
  std::mt19937 random(20261221);
  int judged[4] = {};
  for (int attempt = 0; attempt < 3000; ++attempt) {
    const std::string fromText = randomPart(random, false);
    const std::string stepText = randomPart(random, true);
    const cli::Decimal from = decimal(fromText), step = decimal(stepText);
    if (step.magnitude.isZero()) continue;
    // TO: FROM plus up to 40 steps and a little more, or a little less than FROM.
    Exact to = Exact::of(from);
    const int steps = static_cast<int>(random() % 41) - 2;
    for (int i = 0; i < std::abs(steps); ++i) {
      Exact s = Exact::of(step);
      if (steps < 0) s.negative = true;
      to = to.plus(s);
    }
    // And sometimes less than one more step, so that the range misses its end.
    const Exact extra = Exact::of(decimal(randomPart(random, true)));
    if (random() % 2 == 0 && Exact::compareMagnitudes(extra.digits, Exact::of(step).digits) < 0)
      to = to.plus(extra);
    std::string toText = to.text();
    if (toText.size() > 100) {
      // As digits and an exponent, cut to fit.
      std::string digits = to.digits.substr(0, 90);
      toText = (to.negative ? "-" : "") + digits + "e" +
               std::to_string(static_cast<int>(to.digits.size() - digits.size()) - Exact::places);
    }
    const std::uint64_t maxCount = 1 + random() % 40;
    const std::string range = fromText + ":" + toText + ":" + stepText;
    SCOPED_TRACE(range + " at most " + std::to_string(maxCount));

    // The reference.
    const Exact first = Exact::of(from), last = Exact::of(decimal(toText)),
                increment = Exact::of(step);
    Fault expected = Fault::None;
    std::vector<std::string> texts;
    if (!first.atMost(last)) {
      expected = Fault::Invalid;
    } else {
      for (Exact value = first; value.atMost(last) && texts.size() < 100;
           value = value.plus(increment)) {
        texts.push_back(value.text());
        if (texts.back().size() > 100) expected = Fault::TooLong;
      }
      if (expected == Fault::None && texts.size() > maxCount) expected = Fault::TooMany;
    }
    Made made = make(range, maxCount);
    ASSERT_STREQ(faultName(expected), faultName(made.fault));
    if (expected == Fault::None) {
      EXPECT_EQ(texts, made.texts);
    }
    ++judged[static_cast<int>(expected)];
  }
  // The generator reaches every outcome, so the comparison means something.
  for (int outcome = 0; outcome < 4; ++outcome) EXPECT_GT(judged[outcome], 0) << outcome;
}

TEST(Natural, DivisionGivesQuotientAndRemainder) {
  std::mt19937_64 random(7);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const std::uint64_t a = random() >> (random() % 64), b = (random() >> (random() % 64)) | 1;
    cli::Natural remainder(a);
    const cli::Natural quotient = remainder.divideBy(cli::Natural(b));
    EXPECT_EQ(std::to_string(a / b), quotient.digits()) << a << " / " << b;
    EXPECT_EQ(std::to_string(a % b), remainder.digits()) << a << " % " << b;
  }
  // 10^300 + 7 = (10^150 + 1) * (10^150 - 1) + 8
  cli::Natural big = *cli::Natural::fromDigits("1" + zeros(293) + "0000007");
  cli::Natural divisor = *cli::Natural::fromDigits("1" + zeros(149) + "1");
  const cli::Natural quotient = big.divideBy(divisor);
  EXPECT_EQ(std::string(150, '9'), quotient.digits());
  EXPECT_EQ("8", big.digits());
  EXPECT_FALSE(cli::Natural::fromDigits(std::string(325, '9')).has_value());
  EXPECT_EQ(std::nullopt, cli::Natural::fromDigits("18446744073709551616")->toUint64());
  EXPECT_EQ(UINT64_MAX, cli::Natural::fromDigits("18446744073709551615")->toUint64());
}

// Every value of the range "FROM:TO:STEP" as a float against the field conversion of
// its text, bit for bit (a -0 against a 0 too); the number of values compared. A
// range that is refused fails unless refusable.
std::uint64_t expectValuesAsTheirTexts(const std::string& parts, bool refusable = false) {
  SCOPED_TRACE(parts);
  const std::size_t first = parts.find(':'), second = parts.find(':', first + 1);
  Fault fault = Fault::Invalid;
  std::optional<cli::DecimalRange> range = cli::DecimalRange::make(
      decimal(parts.substr(0, first)), decimal(parts.substr(first + 1, second - first - 1)),
      decimal(parts.substr(second + 1)), 100000, fault);
  EXPECT_TRUE(range.has_value() || refusable);
  if (!range) return 0;
  for (std::uint64_t i = 0; i < range->count(); ++i) {
    const float value = i == 0 ? range->firstFloat() : range->nextFloat();
    const std::string text = range->text(i);
    float expected = 0;
    textio::convertReal(text, 0, expected);
    if (std::bit_cast<std::uint32_t>(expected) != std::bit_cast<std::uint32_t>(value)) {
      ADD_FAILURE() << "value " << i << " (" << text << "): " << std::hexfloat << value
                    << " where its text gives " << expected;
      return i;
    }
  }
  return range->count();
}

TEST(DecimalRange, ValuesConvertAsTheirTexts) {
  const char* const chosen[] = {
      "0:90908:1",
      "-3:3:0.5",
      "-0.1:0.1:0.1",  // through zero, never -0
      "0.1:2:0.1",
      "1e20:1e21:1e20",        // whole units of 10^20
      "123e15:130e15:1e15",    // 18 digits and more in whole numbers
      "999999999999999990:1000000000000000010:1",  // across 10^18 units
      "-1000000000000000010:-999999999999999990:1",
      "0.999999999999999990:1.000000000000000010:1e-18",
      "16777215:16777219:1",   // around 2^24
      "3.40282346e38:3.40282358e38:2e30",  // the largest float and beyond it
      "1e-46:1e-44:1e-46",     // subnormals and below
      "1.17549435e-38:1.1754944e-38:1e-46",
      "-2.5:2.5:1",            // ties of the rounding
      "33554430:33554438:1",   // halfway between floats
  };
  for (const char* parts : chosen) expectValuesAsTheirTexts(parts);

  std::mt19937 random(20261222);
  std::uniform_int_distribution<int> digit(0, 9);
  auto part = [&](bool positive, int exponent) {
    const int significant = std::uniform_int_distribution<int>(1, 21)(random);
    std::string digits;
    for (int i = 0; i < significant; ++i) digits += static_cast<char>('0' + digit(random));
    return (!positive && random() % 2 == 0 ? "-" : "") + digits + "e" + std::to_string(exponent);
  };
  std::uint64_t compared = 0;
  for (int attempt = 0; attempt < 3000; ++attempt) {
    // Exponents near each other, so that most ranges fit in 100 bytes.
    const int exponent = std::uniform_int_distribution<int>(-60, 40)(random);
    const std::string fromText = part(false, exponent);
    const std::string stepText =
        part(true, exponent + std::uniform_int_distribution<int>(-20, 20)(random));
    const cli::Decimal from = decimal(fromText), step = decimal(stepText);
    if (step.magnitude.isZero()) continue;
    Exact to = Exact::of(from);
    for (int i = static_cast<int>(random() % 30); i > 0; --i) to = to.plus(Exact::of(step));
    const std::string toText = to.text();
    if (toText.size() > 100) continue;
    compared += expectValuesAsTheirTexts(fromText + ":" + toText + ":" + stepText, true);
  }
  EXPECT_GT(compared, 30000u);  // the ranges are not all refused or cut short
}

}  // namespace

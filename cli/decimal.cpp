#include "cli/decimal.h"

#include <algorithm>

namespace cli {

namespace {

constexpr std::size_t longestValueText = 100;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

Natural::Natural(std::uint64_t value) {
  while (value > 0) {
    limbs_[used_++] = static_cast<std::uint32_t>(value % base);
    value /= base;
  }
}

bool Natural::add(const Natural& other) {
  std::size_t length = std::max(used_, other.used_);
  std::uint32_t carry = 0;
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t sum = limbs_[i] + (i < other.used_ ? other.limbs_[i] : 0) + carry;
    carry = sum >= base ? 1 : 0;
    limbs_[i] = carry != 0 ? sum - base : sum;
  }
  if (carry != 0) {
    if (length == limbs_.size()) return false;
    limbs_[length++] = carry;
  }
  used_ = length;
  return digitCount() <= maxDigits;
}

void Natural::subtract(const Natural& other) {
  std::uint32_t borrow = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    std::uint32_t taken = (i < other.used_ ? other.limbs_[i] : 0) + borrow;
    borrow = limbs_[i] < taken ? 1 : 0;
    limbs_[i] = borrow != 0 ? limbs_[i] + base - taken : limbs_[i] - taken;
  }
  while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
}

bool Natural::multiply(std::uint32_t factor) {
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    std::uint64_t product = static_cast<std::uint64_t>(limbs_[i]) * factor + carry;
    limbs_[i] = static_cast<std::uint32_t>(product % base);
    carry = product / base;
  }
  while (carry > 0) {
    if (used_ == limbs_.size()) return false;
    limbs_[used_++] = static_cast<std::uint32_t>(carry % base);
    carry /= base;
  }
  while (used_ > 0 && limbs_[used_ - 1] == 0) --used_;
  return digitCount() <= maxDigits;
}

int Natural::compare(const Natural& other) const {
  if (used_ != other.used_) return used_ < other.used_ ? -1 : 1;
  for (std::size_t i = used_; i-- > 0;) {
    if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
  }
  return 0;
}

std::string Natural::digits() const {
  if (used_ == 0) return "0";
  std::string text = std::to_string(limbs_[used_ - 1]);
  for (std::size_t i = used_ - 1; i-- > 0;) {
    std::string limb = std::to_string(limbs_[i]);
    text.append(9 - limb.size(), '0');
    text += limb;
  }
  return text;
}

std::size_t Natural::digitCount() const {
  if (used_ == 0) return 1;
  std::size_t count = 9 * (used_ - 1);
  for (std::uint32_t top = limbs_[used_ - 1]; top > 0; top /= 10) ++count;
  return count;
}

long double Natural::approximate() const {
  long double value = 0;
  for (std::size_t i = used_; i-- > 0;) value = value * base + limbs_[i];
  return value;
}

std::optional<Decimal> parseDecimal(std::string_view text) {
  if (text.size() > longestValueText) return std::nullopt;
  Decimal value;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) value.negative = text[i++] == '-';
  std::size_t wholeDigits = 0, fractionDigits = 0;
  auto takeDigit = [&](char c) {
    value.magnitude.multiply(10);
    value.magnitude.add(Natural(static_cast<std::uint64_t>(c - '0')));
  };
  for (; i < text.size() && isDigit(text[i]); ++i, ++wholeDigits) takeDigit(text[i]);
  if (i < text.size() && text[i] == '.') {
    ++i;
    for (; i < text.size() && isDigit(text[i]); ++i, ++fractionDigits) takeDigit(text[i]);
    if (fractionDigits == 0) return std::nullopt;
  }
  if (wholeDigits + fractionDigits == 0) return std::nullopt;
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::size_t exponentDigits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i, ++exponentDigits)
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    if (exponentDigits == 0) return std::nullopt;
    if (negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;
  value.exponent = static_cast<int>(exponent - static_cast<long>(fractionDigits));
  if (value.magnitude.isZero()) value.negative = false;
  return value;
}

std::optional<DecimalRange> DecimalRange::make(const Decimal& from, const Decimal& to,
                                               const Decimal& step, std::uint64_t maxCount,
                                               Fault& fault) {
  fault = Fault::Invalid;
  if (step.negative || step.magnitude.isZero()) return std::nullopt;
  // The common unit is the finest of the three; every value's text then needs its
  // integer digits, the point and that many decimals.
  DecimalRange range;
  range.scaleExponent_ = std::min({from.exponent, to.exponent, step.exponent});
  const std::size_t decimals = range.scaleExponent_ < 0 ? static_cast<std::size_t>(-range.scaleExponent_) : 0;
  if (decimals > longestValueText) return std::nullopt;
  auto scaled = [&](const Decimal& value, Natural& into) {
    into = value.magnitude;
    if (into.isZero()) return true;
    for (int i = value.exponent; i > range.scaleExponent_; --i)
      if (!into.multiply(10)) return false;
    return into.digitCount() <= longestValueText + decimals;
  };
  Natural toMagnitude;
  if (!scaled(from, range.fromMagnitude_) || !scaled(to, toMagnitude) || !scaled(step, range.step_))
    return std::nullopt;
  range.fromNegative_ = from.negative;
  // Every value lies between the ends, so none needs a longer text than theirs:
  // the sign, the integer digits, and the point with every decimal of the unit.
  auto textLength = [&](bool negative, const Natural& magnitude) {
    std::size_t digits = magnitude.digitCount();
    std::size_t whole = digits > decimals ? digits - decimals : 1;
    return (negative ? 1 : 0) + whole + (decimals > 0 ? 1 + decimals : 0);
  };
  if (textLength(from.negative, range.fromMagnitude_) > longestValueText ||
      textLength(to.negative, toMagnitude) > longestValueText)
    return std::nullopt;
  // FROM <= TO, on signed values.
  const int order = from.negative != to.negative
                        ? (from.negative ? -1 : 1)
                        : (from.negative ? -range.fromMagnitude_.compare(toMagnitude)
                                         : range.fromMagnitude_.compare(toMagnitude));
  if (order > 0) return std::nullopt;
  // The span TO - FROM, then the count floor(span / STEP) + 1, estimated and made
  // exact by multiplying back.
  Natural span = toMagnitude;
  if (from.negative == to.negative) {
    span = from.negative ? range.fromMagnitude_ : toMagnitude;
    span.subtract(from.negative ? toMagnitude : range.fromMagnitude_);
  } else {
    span.add(range.fromMagnitude_);
  }
  const long double estimate = span.approximate() / range.step_.approximate();
  if (!(estimate < static_cast<long double>(maxCount) + 2)) {
    fault = Fault::TooMany;
    return std::nullopt;
  }
  std::uint64_t steps = static_cast<std::uint64_t>(estimate);
  auto reach = [&](std::uint64_t n) {
    Natural covered = range.step_;
    covered.multiply(static_cast<std::uint32_t>(n));
    return covered;
  };
  while (steps > 0 && reach(steps).compare(span) > 0) --steps;
  while (reach(steps + 1).compare(span) <= 0) ++steps;
  range.count_ = steps + 1;
  if (range.count_ > maxCount) {
    fault = Fault::TooMany;
    return std::nullopt;
  }
  fault = Fault::None;
  return range;
}

std::string DecimalRange::textOf(bool negative, const Natural& magnitude) const {
  std::string digits = magnitude.digits();
  std::string shown;
  if (negative && !magnitude.isZero()) shown += '-';
  if (scaleExponent_ >= 0) {
    shown += digits;
    if (!magnitude.isZero()) shown.append(static_cast<std::size_t>(scaleExponent_), '0');
    return shown;
  }
  const std::size_t decimals = static_cast<std::size_t>(-scaleExponent_);
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - decimals);
  std::string fraction = digits.substr(digits.size() - decimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  shown += whole;
  if (!fraction.empty()) shown += "." + fraction;
  return shown;
}

std::string DecimalRange::text(std::uint64_t index) const {
  Natural offset = step_;
  offset.multiply(static_cast<std::uint32_t>(index));
  if (!fromNegative_) {
    Natural value = fromMagnitude_;
    value.add(offset);
    return textOf(false, value);
  }
  if (fromMagnitude_.compare(offset) >= 0) {
    Natural value = fromMagnitude_;
    value.subtract(offset);
    return textOf(true, value);
  }
  offset.subtract(fromMagnitude_);
  return textOf(false, offset);
}

std::string DecimalRange::first() {
  currentNegative_ = fromNegative_;
  current_ = fromMagnitude_;
  return textOf(currentNegative_, current_);
}

std::string DecimalRange::next() {
  if (!currentNegative_) {
    current_.add(step_);
  } else if (current_.compare(step_) >= 0) {
    current_.subtract(step_);
  } else {
    Natural value = step_;
    value.subtract(current_);
    current_ = value;
    currentNegative_ = false;
  }
  if (current_.isZero()) currentNegative_ = false;
  return textOf(currentNegative_, current_);
}

}  // namespace cli

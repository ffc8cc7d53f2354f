#include "cli/decimal.h"

#include <algorithm>
#include <vector>

#include "records/field_conversion.h"

namespace cli {

namespace {

constexpr std::size_t longestValueText = 100;
// A value's text has a digit before the point, so at most this many after it.
constexpr long finestExponent = -static_cast<long>(longestValueText - 2);

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A sign and a magnitude, zero always without the sign.
struct Signed {
  bool negative = false;
  Natural magnitude;
};

// into += (negative ? -magnitude : magnitude); false when a sum would not fit.
bool addTo(Signed& into, bool negative, const Natural& magnitude) {
  if (magnitude.isZero()) return true;
  if (into.magnitude.isZero() || into.negative == negative) {
    into.negative = negative;
    return into.magnitude.add(magnitude);
  }
  if (into.magnitude.compare(magnitude) >= 0) {
    into.magnitude.subtract(magnitude);
  } else {
    Natural larger = magnitude;
    larger.subtract(into.magnitude);
    into.magnitude = larger;
    into.negative = negative;
  }
  if (into.magnitude.isZero()) into.negative = false;
  return true;
}

// The same value with no zero at the end of its digits; zero as +0 * 10^0.
Decimal normalized(const Decimal& value) {
  if (value.magnitude.isZero()) return Decimal{};
  const std::size_t zeros = value.magnitude.trailingZeros();
  if (zeros == 0) return value;
  const std::string digits = value.magnitude.digits();
  Decimal shorter;
  shorter.negative = value.negative;
  shorter.magnitude =
      *Natural::fromDigits(std::string_view(digits).substr(0, digits.size() - zeros));
  shorter.exponent = value.exponent + static_cast<int>(zeros);
  return shorter;
}

Decimal negated(Decimal value) {
  if (!value.magnitude.isZero()) value.negative = !value.negative;
  return value;
}

// One past the place of the leading digit: |value| < 10^top (for a value not zero).
long topOf(const Decimal& value) {
  return static_cast<long>(value.magnitude.digitCount()) + value.exponent;
}

// The sign (-1, 0, 1) of the exact sum of normalized values of at most 100 digits
// each, whatever their exponents. The terms are taken from the largest down, in
// groups whose places overlap or nearly do: each group is summed exactly, and what
// lies more than two places below a group's lowest digit cannot outweigh a group
// that does not sum to zero.
int signOfSum(std::initializer_list<Decimal> given) {
  std::vector<Decimal> terms;
  for (const Decimal& term : given)
    if (!term.magnitude.isZero()) terms.push_back(term);
  std::sort(terms.begin(), terms.end(),
            [](const Decimal& a, const Decimal& b) { return topOf(a) > topOf(b); });
  for (std::size_t first = 0; first < terms.size();) {
    long lowest = terms[first].exponent;
    std::size_t end = first + 1;
    for (; end < terms.size() && topOf(terms[end]) > lowest - 2; ++end)
      lowest = std::min<long>(lowest, terms[end].exponent);
    Signed sum;
    for (std::size_t i = first; i < end; ++i) {
      Natural aligned = terms[i].magnitude;
      aligned.shiftUp(static_cast<std::size_t>(terms[i].exponent - lowest));
      addTo(sum, terms[i].negative, aligned);
    }
    if (!sum.magnitude.isZero()) return sum.negative ? -1 : 1;
    first = end;
  }
  return 0;
}

// value in units of 10^scale, rounded down (towards minus infinity). The caller
// makes sure that the result has room.
Signed floorIn(const Decimal& value, long scale) {
  Signed result;
  if (value.magnitude.isZero()) return result;
  result.negative = value.negative;
  if (value.exponent >= scale) {
    result.magnitude = value.magnitude;
    result.magnitude.shiftUp(static_cast<std::size_t>(value.exponent - scale));
    return result;
  }
  // The value is normalized, so the digits cut off are never all zeros.
  const std::string digits = value.magnitude.digits();
  const std::size_t cut = static_cast<std::size_t>(scale - value.exponent);
  result.magnitude = *Natural::fromDigits(
      cut < digits.size() ? std::string_view(digits).substr(0, digits.size() - cut) : "");
  if (value.negative) result.magnitude.add(Natural(1));
  if (result.magnitude.isZero()) result.negative = false;
  return result;
}

// The plain text of sign * magnitude * 10^exponent.
std::string plainTextOf(bool negative, const Natural& magnitude, int exponent) {
  if (magnitude.isZero()) return "0";
  std::string digits = magnitude.digits();
  std::string shown;
  if (negative) shown += '-';
  if (exponent >= 0) {
    shown += digits;
    shown.append(static_cast<std::size_t>(exponent), '0');
    return shown;
  }
  const std::size_t decimals = static_cast<std::size_t>(-static_cast<long>(exponent));
  if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
  std::string_view whole = std::string_view(digits).substr(0, digits.size() - decimals);
  std::string_view fraction = std::string_view(digits).substr(digits.size() - decimals);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  shown += whole;
  if (!fraction.empty()) {
    shown += '.';
    shown += fraction;
  }
  return shown;
}

}  // namespace

Natural::Natural(std::uint64_t value) {
  while (value > 0) {
    limbs_[used_++] = static_cast<std::uint32_t>(value % base);
    value /= base;
  }
}

std::optional<Natural> Natural::fromDigits(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() > maxDigits) return std::nullopt;
  Natural value;
  while (!digits.empty()) {
    const std::size_t take = std::min<std::size_t>(9, digits.size());
    std::uint32_t limb = 0;
    for (char c : digits.substr(digits.size() - take))
      limb = limb * 10 + static_cast<std::uint32_t>(c - '0');
    value.limbs_[value.used_++] = limb;
    digits.remove_suffix(take);
  }
  while (value.used_ > 0 && value.limbs_[value.used_ - 1] == 0) --value.used_;
  return value;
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

bool Natural::shiftUp(std::size_t places) {
  if (isZero()) return true;
  if (digitCount() + places > maxDigits) return false;
  for (; places >= 9; places -= 9) multiply(base);
  std::uint32_t factor = 1;
  for (; places > 0; --places) factor *= 10;
  return multiply(factor);
}

Natural Natural::divideBy(const Natural& divisor) {
  Natural quotient;
  if (compare(divisor) < 0) return quotient;
  // Long division, one decimal place at a time, by the divisor shifted to each place.
  const std::size_t places = digitCount() - divisor.digitCount();
  std::vector<Natural> shifted(places + 1, divisor);
  for (std::size_t k = 1; k <= places; ++k) {
    shifted[k] = shifted[k - 1];
    shifted[k].multiply(10);
  }
  for (std::size_t k = places + 1; k-- > 0;) {
    std::uint32_t digit = 0;
    while (compare(shifted[k]) >= 0) {
      subtract(shifted[k]);
      ++digit;
    }
    quotient.multiply(10);
    quotient.add(Natural(digit));
  }
  return quotient;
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

std::size_t Natural::trailingZeros() const {
  std::size_t zeros = 0;
  for (std::size_t i = 0; i < used_; ++i) {
    if (limbs_[i] == 0) {
      zeros += 9;
      continue;
    }
    for (std::uint32_t limb = limbs_[i]; limb % 10 == 0; limb /= 10) ++zeros;
    return zeros;
  }
  return 0;
}

std::optional<std::uint64_t> Natural::toUint64() const {
  if (used_ > 3) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = used_; i-- > 0;) {
    if (value > (UINT64_MAX - limbs_[i]) / base) return std::nullopt;
    value = value * base + limbs_[i];
  }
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

std::string plainText(const Decimal& value) {
  return plainTextOf(value.negative, value.magnitude, value.exponent);
}

std::size_t plainTextLength(const Decimal& value) {
  if (value.magnitude.isZero()) return 1;
  const long zeros = static_cast<long>(value.magnitude.trailingZeros());
  const long digits = static_cast<long>(value.magnitude.digitCount()) - zeros;
  const long exponent = value.exponent + zeros;
  const long whole = digits + exponent > 0 ? digits + exponent : 1;
  const long fraction = exponent < 0 ? -exponent : 0;
  return static_cast<std::size_t>((value.negative ? 1 : 0) + whole +
                                  (fraction > 0 ? 1 + fraction : 0));
}

std::optional<DecimalRange> DecimalRange::make(const Decimal& fromGiven, const Decimal& toGiven,
                                               const Decimal& stepGiven, std::uint64_t maxCount,
                                               Fault& fault) {
  fault = Fault::Invalid;
  for (const Decimal* part : {&fromGiven, &toGiven, &stepGiven})
    if (part->magnitude.digitCount() > longestValueText) return std::nullopt;
  const Decimal from = normalized(fromGiven), to = normalized(toGiven),
                step = normalized(stepGiven);
  if (step.negative || step.magnitude.isZero() || signOfSum({to, negated(from)}) < 0)
    return std::nullopt;

  fault = Fault::TooLong;
  if (plainTextLength(from) > longestValueText) return std::nullopt;
  DecimalRange range;
  if (signOfSum({to, negated(from), negated(step)}) < 0) {
    // FROM alone.
    range.scaleExponent_ = from.exponent;
    range.fromNegative_ = from.negative;
    range.fromMagnitude_ = from.magnitude;
    range.step_ = step.magnitude;
    range.count_ = 1;
    if (maxCount < 1) {
      fault = Fault::TooMany;
      return std::nullopt;
    }
    fault = Fault::None;
    return range;
  }
  // FROM + STEP is a value: it has STEP's decimals (FROM has no more than the text
  // allows), and it is at least 10^101 - 10^100 when STEP is 10^101 or more. The
  // last value lies above TO - STEP, so a TO of 10^102 or more makes it too long.
  if (step.exponent < finestExponent || topOf(step) > static_cast<long>(longestValueText) + 1 ||
      topOf(to) > static_cast<long>(longestValueText) + 2)
    return std::nullopt;

  // Every value is a whole number of the finer unit of FROM and STEP; then only TO's
  // whole units count, and each part has at most 201 digits.
  const long scale =
      from.magnitude.isZero() ? step.exponent : std::min<long>(from.exponent, step.exponent);
  const Signed firstValue = floorIn(from, scale);
  const Natural stepUnits = floorIn(step, scale).magnitude;
  const Signed toUnits = floorIn(to, scale);
  // span = TO - FROM (>= STEP), then count - 1 = floor(span / STEP).
  Signed span = toUnits;
  addTo(span, !firstValue.negative, firstValue.magnitude);
  Natural remainder = span.magnitude;
  const Natural steps = remainder.divideBy(stepUnits);
  Signed lastValue = toUnits;
  addTo(lastValue, true, remainder);
  Signed secondValue = firstValue;
  addTo(secondValue, false, stepUnits);
  Signed beforeLast = lastValue;
  addTo(beforeLast, true, stepUnits);

  // The integer digits of the values grow towards the ends of the negative part and
  // of the rest; of two neighbouring values, one has every decimal of the unit (the
  // unit is the last digit of FROM or of STEP). So the longest text of all is among
  // the first two values and the last two.
  const Signed* const candidates[] = {&firstValue, &secondValue, &beforeLast, &lastValue};
  for (const Signed* value : candidates) {
    const Decimal shown{value->negative, value->magnitude, static_cast<int>(scale)};
    if (plainTextLength(shown) > longestValueText) return std::nullopt;
  }

  const std::optional<std::uint64_t> stepCount = steps.toUint64();
  if (!stepCount || *stepCount >= maxCount) {
    fault = Fault::TooMany;
    return std::nullopt;
  }
  range.scaleExponent_ = static_cast<int>(scale);
  range.fromNegative_ = firstValue.negative;
  range.fromMagnitude_ = firstValue.magnitude;
  range.step_ = stepUnits;
  range.count_ = *stepCount + 1;
  fault = Fault::None;
  return range;
}

std::string DecimalRange::textOf(bool negative, const Natural& magnitude) const {
  return plainTextOf(negative, magnitude, scaleExponent_);
}

std::string DecimalRange::text(std::uint64_t index) const {
  Natural offset = step_;
  offset.multiply(static_cast<std::uint32_t>(index));
  Signed value{fromNegative_, fromMagnitude_};
  addTo(value, false, offset);
  return textOf(value.negative, value.magnitude);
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

namespace {

// Below this, a value in units has at most 18 digits: all of them significant for
// the field conversion, none dropped.
constexpr std::int64_t eighteenDigits = 1000000000000000000;

constexpr std::uint64_t powerOfTen(int n) {
  std::uint64_t power = 1;
  for (int i = 0; i < n; ++i) power *= 10;
  return power;
}

int digitCountOf(std::uint64_t value) {
  int count = 1;
  while (value >= 10) value /= 10, ++count;
  return count;
}

// units * 10^scale, |units| < 10^18, as convertReal converts its plain text: the
// digits without the zeros that the text leaves out after the point, with the power
// the point gives, and a whole number's zeros beyond 18 significant digits counted in
// the power, as the conversion counts the digits it drops.
float valueOfUnits(std::int64_t units, int scale) {
  float value = 0;
  if (units == 0) return value;
  const bool negative = units < 0;
  std::uint64_t digits = negative ? 0 - static_cast<std::uint64_t>(units)
                                  : static_cast<std::uint64_t>(units);
  long power = scale;
  while (power < 0 && digits % 10 == 0) digits /= 10, ++power;
  // A whole number of at most 2^24 is a float as it stands: the common table of
  // whole degrees needs no conversion.
  constexpr std::uint64_t exactWhole = std::uint64_t{1} << 24;
  if (power >= 0 && power <= 7 && digits <= exactWhole) {
    const std::uint64_t whole = digits * powerOfTen(static_cast<int>(power));
    if (whole <= exactWhole) {
      value = static_cast<float>(whole);
      return negative ? -value : value;
    }
  }
  if (power > 0) {
    const int count = digitCountOf(digits);
    const auto zerosKept = static_cast<int>(std::min<long>(power, 18 - count));
    digits *= powerOfTen(zerosKept);
    power -= zerosKept;
  }
  textio::convertDecimal(negative, digits, power, value);
  return value;
}

}  // namespace

bool DecimalRange::inWholeUnits(std::int64_t& first, std::int64_t& step) const {
  const std::optional<std::uint64_t> from = fromMagnitude_.toUint64();
  const std::optional<std::uint64_t> stepMagnitude = step_.toUint64();
  const auto limit = static_cast<std::uint64_t>(eighteenDigits);
  if (!from || !stepMagnitude || *from >= limit || *stepMagnitude == 0 ||
      *stepMagnitude >= limit || count_ == 0)
    return false;
  // A span below 2 * 10^18 keeps every sum inside 63 bits.
  if (count_ - 1 > 2 * limit / *stepMagnitude) return false;
  first = fromNegative_ ? -static_cast<std::int64_t>(*from) : static_cast<std::int64_t>(*from);
  step = static_cast<std::int64_t>(*stepMagnitude);
  const std::int64_t last = first + step * static_cast<std::int64_t>(count_ - 1);
  return last < eighteenDigits && last > -eighteenDigits;
}

float DecimalRange::firstFloat() {
  wholeUnits_ = inWholeUnits(currentUnits_, stepUnits_);
  if (wholeUnits_) return valueOfUnits(currentUnits_, scaleExponent_);
  float value = 0;
  textio::convertReal(first(), 0, value);
  return value;
}

std::optional<DecimalRange::Floats> DecimalRange::floats() const {
  Floats floats;
  if (!inWholeUnits(floats.first_, floats.step_)) return std::nullopt;
  floats.scaleExponent_ = scaleExponent_;
  return floats;
}

float DecimalRange::Floats::at(std::uint64_t index) const {
  return valueOfUnits(first_ + static_cast<std::int64_t>(index) * step_, scaleExponent_);
}

float DecimalRange::nextFloat() {
  if (wholeUnits_) {
    currentUnits_ += stepUnits_;
    return valueOfUnits(currentUnits_, scaleExponent_);
  }
  float value = 0;
  textio::convertReal(next(), 0, value);
  return value;
}

}  // namespace cli

#include "number/real_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "number/decimal_digits.h"

namespace textio {

namespace {

// The marker of an infinity or a not-a-number, judged on the single-precision bits
// (widening would quiet a signalling one).
std::string_view markerOf(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  std::uint32_t fraction = bits & 0x007FFFFFu;
  if (fraction == 0) return "1#INF";
  if (bits == 0xFFC00000u) return "1#IND";
  if ((fraction & 0x00400000u) != 0) return "1#QNAN";
  return "1#SNAN";
}

void append(RealText& text, char c) { text.bytes[text.length++] = c; }

__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t powersOfFive[] = {
    1ull, 5ull, 25ull, 125ull, 625ull, 3125ull, 15625ull, 78125ull, 390625ull, 1953125ull,
    9765625ull, 48828125ull, 244140625ull, 1220703125ull, 6103515625ull, 30517578125ull,
    152587890625ull, 762939453125ull, 3814697265625ull, 19073486328125ull, 95367431640625ull,
    476837158203125ull, 2384185791015625ull, 11920928955078125ull, 59604644775390625ull,
    298023223876953125ull, 1490116119384765625ull, 7450580596923828125ull};

// The 16 significant digits of |x| (not zero, finite), rounded half to even on its
// exact binary value, and the decimal exponent e with |x| = 0.D * 10^e, from integer
// arithmetic alone; false where the value is outside the range that it covers
// (roughly 1e-11 to 1e16 in magnitude), which then takes the general way.
bool sixteenDigits(float x, std::uint64_t& digits, int& e) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  std::uint64_t mantissa = bits & 0x7FFFFF;
  int binaryExponent;  // |x| = mantissa * 2^binaryExponent
  if (biased == 0) {
    binaryExponent = -149;
  } else {
    mantissa |= 0x800000;
    binaryExponent = biased - 150;
  }
  // A first guess of e from the binary exponent, corrected below.
  int bitLength = 64 - __builtin_clzll(mantissa);
  int guess = ((binaryExponent + bitLength) * 1233 >> 12) + 1;
  static constexpr std::uint64_t lowest = 1000000000000000ull;   // 10^15
  static constexpr std::uint64_t highest = 10000000000000000ull;  // 10^16
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int scale = 16 - guess;  // D = |x| * 10^scale, rounded
    if (scale < 0 || scale >= static_cast<int>(std::size(powersOfFive))) return false;
    // |x| * 10^scale = mantissa * 5^scale * 2^shift, exactly.
    const Wide product = static_cast<Wide>(mantissa) * powersOfFive[scale];
    const int shift = binaryExponent + scale;
    Wide whole, rest = 0, half = 0;
    if (shift >= 0) {
      if (shift > 60) return false;
      whole = product << shift;
    } else {
      const int right = -shift;
      if (right >= 127) return false;
      whole = product >> right;
      rest = product & ((static_cast<Wide>(1) << right) - 1);
      half = static_cast<Wide>(1) << (right - 1);
    }
    if (whole >= highest) {
      ++guess;
      continue;
    }
    if (whole < lowest) {
      --guess;
      continue;
    }
    if (rest > half || (rest == half && rest != 0 && (whole & 1) != 0)) ++whole;
    if (whole == highest) {
      // Rounded up to the next power of ten: 0.1000000000000000 * 10^(e+1).
      digits = lowest;
      e = guess + 1;
    } else {
      digits = static_cast<std::uint64_t>(whole);
      e = guess;
    }
    return true;
  }
  return false;
}

// |x| = 0.D * 10^exponent, D the digits held (at least one), without trailing zeros
// but for a lone 0.
struct DecimalDigits {
  char digits[24];
  std::size_t count = 0;
  int exponent = 0;
};

// The digits of x (finite) that rounding to seven may need: of its 16-digit form.
DecimalDigits decimalDigitsOf(float x) {
  DecimalDigits d;
  if (x == 0.0f) {
    d.digits[d.count++] = '0';
    return d;
  }
  if (std::uint64_t value; sixteenDigits(x, value, d.exponent)) {
    // At most seven digits are shown, rounded on the eighth, so the first eight
    // digits are kept, and a ninth that is not zero stands for any later digit that
    // is not.
    std::uint32_t high = static_cast<std::uint32_t>(value / 100000000u);
    for (int i = 7; i >= 0; --i) {
      d.digits[i] = static_cast<char>('0' + high % 10);
      high /= 10;
    }
    d.digits[8] = value % 100000000u != 0 ? '1' : '0';
    d.count = 9;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
  }
  // d.ddddddddddddddde±XX: the exactly rounded 16-digit decimal form.
  char scientific[40];
#if defined(__wasi__)
  // The page's C library prints a double exactly (one rounding mode, the C locale),
  // and its printf is in the module already: the C++ library's fixed-precision
  // to_chars would bring some 100 KB of tables into the page for this rare case.
  const int length = std::snprintf(scientific, sizeof scientific, "%.15e",
                                   std::fabs(static_cast<double>(x)));
  const char* const end = scientific + length;
#else
  const char* const end =
      std::to_chars(scientific, scientific + sizeof scientific,
                    std::fabs(static_cast<double>(x)), std::chars_format::scientific, 15)
          .ptr;
#endif
  const char* c = scientific;
  for (; *c != 'e'; ++c)
    if (*c != '.') d.digits[d.count++] = *c;
  int exponent = 0;
  std::from_chars(c + (c[1] == '+' ? 2 : 1), end, exponent);
  d.exponent = exponent + 1;
  // cppcheck-suppress uninitvar ; the loop above wrote every digit up to count (to_chars gives one before 'e')
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  return d;
}

// Keeps at most n digits, rounded half away from zero on the next one (a carry out
// of the first digit makes a new first digit 1). Tells whether a digit kept is not
// zero, that is whether a negative value still shows its sign.
bool roundToDigits(DecimalDigits& d, std::size_t n) {
  if (d.count <= n) return true;
  const bool up = d.digits[n] >= '5';
  d.count = n;
  if (!up) {
    bool allZero = true;
    // cppcheck-suppress knownConditionTrueFalse ; not always false: count is n, 3 for 1.2341 with 2 decimals
    for (std::size_t i = 0; i < d.count; ++i) allZero = allZero && d.digits[i] == '0';
    return !allZero;
  }
  std::size_t i = n;
  while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
  if (i == 0) {
    std::memmove(d.digits + 1, d.digits, d.count);
    d.digits[0] = '1';
    ++d.count;
    ++d.exponent;
  } else {
    ++d.digits[i - 1];
  }
  return true;
}

}  // namespace

RealText renderReal(float x, int width, int decimals) {
  RealText text;
  if (std::isinf(x) || std::isnan(x)) {
    std::string_view marker = markerOf(x);
    for (std::size_t i = 0; i < static_cast<std::size_t>(width); ++i)
      append(text, i < marker.size() ? marker[i] : '.');
    return text;
  }

  const bool negative = std::signbit(x) && x != 0.0f;
  DecimalDigits d = decimalDigitsOf(x);

  // Below 10^-(d+1) in magnitude: all zeros, without sign. With no decimals the
  // text would hold no digit, so a 0 stands before the point.
  if (d.exponent < -decimals) {
    if (decimals == 0) append(text, '0');
    append(text, '.');
    for (int i = 0; i < decimals; ++i) append(text, '0');
    return text;
  }

  const int k = d.exponent + decimals;
  const bool shownNonZero = roundToDigits(d, static_cast<std::size_t>(k < 7 ? k : 7));
  if (negative && shownNonZero) append(text, '-');
  const int e = d.exponent;
  std::size_t next = 0;
  auto takeDigit = [&]() { return next < d.count ? d.digits[next++] : '0'; };
  for (int i = 0; i < e; ++i) append(text, takeDigit());
  if (e <= 0 && decimals == 0) append(text, '0');
  append(text, '.');
  int placesAfterPoint = 0;
  for (int i = 0; i < -e && placesAfterPoint < decimals; ++i, ++placesAfterPoint) append(text, '0');
  for (; placesAfterPoint < decimals; ++placesAfterPoint) append(text, takeDigit());
  return text;
}

namespace {

constexpr double powersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4,  1e5,  1e6,
                                  1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// The shown digits of |x| as one integer R, the text being R / 10^decimals before the
// point and R % 10^decimals after it; false where the general way must judge.
// |x| * 10^decimals is exact in a double (24 bits times 5^12 fits in 53), so its
// fraction is exact too. The general way rounds half away from zero on the 16-digit
// form of x, which lies within 0.5e-9 of a unit of the last place shown from x
// while fewer than eight digits are shown: so the fraction decides alone unless it
// is that near one half (one half exactly is exact in both).
bool shownInteger(float x, int decimals, std::uint32_t& shown) {
  if (decimals < 0 || decimals >= static_cast<int>(std::size(powersOfTen))) return false;
  const double scaled = std::fabs(static_cast<double>(x)) * powersOfTen[decimals];
  if (!(scaled < 1e7)) return false;  // also infinities and not-a-numbers
  shown = static_cast<std::uint32_t>(scaled);
  const double fraction = scaled - shown;
  if (fraction != 0.5 && std::fabs(fraction - 0.5) < 1e-8) return false;
  if (fraction >= 0.5) ++shown;
  return true;
}

}  // namespace

void writeRealOnBlanks(unsigned char* at, float x, int width, int decimals) {
  const auto room = static_cast<std::size_t>(width);
  std::uint32_t shown;
  if (!shownInteger(x, decimals, shown)) {
    const RealText text = renderReal(x, width, decimals);
    if (text.size() > room)
      std::memset(at, '*', room);
    else
      std::memcpy(at + room - text.size(), text.bytes, text.size());
    return;
  }
  // A zero shown has no sign, and before the point a zero only where no decimal
  // follows.
  const bool negative = std::signbit(x) && shown != 0;
  using digits::tens;
  // shown is at most 10^7, so its whole part has at most eight digits.
  const std::uint32_t whole = decimals < 8 ? shown / tens[decimals] : 0;
  std::size_t wholeDigits = digits::countOf(whole);
  if (wholeDigits == 0 && decimals == 0) wholeDigits = 1;
  const auto decimalCount = static_cast<std::size_t>(decimals);
  const std::size_t length = (negative ? 1 : 0) + wholeDigits + 1 + decimalCount;
  if (length > room) {
    std::memset(at, '*', room);
    return;
  }
  // The digits after the point, then those before it, from the last one on.
  unsigned char* const point = at + room - decimalCount - 1;
  digits::putLast(at + room, decimals < 8 ? shown - whole * tens[decimals] : shown, decimalCount);
  *point = '.';
  digits::putLast(point, whole, wholeDigits);
  if (negative) point[-1 - static_cast<std::ptrdiff_t>(wholeDigits)] = '-';
}

void writeRealField(unsigned char* at, std::size_t blanks, float x, int width, int decimals) {
  std::memset(at, ' ', blanks + static_cast<std::size_t>(width));
  writeRealOnBlanks(at + blanks, x, width, decimals);
}

}  // namespace textio

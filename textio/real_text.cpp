#include "textio/real_text.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace textio {

namespace {

// The marker of an infinity or a not-a-number, judged on the single-precision bits
// (widening would quiet a signalling one).
const char* markerOf(float x) {
  std::uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  std::uint32_t fraction = bits & 0x007FFFFFu;
  if (fraction == 0) return "1#INF";
  if (bits == 0xFFC00000u) return "1#IND";
  if (fraction & 0x00400000u) return "1#QNAN";
  return "1#SNAN";
}

}  // namespace

std::string renderReal(float x, int width, int decimals) {
  if (std::isinf(x) || std::isnan(x)) {
    std::string marker = markerOf(x);
    marker.resize(static_cast<std::size_t>(width), '.');
    return marker;
  }

  // D: 16 significant digits, trailing zeros removed; |x| = 0.D * 10^e.
  const bool negative = std::signbit(x) && x != 0.0f;
  std::string digits;
  int e = 0;
  if (x == 0.0f) {
    digits = "0";
  } else {
    char text[40];
    std::snprintf(text, sizeof text, "%.15e", std::fabs(static_cast<double>(x)));
    for (const char* c = text; *c != 'e'; ++c)
      if (*c != '.') digits += *c;
    e = std::atoi(std::strchr(text, 'e') + 1) + 1;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  }

  // Below 10^-(d+1) in magnitude: all zeros, without sign. With no decimals the
  // text would hold no digit, so a 0 stands before the point.
  if (e < -decimals)
    return decimals == 0 ? "0." : "." + std::string(static_cast<std::size_t>(decimals), '0');

  bool showSign = negative;
  const int k = e + decimals;
  const std::size_t n = static_cast<std::size_t>(k < 7 ? k : 7);
  if (digits.size() > n) {
    if (digits[n] >= '5') {
      digits.resize(n);
      std::size_t i = n;
      while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
      if (i == 0) {
        digits.insert(digits.begin(), '1');
        ++e;
      } else {
        ++digits[i - 1];
      }
    } else {
      digits.resize(n);
      if (digits.find_first_not_of('0') == std::string::npos) showSign = false;
    }
  }

  std::string text;
  if (showSign) text += '-';
  std::size_t next = 0;
  auto takeDigit = [&]() { return next < digits.size() ? digits[next++] : '0'; };
  for (int i = 0; i < e; ++i) text += takeDigit();
  if (e <= 0 && decimals == 0) text += '0';
  text += '.';
  int placesAfterPoint = 0;
  for (int i = 0; i < -e && placesAfterPoint < decimals; ++i, ++placesAfterPoint) text += '0';
  for (; placesAfterPoint < decimals; ++placesAfterPoint) text += takeDigit();
  return text;
}

}  // namespace textio

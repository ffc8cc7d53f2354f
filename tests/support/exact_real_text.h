// The text the report's field rules give a single-precision value, worked out from
// the value's exact decimal expansion with big integers: the reference that the
// rendering is compared with.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// The exact decimal digits of |x| (finite, not zero) and e with |x| = 0.digits * 10^e.
inline std::string exactDigits(float x, int& e) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  std::uint64_t mantissa = bits & 0x7FFFFF;
  int exponent = biased == 0 ? -149 : biased - 150;
  if (biased != 0) mantissa |= 0x800000;
  // |x| = mantissa * 2^exponent = mantissa * 5^-exponent / 10^-exponent when negative.
  std::vector<std::uint32_t> limbs{static_cast<std::uint32_t>(mantissa)};  // base 10^9, lowest first
  auto multiply = [&](std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % 1000000000u);
      carry = product / 1000000000u;
    }
    while (carry != 0) {
      limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
      carry /= 1000000000u;
    }
  };
  for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) multiply(exponent < 0 ? 5 : 2);
  std::string digits = std::to_string(limbs.back());
  for (std::size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    digits += std::string(9 - part.size(), '0') + part;
  }
  e = static_cast<int>(digits.size()) - (exponent < 0 ? -exponent : 0);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// Rounds 0.digits * 10^e to `count` significant digits: half to even where
// halfEven, else half away from zero. The digits stay without trailing zeros.
inline void roundDigits(std::string& digits, int& e, long count, bool halfEven) {
  if (count < 0) {
    digits = "0";
    return;
  }
  if (digits.size() <= static_cast<std::size_t>(count)) return;
  const std::size_t n = static_cast<std::size_t>(count);
  const bool above = digits[n] > '5' || (digits[n] == '5' && digits.find_first_not_of('0', n + 1) !=
                                                               std::string::npos);
  const bool tie = digits[n] == '5' && !above;
  bool up = above || (tie && (!halfEven || (n > 0 && (digits[n - 1] - '0') % 2 == 1)));
  digits.resize(n);
  if (up) {
    std::size_t i = n;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      ++e;
    } else {
      ++digits[i - 1];
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  if (digits.empty()) digits = "0";
}

// The field's text before right-justification: the value rounded half to even to
// 16 significant digits, then half away from zero to `decimals` places and at most
// seven significant digits; the sign only where a digit shown is not zero; no zero
// before the point unless there are no decimals. A NaN or an infinity is its marker
// filled with points or cut to the width.
inline std::string exactRealText(float x, int width, int decimals) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
  if ((bits & 0x7F800000u) == 0x7F800000u) {
    std::string marker = (bits & 0x7FFFFFu) == 0      ? "1#INF"
                         : bits == 0xFFC00000u        ? "1#IND"
                         : (bits & 0x400000u) != 0    ? "1#QNAN"
                                                      : "1#SNAN";
    marker.resize(static_cast<std::size_t>(width), '.');
    return marker;
  }
  std::string digits = "0";
  int e = 0;
  if ((bits & 0x7FFFFFFFu) != 0) {
    digits = exactDigits(x, e);
    roundDigits(digits, e, 16, true);
    const int places = decimals < 7 - e ? decimals : 7 - e;
    roundDigits(digits, e, static_cast<long>(e) + places, false);
  }
  const bool zero = digits == "0";
  std::string text = !zero && (bits >> 31) != 0 ? "-" : "";
  if (zero) e = 0;
  for (int i = 0; i < e; ++i)
    text += static_cast<std::size_t>(i) < digits.size() && !zero ? digits[static_cast<std::size_t>(i)] : '0';
  if (e <= 0 && decimals == 0) text += '0';
  text += '.';
  for (int place = 0; place < decimals; ++place) {
    const long index = static_cast<long>(e) + place;
    text += !zero && index >= 0 && static_cast<std::size_t>(index) < digits.size()
                ? digits[static_cast<std::size_t>(index)]
                : '0';
  }
  return text;
}

}  // namespace testing_support

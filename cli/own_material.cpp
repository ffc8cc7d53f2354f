#include "cli/own_material.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

#include "cli/decimal.h"
#include "codec/cp932.h"

namespace cli {

namespace {

// The scalar of the UTF-8 sequence at the front of text and its length, or a length
// of 0 where the sequence is not well formed (overlong, a surrogate, beyond U+10FFFF,
// cut short).
std::pair<char32_t, std::size_t> nextScalar(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first < 0x80) return {first, 1};
  std::size_t length;
  char32_t scalar;
  unsigned char low = 0x80, high = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) length = 2, scalar = first & 0x1Fu;
  else if (first >= 0xE0 && first <= 0xEF) length = 3, scalar = first & 0x0Fu;
  else if (first >= 0xF0 && first <= 0xF4) length = 4, scalar = first & 0x07u;
  else return {0, 0};
  if (first == 0xE0) low = 0xA0;
  if (first == 0xED) high = 0x9F;
  if (first == 0xF0) low = 0x90;
  if (first == 0xF4) high = 0x8F;
  if (text.size() < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(i) < low || byte(i) > high) return {0, 0};
    scalar = scalar << 6 | (byte(i) & 0x3Fu);
    low = 0x80;
    high = 0xBF;
  }
  return {scalar, length};
}

// The blocks of wide and full-width characters (East Asian Width W and F) that a
// name may hold, coarsely: Hangul Jamo, the CJK symbols, kana and ideographs, Hangul
// syllables, the compatibility and full-width forms, the emoji and the ideographs of
// the supplementary planes.
constexpr std::array<std::pair<char32_t, char32_t>, 17> wideBlocks = {{
    {0x1100, 0x115F},
    {0x2E80, 0x303E},
    {0x3041, 0x33FF},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xA000, 0xA4CF},
    {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},
    {0xF900, 0xFAFF},
    {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},
    {0xFFE0, 0xFFE6},
    {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF},
    {0x20000, 0x2FFFD},
    {0x30000, 0x3FFFD},
}};

bool isWide(char32_t scalar) {
  for (auto [first, last] : wideBlocks)
    if (scalar >= first && scalar <= last) return true;
  // What Shift-JIS writes in two bytes stands two columns wide in the report.
  return textio::encodeCp932Character(scalar) >= 0x100;
}

}  // namespace

std::optional<float> ownCoefficient(std::string_view text) {
  const std::optional<Decimal> exact = parseDecimal(text);
  if (!exact) return std::nullopt;
  if (exact->negative && !exact->magnitude.isZero()) return std::nullopt;
  // The syntax is one that from_chars reads too, but for a leading sign.
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  float value = 0;
  const std::from_chars_result result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Out of range: too large for a single, or a value other than 0 that would be 0.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string catalogueCoefficientText(float coefficient) {
  char text[32];
  const std::to_chars_result result =
      std::to_chars(text, text + sizeof text, coefficient, std::chars_format::scientific);
  const std::string_view shortest(text, static_cast<std::size_t>(result.ptr - text));
  // d.ddde±XX: the digits and the power of ten of the last one, in millionths.
  const std::size_t e = shortest.find('e');
  std::string digits(shortest.substr(0, 1));
  if (e > 2) digits += shortest.substr(2, e - 2);
  int exponent = 0;
  const std::string_view power = shortest.substr(e + 1);
  std::from_chars(power.data() + (power.front() == '+' ? 1 : 0), power.data() + power.size(),
                  exponent);
  exponent += 6 - static_cast<int>(digits.size() - 1);
  if (digits == "0") exponent = 0;
  if (exponent >= 0) {
    digits.append(static_cast<std::size_t>(exponent), '0');
    digits += ".0";
  } else {
    const auto decimals = static_cast<std::size_t>(-exponent);
    if (digits.size() <= decimals) digits.insert(0, decimals - digits.size() + 1, '0');
    const auto point = static_cast<std::ptrdiff_t>(digits.size() - decimals);
    digits.insert(digits.begin() + point, '.');
  }
  return digits + "E-06";
}

std::optional<std::size_t> displayColumns(std::string_view utf8) {
  std::size_t columns = 0;
  while (!utf8.empty()) {
    const auto [scalar, length] = nextScalar(utf8);
    if (length == 0 || scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) return std::nullopt;
    // Not characters at all (nor allowed in the chart's XML).
    if (scalar == 0xFFFE || scalar == 0xFFFF) return std::nullopt;
    columns += isWide(scalar) ? 2 : 1;
    utf8.remove_prefix(length);
  }
  return columns;
}

std::optional<std::string> shiftJisName(std::string_view utf8) {
  std::string bytes;
  while (!utf8.empty()) {
    const auto [scalar, length] = nextScalar(utf8);
    if (length == 0) return std::nullopt;
    const int code = textio::encodeCp932Character(scalar);
    if (code < 0 || textio::decodeCp932Character(static_cast<std::uint16_t>(code)) != scalar)
      return std::nullopt;
    if (code >= 0x100) bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    utf8.remove_prefix(length);
  }
  return bytes;
}

}  // namespace cli

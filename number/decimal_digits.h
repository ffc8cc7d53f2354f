// Decimal digits written in place, from a number's last digit on: what the texts
// formed without a library's conversion share.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace textio::digits {

inline constexpr std::uint32_t tens[] = {1,      10,      100,      1000,      10000,
                                         100000, 1000000, 10000000, 100000000, 1000000000};

// "00" to "99".
inline constexpr std::array<char, 200> pairs = [] {
  std::array<char, 200> all{};
  for (std::size_t i = 0; i < 100; ++i) {
    all[2 * i] = static_cast<char>('0' + i / 10);
    all[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return all;
}();

// The number of decimal digits of value, none for 0: from its bit length, whose
// tenth-logarithm is close enough that one comparison settles it.
constexpr std::size_t countOf(std::uint32_t value) {
  const std::size_t estimate = (static_cast<std::size_t>(std::bit_width(value)) * 1233) >> 12;
  return estimate + (value >= tens[estimate] ? 1 : 0);
}

// The last count digits of value (zeros where it has fewer), ending at end.
template <typename Char>
void putLast(Char* end, std::uint32_t value, std::size_t count) {
  for (; count >= 2; count -= 2, value /= 100) {
    end -= 2;
    std::memcpy(end, &pairs[static_cast<std::size_t>(value % 100) * 2], 2);
  }
  if (count == 1) end[-1] = static_cast<Char>('0' + value % 10);
}

}  // namespace textio::digits

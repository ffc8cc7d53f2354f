// The x87 unit of x86 processors as the reference for textio::Extended, in the tests
// only: its 80-bit format, precision control at 64 bits with round to nearest, and
// its status flags.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define THERMEXP_HAVE_X87 1

#include <cfenv>
#include <cstdint>
#include <cstring>

#include "textio/extended.h"

namespace testing_support {

static_assert(sizeof(long double) >= 10, "the x87 80-bit format");

// 64-bit significand, round to nearest, every exception masked: the unit's state at
// the start of a Linux process, set again in case anything changed it.
inline void setUpX87() {
  unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The 80 bits of x: significand, then sign and biased exponent.
struct X87Bits {
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  bool operator==(const X87Bits&) const = default;
};

inline X87Bits bitsOf(long double x) {
  X87Bits bits;
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &x, sizeof x);
  std::memcpy(&bits.significand, bytes, 8);
  std::memcpy(&bits.signAndExponent, bytes + 8, 2);
  return bits;
}

inline long double longDoubleOf(X87Bits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.signAndExponent, 2);
  long double x;
  std::memcpy(&x, bytes, sizeof x);
  return x;
}

// The 80 bits of an Extended, whose exponent must lie in the unit's normal range.
inline X87Bits bitsOf(const textio::Extended& x) {
  using Kind = textio::Extended::Kind;
  X87Bits bits;
  const std::uint16_t sign = x.negative() ? 0x8000 : 0;
  switch (x.kind()) {
    case Kind::zero:
      bits.signAndExponent = sign;
      break;
    case Kind::infinity:
      bits.signAndExponent = sign | 0x7FFF;
      bits.significand = std::uint64_t{1} << 63;
      break;
    case Kind::notANumber:
      bits.signAndExponent = sign | 0x7FFF;
      bits.significand = x.significand();
      break;
    case Kind::finite:
      bits.signAndExponent = static_cast<std::uint16_t>(sign | (x.exponent() + 16383));
      bits.significand = x.significand();
      break;
  }
  return bits;
}

// The invalid and overflow flags raised since the last clear, as Extended's
// conditions.
inline unsigned x87Conditions() {
  unsigned conditions = 0;
  if (std::fetestexcept(FE_INVALID) != 0) conditions |= textio::condition::invalid;
  if (std::fetestexcept(FE_OVERFLOW) != 0) conditions |= textio::condition::overflow;
  return conditions;
}

}  // namespace testing_support

#endif

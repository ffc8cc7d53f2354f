// The x87 unit of x86 processors as the reference for textio::Extended, in the tests
// only: its 80-bit format, precision control at 64 bits with round to nearest, and
// its status flags.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define THERMEXP_HAVE_X87 1

#include <bit>
#include <cfenv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "number/extended.h"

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

inline std::string describeX87(X87Bits bits) {
  char text[48];
  std::snprintf(text, sizeof text, "%04x %016" PRIx64, bits.signAndExponent, bits.significand);
  return text;
}

// Runs a + b, a - b and a * b on the unit and as Extended, and rounds each result to
// binary32 and binary64 both ways; the results, the invalid and overflow conditions
// each raised. Gives "" where all agree, else what differs. The operands' exponents
// must keep every result inside the unit's normal range. Needs setUpX87 first.
inline std::string x87Difference(const textio::Extended& a, const textio::Extended& b) {
  volatile long double x = longDoubleOf(bitsOf(a)), y = longDoubleOf(bitsOf(b));
  struct Operation {
    const char* name;
    textio::Extended ours;
    long double (*theirs)(long double, long double);
  };
  const Operation operations[] = {
      {"sum", a + b, [](long double p, long double q) { return p + q; }},
      {"difference", a - b, [](long double p, long double q) { return p - q; }},
      {"product", a * b, [](long double p, long double q) { return p * q; }},
  };
  std::string difference;
  const unsigned carried = a.conditions() | b.conditions();
  for (const Operation& operation : operations) {
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile long double result = operation.theirs(x, y);
    const unsigned theirConditions = x87Conditions();
    const X87Bits theirs = bitsOf(static_cast<long double>(result));
    const textio::Extended& ours = operation.ours;
    if (!(bitsOf(ours) == theirs) || (ours.conditions() & ~carried) != theirConditions) {
      difference += std::string(operation.name) + " " + describeX87(bitsOf(ours)) + " conditions " +
                    std::to_string(ours.conditions() & ~carried) + ", the unit " +
                    describeX87(theirs) + " conditions " + std::to_string(theirConditions) + "; ";
    }
    unsigned singleConditions = 0, doubleConditions = 0;
    const float single = ours.toSingle(singleConditions);
    const double wide = ours.toDouble(doubleConditions);
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile float theirSingle = static_cast<float>(result);
    const unsigned theirSingleConditions = x87Conditions();
    std::feclearexcept(FE_ALL_EXCEPT);
    volatile double theirWide = static_cast<double>(result);
    const unsigned theirDoubleConditions = x87Conditions();
    const std::uint64_t stores[2][4] = {
        {std::bit_cast<std::uint32_t>(single), singleConditions & ~ours.conditions(),
         std::bit_cast<std::uint32_t>(+theirSingle), theirSingleConditions},
        {std::bit_cast<std::uint64_t>(wide), doubleConditions & ~ours.conditions(),
         std::bit_cast<std::uint64_t>(+theirWide), theirDoubleConditions}};
    for (int format = 0; format < 2; ++format) {
      const std::uint64_t* store = stores[format];
      if (store[0] == store[2] && store[1] == store[3]) continue;
      char text[160];
      std::snprintf(text, sizeof text,
                    "%s of the %s: %" PRIx64 " conditions %" PRIu64 ", the unit %" PRIx64
                    " conditions %" PRIu64 "; ",
                    format == 0 ? "binary32" : "binary64", operation.name, store[0], store[1],
                    store[2], store[3]);
      difference += text;
    }
  }
  return difference;
}

// The results that x87Difference compares for one pair of operands.
inline constexpr int x87ResultsPerPair = 9;

}  // namespace testing_support

#endif

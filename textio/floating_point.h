// The arithmetic environment: 64-bit significand, round to nearest; overflow,
// invalid operation and division by zero end the program on a checked store.
#pragma once

#include <cfloat>

static_assert(LDBL_MANT_DIG == 64,
              "thermexp needs a long double with a 64-bit significand (x86 extended precision)");

namespace textio {

inline constexpr int mathInvalid = 1;
inline constexpr int mathDivideByZero = 3;
inline constexpr int mathOverflow = 4;

// Sets precision and rounding and clears the exception flags. Call once at start.
void setUpFloatingPoint();
// Starts a checked computation: clears the exception flags.
void beginCheckedArithmetic();
// Rounds the working value to single precision; if the computation since
// beginCheckedArithmetic raised overflow, invalid or division by zero, ends the
// program through the math failure report.
float storeSingle(long double working);

}  // namespace textio

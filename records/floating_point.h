// The checked store of the calculation's working value: overflow and invalid
// operation end the program with the math failure report.
#pragma once

#include "number/extended.h"

namespace textio {

inline constexpr int mathInvalid = 1;
inline constexpr int mathDivideByZero = 3;
inline constexpr int mathOverflow = 4;

// Rounds the working value to single precision; if it or any step before it raised
// invalid operation, or the rounding overflows, ends the program through the math
// failure report (invalid first).
float storeSingle(const Extended& working);

}  // namespace textio

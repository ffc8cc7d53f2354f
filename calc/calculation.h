// The length at the maximum temperature and the elongation.
#pragma once

#include "calc/state.h"

namespace calc {

// Sets hotLength and elongation from baseTemperature, maxTemperature, coefficient
// and baseLength, in extended precision. A result beyond single precision ends the
// program with the overflow report.
void computeExpansion(CalcState& state);

}  // namespace calc

// The length at the maximum temperature and the elongation.
#pragma once

#include "calc/state.h"

namespace calc {

// The length at the maximum temperature and the elongation, in extended precision,
// each stored in single precision. A result beyond single precision ends the
// program with the overflow report; nothing else is read or written.
ExpansionResults expansionOf(const ExpansionConditions& conditions);

// Sets hotLength and elongation from baseTemperature, maxTemperature, coefficient
// and baseLength, as expansionOf gives them.
void computeExpansion(CalcState& state);

}  // namespace calc

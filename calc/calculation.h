// The length at the maximum temperature and the elongation.
#pragma once

#include "calc/state.h"
#include "number/extended.h"

namespace calc {

// The length at the maximum temperature and the elongation, in extended precision,
// each stored in single precision. A result beyond single precision ends the
// program with the overflow report; nothing else is read or written.
ExpansionResults expansionOf(const ExpansionConditions& conditions);

// The calculation of a table's rows that share a coefficient, a reference
// temperature and a length: those taken in extended precision once, each row's
// maximum temperature alone. at(t) is expansionOf of the conditions with t as their
// maximum temperature, bit for bit, failures included.
class Expansion {
 public:
  // The maximum temperature of fixed is not read.
  explicit Expansion(const ExpansionConditions& fixed)
      : baseTemperature_(fixed.baseTemperature),
        coefficient_(fixed.coefficient),
        baseLength_(fixed.baseLength),
        one_(1.0f) {}
  ExpansionResults at(float maxTemperature) const;

 private:
  textio::Extended baseTemperature_;
  textio::Extended coefficient_;
  textio::Extended baseLength_;
  textio::Extended one_;
};

// Sets hotLength and elongation from baseTemperature, maxTemperature, coefficient
// and baseLength, as expansionOf gives them.
void computeExpansion(CalcState& state);

}  // namespace calc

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
  explicit Expansion(const ExpansionConditions& fixed);
  ExpansionResults at(float maxTemperature) const;

 private:
  // By the operators, one value after another.
  ExpansionResults general(float maxTemperature) const;

  textio::Extended baseTemperature_;
  textio::Extended coefficient_;
  textio::Extended baseLength_;
  // Whether the three are plain, and their parts with the reference temperature's
  // and the length's signs turned for the differences.
  bool quick_ = false;
  textio::extended_steps::Parts minusBaseTemperature_;
  textio::extended_steps::Parts coefficientParts_;
  textio::extended_steps::Parts minusBaseLength_;
};

// Sets hotLength and elongation from baseTemperature, maxTemperature, coefficient
// and baseLength, as expansionOf gives them.
void computeExpansion(CalcState& state);

}  // namespace calc

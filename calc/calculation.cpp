#include "calc/calculation.h"

#include "records/floating_point.h"

namespace calc {

namespace {

using textio::Extended;
namespace steps = textio::extended_steps;

// storeSingle, which is asked only where the store raises something to report.
float stored(const Extended& working) {
  unsigned conditions = 0;
  const float value = working.toSingle(conditions);
  return conditions == 0 ? value : textio::storeSingle(working);
}

steps::Parts negated(steps::Parts parts) {
  parts.negative = !parts.negative;
  return parts;
}

}  // namespace

Expansion::Expansion(const ExpansionConditions& fixed)
    : baseTemperature_(fixed.baseTemperature),
      coefficient_(fixed.coefficient),
      baseLength_(fixed.baseLength),
      quick_(baseTemperature_.plain() && coefficient_.plain() && baseLength_.plain()),
      minusBaseTemperature_(negated(baseTemperature_.parts())),
      coefficientParts_(coefficient_.parts()),
      minusBaseLength_(negated(baseLength_.parts())) {}

ExpansionResults Expansion::general(float maxTemperature) const {
  Extended working(maxTemperature);
  working -= baseTemperature_;
  working *= coefficient_;
  working += Extended(1.0f);
  working *= baseLength_;
  ExpansionResults results{};
  results.hotLength = stored(working);
  // The elongation comes from the unrounded product, not from the stored length:
  // it may differ in the last digit shown from the difference of the two lengths.
  working -= baseLength_;
  results.elongation = stored(working);
  return results;
}

// The same steps on the parts of the values, as long as each value is plain and each
// store a normal single; the operators from the start where one is not (a zero
// difference of temperatures, say).
ExpansionResults Expansion::at(float maxTemperature) const {
  static constexpr steps::Parts one{steps::topBit, 0, false};
  steps::Parts temperature;
  ExpansionResults results{};
  if (!quick_ || !steps::partsOf(maxTemperature, temperature)) return general(maxTemperature);
  const steps::Parts difference = steps::sumOf(temperature, minusBaseTemperature_);
  if (difference.significand == 0) return general(maxTemperature);
  const steps::Parts growth = steps::sumOf(steps::productOf(difference, coefficientParts_), one);
  if (growth.significand == 0) return general(maxTemperature);
  const steps::Parts hotLength = steps::productOf(growth, baseLength_.parts());
  const steps::Parts elongation = steps::sumOf(hotLength, minusBaseLength_);
  if (steps::normalSingleOf(hotLength, results.hotLength) && elongation.significand != 0 &&
      steps::normalSingleOf(elongation, results.elongation))
    return results;
  return general(maxTemperature);
}

ExpansionResults expansionOf(const ExpansionConditions& conditions) {
  return Expansion(conditions).at(conditions.maxTemperature);
}

void computeExpansion(CalcState& state) {
  const ExpansionResults results = expansionOf(conditionsOf(state));
  state.hotLength = results.hotLength;
  state.elongation = results.elongation;
}

}  // namespace calc

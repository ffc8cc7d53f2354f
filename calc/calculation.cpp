#include "calc/calculation.h"

#include "records/floating_point.h"

namespace calc {

ExpansionResults expansionOf(const ExpansionConditions& conditions) {
  using textio::Extended;
  Extended working(conditions.maxTemperature);
  working -= Extended(conditions.baseTemperature);
  working *= Extended(conditions.coefficient);
  working += Extended(1.0f);
  working *= Extended(conditions.baseLength);
  ExpansionResults results{};
  results.hotLength = textio::storeSingle(working);
  // The elongation comes from the unrounded product, not from the stored length:
  // it may differ in the last digit shown from the difference of the two lengths.
  working -= Extended(conditions.baseLength);
  results.elongation = textio::storeSingle(working);
  return results;
}

void computeExpansion(CalcState& state) {
  const ExpansionResults results = expansionOf(conditionsOf(state));
  state.hotLength = results.hotLength;
  state.elongation = results.elongation;
}

}  // namespace calc

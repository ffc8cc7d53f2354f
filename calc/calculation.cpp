#include "calc/calculation.h"

#include "records/floating_point.h"

namespace calc {

namespace {

using textio::Extended;

// The operators' results, by their quick steps where both operands are plain (a
// row's always are, but for a zero difference of temperatures).
Extended difference(const Extended& a, const Extended& b) {
  return a.plain() && b.plain() ? Extended::plainSum(a, b, !b.negative()) : a - b;
}
Extended sum(const Extended& a, const Extended& b) {
  return a.plain() && b.plain() ? Extended::plainSum(a, b, b.negative()) : a + b;
}
Extended product(const Extended& a, const Extended& b) {
  return a.plain() && b.plain() ? Extended::plainProduct(a, b) : a * b;
}

// storeSingle, which is asked only where the store raises something to report.
float stored(const Extended& working) {
  unsigned conditions = 0;
  const float value = working.toSingle(conditions);
  return conditions == 0 ? value : textio::storeSingle(working);
}

}  // namespace

ExpansionResults Expansion::at(float maxTemperature) const {
  Extended working = difference(Extended(maxTemperature), baseTemperature_);
  working = product(working, coefficient_);
  working = sum(working, one_);
  working = product(working, baseLength_);
  ExpansionResults results{};
  results.hotLength = stored(working);
  // The elongation comes from the unrounded product, not from the stored length:
  // it may differ in the last digit shown from the difference of the two lengths.
  results.elongation = stored(difference(working, baseLength_));
  return results;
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

#include "calc/calculation.h"

#include "textio/floating_point.h"

namespace calc {

void computeExpansion(CalcState& state) {
  using textio::Extended;
  Extended working(state.maxTemperature);
  working -= Extended(state.baseTemperature);
  working *= Extended(state.coefficient);
  working += Extended(1.0f);
  working *= Extended(state.baseLength);
  state.hotLength = textio::storeSingle(working);
  // The elongation comes from the unrounded product, not from the stored length:
  // it may differ in the last digit shown from the difference of the two lengths.
  working -= Extended(state.baseLength);
  state.elongation = textio::storeSingle(working);
}

}  // namespace calc

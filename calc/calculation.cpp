#include "calc/calculation.h"

#include "textio/floating_point.h"

namespace calc {

void computeExpansion(CalcState& state) {
  textio::beginCheckedArithmetic();
  long double working = state.maxTemperature;
  working -= state.baseTemperature;
  working *= state.coefficient;
  working += 1.0L;
  working *= state.baseLength;
  state.hotLength = textio::storeSingle(working);
  // The elongation comes from the unrounded product, not from the stored length:
  // it may differ in the last digit shown from the difference of the two lengths.
  working -= state.baseLength;
  state.elongation = textio::storeSingle(working);
}

}  // namespace calc

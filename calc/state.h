// The one record of the dialogue's values.
#pragma once

#include <cstdint>

namespace calc {

// What one calculation is made from: the material's coefficient and the three
// quantities that the dialogue asks.
struct ExpansionConditions {
  float coefficient;      // per degree C
  float baseTemperature;  // degrees C
  float baseLength;       // mm
  float maxTemperature;   // degrees C
};

// What one calculation gives.
struct ExpansionResults {
  float hotLength;   // mm, at the maximum temperature
  float elongation;  // mm
};

// Everything the dialogue knows, for the whole run: its answers, and the conditions
// and results of the latest calculation among them. Each field is written before it
// is read on every path; nothing clears the record.
struct CalcState {
  std::int32_t printChoice;    // 1: printer, 2: screen
  float baseTemperature;       // degrees C
  float baseLength;            // mm
  std::int32_t materialNo;     // 1..lastMaterial
  float coefficient;           // per degree C, from the catalogue
  float maxTemperature;        // degrees C
  float hotLength;             // mm, at the maximum temperature
  float elongation;            // mm
  std::int32_t afterChoice;    // 1..3
  std::int32_t changeChoice;   // 1..4
};

// The conditions and the results of the state's latest calculation.
constexpr ExpansionConditions conditionsOf(const CalcState& state) {
  return {state.coefficient, state.baseTemperature, state.baseLength, state.maxTemperature};
}
constexpr ExpansionResults resultsOf(const CalcState& state) { return {state.hotLength, state.elongation}; }

}  // namespace calc

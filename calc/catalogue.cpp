/*
 * Looks up a material's coefficient by its number, with 0 for numbers outside the table.
 */
#include "calc/catalogue.h"

namespace calc {

float coefficientOf(std::int32_t number) {
  if (number < 1 || number > lastMaterial) return 0.0f;
  return materialFacts[static_cast<std::size_t>(number - 1)].coefficient;
}

}  // namespace calc

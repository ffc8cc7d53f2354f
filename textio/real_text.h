// The fixed-point text of a real field.
#pragma once

#include <string>

namespace textio {

// The text of x with the given decimals, before right-justification: at most seven
// significant digits, rounded half away from zero on its 16-digit decimal form, no
// zero before the point. Infinities and not-a-numbers give a marker filled out or
// cut to width bytes.
std::string renderReal(float x, int width, int decimals);

}  // namespace textio

#include "textio/floating_point.h"

#include <cfenv>

#include "textio/program_end.h"

namespace textio {

void setUpFloatingPoint() {
#if defined(__x86_64__) || defined(__i386__)
  // x87 control: 64-bit significand, round to nearest, every exception masked. The
  // exceptions that must end the program are found on the checked stores instead of
  // by a trap.
  unsigned short control = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(control));
#endif
  std::fesetround(FE_TONEAREST);
  std::feclearexcept(FE_ALL_EXCEPT);
}

void beginCheckedArithmetic() { std::feclearexcept(FE_ALL_EXCEPT); }

float storeSingle(long double working) {
  volatile float stored = static_cast<float>(working);
  if (std::fetestexcept(FE_INVALID) != 0) reportMathFailure(mathInvalid);
  if (std::fetestexcept(FE_DIVBYZERO) != 0) reportMathFailure(mathDivideByZero);
  if (std::fetestexcept(FE_OVERFLOW) != 0) reportMathFailure(mathOverflow);
  return stored;
}

}  // namespace textio

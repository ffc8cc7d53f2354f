/*
 * Narrows a working value to float and hands it back only after checking its conditions.
 */
#include "records/floating_point.h"

#include "records/program_end.h"

namespace textio {

float storeSingle(const Extended& working) {
  unsigned conditions = 0;
  // Must precede both tests, since this call fills in conditions.
  const float stored = working.toSingle(conditions);
  if ((conditions & condition::invalid) != 0) reportMathFailure(mathInvalid);
  if ((conditions & condition::overflow) != 0) reportMathFailure(mathOverflow);
  return stored;
}

}  // namespace textio

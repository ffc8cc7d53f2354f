// Input statements: one typed line, one fixed-width field at its start.
#pragma once

#include <cstdint>

#include "textio/records.h"

namespace textio {

inline constexpr int endOfInputStatus = -1;

// Reads one line from the console and converts the field at its start into target.
// Returns 0 on success. On failure, with returnOnFailure set, returns the failure
// number (-1 for the end of input) and leaves target unchanged; with it clear, the
// failure report ends the program.
int readField(IntField field, std::int32_t& target, bool returnOnFailure);
int readField(RealField field, float& target, bool returnOnFailure);

// Asked afresh each time: whether standard input is a terminal now.
bool standardInputIsTerminal();

// Reads the next block of standard input into the input side's buffer by the block
// rules. Returns 0, or the failure number (6407, 6500, 6501).
int readBlock(Channel& input);

}  // namespace textio

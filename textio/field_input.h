// Input statements: one typed line, one fixed-width field at its start.
#pragma once

#include <cstdint>

#include "textio/channel.h"
#include "textio/records.h"

namespace textio {

inline constexpr int endOfInputStatus = -1;

// What an input statement does when its line cannot be read or converted.
enum class OnFailure {
  EndProgram,    // the failure report ends the program
  ReturnStatus,  // the statement gives the failure number to its caller
};

// Reads one line from the console and converts the field at its start into target.
// Returns 0 on success. On failure, with OnFailure::ReturnStatus, returns the failure
// number (-1 for the end of input) and leaves target unchanged; with
// OnFailure::EndProgram, the failure report ends the program.
int readField(IntField field, std::int32_t& target, OnFailure onFailure);
int readField(RealField field, float& target, OnFailure onFailure);

// Whether the console's input is typed at a terminal, where the user may go on
// typing after an ended input; an ended file or pipe stays ended.
bool consoleInputIsTyped();

// Reads the next block of standard input into the input side's buffer by the block
// rules. Returns 0, or the failure number (6407, 6500, 6501).
int readBlock(Channel& input);

}  // namespace textio

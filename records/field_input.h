// Input statements: one typed line, one fixed-width field at its start.
#pragma once

#include <cstdint>

#include "records/channel.h"
#include "records/records.h"

namespace textio {

inline constexpr int endOfInputStatus = -1;
// An answer typed at a terminal that was not taken: its field cannot be read, its
// line is too long, or the line holds more than its number (a comma, a blank inside
// the number, anything after the field's bytes).
inline constexpr int answerNotTaken = -2;

// What an input statement does when its line cannot be read or converted.
enum class OnFailure {
  EndProgram,    // the failure report ends the program
  ReturnStatus,  // the statement gives the failure number to its caller
  // Typed at a terminal, an answer that is not taken gives answerNotTaken, so that
  // the caller asks again; the end of input and a failed read still end the
  // program. From a file or a pipe, as EndProgram.
  AskAgainIfTyped,
  // As ReturnStatus; typed at a terminal, a line that holds more than its number
  // gives answerNotTaken too.
  ReturnStatusTakingTypedLinesWhole,
};

// Reads one line from the console and converts the field at its start into target.
// Returns 0 on success. On failure, with OnFailure::ReturnStatus, returns the failure
// number (-1 for the end of input, answerNotTaken for a typed line that holds more
// than its number) and leaves target unchanged; with OnFailure::EndProgram, the
// failure report ends the program.
int readField(IntField field, std::int32_t& target, OnFailure onFailure);
int readField(RealField field, float& target, OnFailure onFailure);

// Whether the console's input is typed at a terminal, where the user may go on
// typing after an ended input; an ended file or pipe stays ended.
bool consoleInputIsTyped();

// At a terminal, reads and drops what is left of a typed line that a read did not
// take whole, so that it never answers the next question. Gives 0, or 6500 when a
// read fails (a hung-up terminal): that is never an answer either.
int dropRestOfTypedLine();

// Reads the next block of standard input into the input side's buffer by the block
// rules. Returns 0, or the failure number (6407, 6500, 6501).
int readBlock(Channel& input);

}  // namespace textio

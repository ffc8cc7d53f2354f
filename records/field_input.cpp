#include "records/field_input.h"

#include <string>

#include "records/field_conversion.h"
#include "records/output.h"
#include "records/program_end.h"

namespace textio {

namespace {

constexpr unsigned char controlZ = 0x1A;
constexpr int maximumTypedLine = 130;

// Takes the next byte of the current line into byte, reading a block when none is
// left. Gives 0, or the failure of that read.
int takeByte(Channel& input, unsigned char& byte) {
  if (input.inputPosition == input.inputCount) {
    if (int failed = readBlock(input)) return failed;
  }
  byte = input.recordBuffer[input.inputPosition++];
  return 0;
}

int peekByte(Channel& input, unsigned char& byte) {
  if (input.inputPosition == input.inputCount) {
    if (int failed = readBlock(input)) return failed;
  }
  byte = input.recordBuffer[input.inputPosition];
  return 0;
}

// Gathers at most width bytes into field: leading zeros, blanks and tabs are
// dropped, CR or LF ends the field untaken, a comma ends it taken.
int gatherField(Channel& input, int width, std::string& field) {
  for (int taken = 0; taken < width; ++taken) {
    unsigned char byte;
    if (int failed = peekByte(input, byte)) return failed;
    if (byte == '\r' || byte == '\n') break;
    ++input.inputPosition;
    if (byte == ',') break;
    if (byte == ' ' || byte == '\t') continue;
    if (byte == '0' && field.empty()) continue;
    field += static_cast<char>(byte);
  }
  return 0;
}

// What is left of the line: dropped at a terminal, read up to its LF from a file.
int finishLine(Channel& input) {
  if (standardInputIsTerminal()) {
    input.inputPosition = input.inputCount = 0;
    return 0;
  }
  unsigned char byte = 0;
  while (byte != '\n') {
    if (int failed = takeByte(input, byte)) return failed;
  }
  return 0;
}

bool isBlank(unsigned char byte) { return byte == ' ' || byte == '\t'; }

// Whether a typed line holds its number and nothing more: the field began at start
// and took the bytes up to taken. A comma anywhere, a blank between two characters
// (so that "20 5" is not 205), or anything but blanks after the field's bytes, and
// the answer is not the one that was typed.
bool typedLineHoldsOnlyItsNumber(const Channel& input, std::size_t start, std::size_t taken) {
  std::size_t end = input.inputCount;
  while (end > start && (input.recordBuffer[end - 1] == '\n' || input.recordBuffer[end - 1] == '\r'))
    --end;
  std::size_t first = start;
  while (first < end && isBlank(input.recordBuffer[first])) ++first;
  std::size_t last = end;
  while (last > first && isBlank(input.recordBuffer[last - 1])) --last;
  for (std::size_t at = first; at < last; ++at) {
    const unsigned char byte = input.recordBuffer[at];
    if (byte == ',' || isBlank(byte)) return false;
  }
  return last <= taken;
}

// Runs one input statement; convert turns the field text into the target and gives
// 0 or its failure number.
template <typename Convert>
int inputStatement(int width, OnFailure onFailure, Convert convert) {
  noteStatement(StatementWord::Read, "CON");
  Channel& input = consoleInputSide();
  beginInput(input);
  // At the keyboard an answer is checked against the whole typed line, and one that
  // is not taken is asked again, never the end of the session.
  const bool typed = (onFailure == OnFailure::AskAgainIfTyped ||
                      onFailure == OnFailure::ReturnStatusTakingTypedLinesWhole) &&
                     standardInputIsTerminal();
  std::string field;
  // A typed line is read afresh for each statement: its field starts at its first byte.
  int failed = gatherField(input, width, field);
  if (failed == 0 && typed && !typedLineHoldsOnlyItsNumber(input, 0, input.inputPosition))
    failed = answerNotTaken;
  if (failed == 0) failed = convert(field);
  if (failed == 0) failed = finishLine(input);
  if (failed != 0) {
    const bool inputGone = failed == failure::endOfInput || failed == failure::readError;
    if (onFailure == OnFailure::EndProgram ||
        (onFailure == OnFailure::AskAgainIfTyped && (inputGone || !typed)))
      reportRunTimeFailure(failed, StatementWord::Read, "CON");
    if (typed) {
      // The rest of a typed line is never the next answer.
      input.inputPosition = input.inputCount = 0;
      if (onFailure == OnFailure::AskAgainIfTyped) return answerNotTaken;
      return failed == failure::endOfInput ? endOfInputStatus : failed;
    }
    // Sharing the console's line, the rest of the line is dropped; a split console's
    // input side keeps it, and the next input statement goes on from there.
    if (!splitConsole) input.inputPosition = input.inputCount = 0;
    return failed == failure::endOfInput ? endOfInputStatus : failed;
  }
  endInput(input);
  return 0;
}

}  // namespace

int dropRestOfTypedLine() {
  // A terminal gives the rest of the line to the reads after the first; a read that
  // is not full and has no line end was ended by Ctrl-D, and is the line's last.
  unsigned char rest[recordBufferSize];
  for (;;) {
    const TransferResult got = readInput(standardInput, rest, sizeof rest);
    if (got.error != 0 || got.count < 0) return failure::readError;
    if (got.count == 0) return 0;
    const auto count = static_cast<std::size_t>(got.count);
    if (rest[count - 1] == '\n' || count < sizeof rest) return 0;
  }
}

bool consoleInputIsTyped() { return standardInputIsTerminal(); }

int readBlock(Channel& input) {
  unsigned char* block = input.recordBuffer;
  input.inputPosition = input.inputCount = 0;
  TransferResult result = readInput(standardInput, block, recordBufferSize);
  if (result.error != 0 || result.count < 0) return failure::readError;
  std::size_t length = static_cast<std::size_t>(result.count);

  // Trailing Ctrl-Z and NUL bytes go back, so that the next read from a file meets
  // them again and the file stays ended. The keyboard keeps no such mark: there the
  // next statement reads what the user types next.
  std::size_t kept = length;
  while (kept > 0 && (block[kept - 1] == controlZ || block[kept - 1] == 0)) --kept;
  if (kept < length && !standardInputIsTerminal())
    moveBackInput(block + kept, length - kept);
  length = kept;

  if (length == 0) return failure::endOfInput;
  if (standardInputIsTerminal() && length == recordBufferSize && block[length - 1] != '\n') {
    if (int failed = dropRestOfTypedLine()) return failed;
  }
  if (length < recordBufferSize && block[length - 1] != '\n') block[length++] = '\n';
  if (standardInputIsTerminal()) {
    // A typed line may hold at most 130 bytes before its line end.
    std::size_t text = length;
    if (block[text - 1] == '\n') {
      --text;
      if (text > 0 && block[text - 1] == '\r') --text;
    }
    if (text > maximumTypedLine) return failure::lineTooLong;
  }
  // Ctrl-Z then Enter ends the input even after other bytes of the same line: the
  // Ctrl-Z stands just before the CR LF, three bytes from the end.
  if (length > 2 && block[length - 3] == controlZ) return failure::endOfInput;
  input.inputCount = length;
  return 0;
}

int readField(IntField field, std::int32_t& target, OnFailure onFailure) {
  return inputStatement(field.width, onFailure,
                        [&](const std::string& text) { return convertInteger(text, target); });
}

int readField(RealField field, float& target, OnFailure onFailure) {
  return inputStatement(field.width, onFailure, [&](const std::string& text) {
    return convertReal(text, field.decimals, target);
  });
}

}  // namespace textio

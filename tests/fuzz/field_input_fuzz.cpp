// Fuzz target: the console's input statements (readField with OnFailure::ReturnStatus)
// over scripted reads of the fake platform, each statement after a prompt that
// holds its line, as the dialogue asks.
//
// Input: a first byte, then read steps.
//   first byte: bit 0 standard input is a terminal, bit 1 standard output is one
//     (both: a shared console; otherwise split); bits 2..7, taken in turn, choose
//     the field of each statement: 1 the real field 10.0, 0 the integer field 2.
//   each step: a length byte L, then L bytes that one read gives (fewer at the end
//     of the input); L = 0 is a read of 0 bytes, L = 255 a read failing with EIO.
// Statements run until the scripted input is used up, then one more.
//
// Invariants: a block is the bytes moved back and one read of standard input for the
// room they leave of 132 bytes (none when they fill it); from a file the trailing
// Ctrl-Z and NUL bytes of each block, and only those, go back at once, and at a
// terminal nothing does; each status is 0, -1 or a failure number of the table
// that a statement can give (6407 only at a terminal, 6500 exactly when a read
// failed); a failure leaves the target as it was, but for an end or failed read
// while skipping the rest of a line from a file; a statement that starts on a fresh
// line at a terminal reads once, and its status and value are those that the typed
// line gives by the block rules and the field's rules; the input side never holds
// more than it read (inputPosition <= inputCount <= 132), and at a terminal it keeps
// nothing after a statement but the rest of a failed line at a split console; the
// line state is the one the statement's outcome gives (at a shared console the line
// is closed after a success and left open after a failure; a split console's prompt
// line stays held), and standard output is exactly the prompts and the line ends
// that it owes; the statements use the input up within a bound of statements and of
// reads, and after it each gives -1.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "records/channel.h"
#include "records/failures.h"
#include "records/field_conversion.h"
#include "records/field_input.h"
#include "records/records.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

using fuzzing::escaped;

constexpr unsigned char endStep = 0;
constexpr unsigned char failureStep = 255;
constexpr unsigned char controlZ = 0x1A;

bool isEndMark(char byte) { return byte == static_cast<char>(controlZ) || byte == 0; }

// The fake platform, with a record of what its scripted input still holds, kept by
// the fake's own rules for reads, and of what the text layer must hold moved back.
class ScriptedInput : public testing_support::FakePlatform {
 public:
  struct Step {
    std::string bytes;
    int kind;  // 1: bytes, endStep, failureStep
  };

  void script(const std::uint8_t* data, std::size_t size) {
    for (std::size_t i = 0; i < size;) {
      const unsigned char length = data[i++];
      if (length == endStep) {
        addEndOfInput();
        left_.push_back({{}, endStep});
      } else if (length == failureStep) {
        addReadFailure(EIO);
        left_.push_back({{}, failureStep});
      } else {
        std::size_t taken = std::min<std::size_t>(length, size - i);
        if (taken == 0) break;
        std::string bytes(reinterpret_cast<const char*>(data + i), taken);
        i += taken;
        scriptedBytes_ += taken;
        addInput(bytes);
        left_.push_back({bytes, 1});
      }
      ++steps_;
    }
  }

  textio::TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    FUZZ_CHECK(handle == textio::standardInput, "a read of handle " + std::to_string(handle));
    // The text layer gives the bytes it moved back first and asks the platform only
    // for the room of the block that they leave.
    FUZZ_CHECK(textio::movedBackInput().empty(), "moved-back bytes left behind a read");
    FUZZ_CHECK(size + movedBack_.size() == textio::recordBufferSize,
               "a read of " + std::to_string(size) + " bytes behind " +
                   std::to_string(movedBack_.size()) + " moved back");
    ++reads_;
    textio::TransferResult result = FakePlatform::read(handle, buffer, size);
    // What the fake gave, by its rules: the front step, at most size bytes of it.
    std::string expected;
    int error = 0;
    if (!left_.empty()) {
      Step& front = left_.front();
      if (front.kind != 1) {
        error = front.kind == failureStep ? EIO : 0;
        left_.pop_front();
      } else {
        const std::size_t count = std::min(size, front.bytes.size());
        expected = front.bytes.substr(0, count);
        front.bytes.erase(0, count);
        if (front.bytes.empty()) left_.pop_front();
      }
    }
    FUZZ_CHECK(result.error == error &&
                   (error != 0 || (result.count == static_cast<long>(expected.size()) &&
                                   std::memcmp(buffer, expected.data(), expected.size()) == 0)),
               "the record of the scripted input went astray");
    // Behind moved-back bytes a failed read is not told: they come alone.
    if (error != 0 && movedBack_.empty()) ++failedReads_;
    const std::string block = movedBack_ + expected;
    lastRead_ = block;
    // From a file, the block's trailing Ctrl-Z and NUL bytes go back at once.
    std::size_t kept = block.size();
    while (kept > 0 && isEndMark(block[kept - 1])) --kept;
    movedBack_ = isCharacterDevice(textio::standardInput) ? std::string() : block.substr(kept);
    return result;
  }

  // The bytes moved back are the end marks of the last block read, and only those. A
  // read that they fill whole does not reach the platform and moves them all back.
  void checkMovedBack() const {
    FUZZ_CHECK(textio::movedBackInput() == movedBack_,
               "moved back '" + escaped(std::string(textio::movedBackInput())) +
                   "', not the end marks '" + escaped(movedBack_) + "'");
  }
  bool nextReadServed() const { return movedBack_.size() >= textio::recordBufferSize; }

  // Whether every read from now on ends the input: only end marks come back, and
  // nothing is left to read behind them, or they fill a whole block. (A step that
  // ends a read behind them is taken by it: what follows that step is read next.)
  bool ended() const {
    for (char byte : movedBack_)
      if (!isEndMark(byte)) return false;
    return movedBack_.size() >= textio::recordBufferSize || left_.empty();
  }

  std::size_t reads() const { return reads_; }
  const std::string& lastRead() const { return lastRead_; }
  std::size_t failedReads() const { return failedReads_; }
  std::size_t scriptedBytes() const { return scriptedBytes_; }
  std::size_t steps() const { return steps_; }

 private:
  std::deque<Step> left_;
  std::string movedBack_;  // what the text layer must hold moved back
  std::string lastRead_;   // the bytes of the last block
  std::size_t reads_ = 0, failedReads_ = 0, scriptedBytes_ = 0, steps_ = 0;
};

constexpr textio::LayoutItem prompt[] = {textio::TextItem{" "}, textio::TextItem{"Q:"},
                                         textio::HoldLine{}};
constexpr std::int32_t untouchedInteger = -1234567891;
constexpr std::uint32_t untouchedRealBits = 0x7FC01234;  // a not-a-number: never converted

bool statusAllowed(int status, bool terminalInput) {
  switch (status) {
    case 0:
    case textio::endOfInputStatus:
    case textio::failure::integerTooLarge:
    case textio::failure::invalidIntegerCharacter:
    case textio::failure::pointWithoutDigits:
    case textio::failure::invalidReal:
    case textio::failure::realOutOfRange:
    case textio::failure::secondRadixMark:
    case textio::failure::radixOutOfRange:
    case textio::failure::readError:
      return true;
    case textio::failure::lineTooLong:
      return terminalInput;
  }
  return false;
}

// What one line typed at a terminal gives a statement that reads it from the start,
// by the block rules and the field's: its trailing Ctrl-Z and NUL bytes are dropped
// and a line end is added where it has none; a line of more than 130 bytes before
// its line end is too long; a Ctrl-Z before the line end, or nothing left, is the
// end of input; the field is at most width bytes from the start, ended by the line
// end or a comma, without blanks, tabs and leading zeros.
int typedLine(std::string line, bool real, std::string& field) {
  while (!line.empty() && isEndMark(line.back())) line.pop_back();
  if (line.empty()) return textio::endOfInputStatus;
  if (line.size() < textio::recordBufferSize && line.back() != '\n') line += '\n';
  std::size_t text = line.size();
  if (line.back() == '\n') {
    --text;
    if (text > 0 && line[text - 1] == '\r') --text;
  }
  if (text > 130) return textio::failure::lineTooLong;
  if (line.size() > 2 && line[line.size() - 3] == static_cast<char>(controlZ))
    return textio::endOfInputStatus;
  const std::size_t width = real ? 10 : 2;
  for (std::size_t i = 0; i < width && i < line.size(); ++i) {
    const char byte = line[i];
    if (byte == '\r' || byte == '\n' || byte == ',') break;
    if (byte == ' ' || byte == '\t' || (byte == '0' && field.empty())) continue;
    field += byte;
  }
  return 0;
}

struct Session {
  Session(ScriptedInput& input, bool terminal, unsigned pattern)
      : fake(input), terminalInput(terminal), fieldPattern(pattern) {}

  ScriptedInput& fake;
  bool terminalInput;
  unsigned fieldPattern;  // bit i % 6: statement i reads the real field
  std::size_t statements = 0;
  int lastStatus = 0;
  std::string shown;  // what standard output must hold

  int statement() {
    const bool real = (fieldPattern >> (statements % 6)) & 1;
    const bool shared = !textio::splitConsole;
    // The prompt. At a shared console a failed statement left the line open, so a
    // line end comes first; at a split console the prompt's line is still held, so
    // the record goes on in it, its carriage-control blank included.
    if (statements == 0)
      shown += "Q:";
    else if (!shared)
      shown += " Q:";
    else
      shown += lastStatus != 0 ? "\r\nQ:" : "Q:";
    textio::writeLayout(textio::console, prompt);
    const std::size_t failedBefore = fake.failedReads();
    const std::size_t readsBefore = fake.reads();
    const bool freshLine = terminalInput && textio::consoleInputSide().inputPosition ==
                                                textio::consoleInputSide().inputCount;

    int status;
    bool touched;
    float realValue = 0;
    std::int32_t integerValue = 0;
    if (real) {
      float target;
      std::memcpy(&target, &untouchedRealBits, sizeof target);
      status = textio::readField(textio::RealField{10, 0}, target, textio::OnFailure::ReturnStatus);
      std::uint32_t bits;
      std::memcpy(&bits, &target, sizeof bits);
      touched = bits != untouchedRealBits;
      realValue = target;
    } else {
      std::int32_t target = untouchedInteger;
      status = textio::readField(textio::IntField{2}, target, textio::OnFailure::ReturnStatus);
      touched = target != untouchedInteger;
      integerValue = target;
    }
    ++statements;
    lastStatus = status;
    fake.checkMovedBack();

    const std::string about =
        " (statement " + std::to_string(statements) + ", status " + std::to_string(status) + ")";
    if (freshLine) {
      // A terminal gives one typed line to one read; the rest of a line longer than a
      // block comes in the reads after it, and is dropped (a read that fails there is
      // the statement's failure).
      FUZZ_CHECK(fake.reads() == readsBefore + 1 || status == textio::failure::lineTooLong ||
                     status == textio::failure::readError,
                 "a typed line took " + std::to_string(fake.reads() - readsBefore) + " reads" +
                     about);
      if (fake.failedReads() == failedBefore && fake.reads() == readsBefore + 1) {
        std::string field;
        int expected = typedLine(fake.lastRead(), real, field);
        if (expected == 0) {
          if (real) {
            float value;
            expected = textio::convertReal(field, 0, value);
            // The same bits are the check, a negative zero included.
            if (expected == 0 && status == 0)
              // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison,cert-exp42-c,cert-flp37-c)
              FUZZ_CHECK(std::memcmp(&value, &realValue, sizeof value) == 0,
                         "the field '" + escaped(field) + "'" + about);
          } else {
            std::int32_t value;
            expected = textio::convertInteger(field, value);
            if (expected == 0 && status == 0)
              FUZZ_CHECK(value == integerValue, "the field '" + escaped(field) + "'" + about);
          }
        }
        FUZZ_CHECK(status == expected, "the typed line '" + escaped(fake.lastRead()) + "' gives " +
                                           std::to_string(expected) + about);
      }
    }
    FUZZ_CHECK(statusAllowed(status, terminalInput), about);
    FUZZ_CHECK((status == textio::failure::readError) == (fake.failedReads() > failedBefore),
               "a failed read and failure 6500 go together" + about);
    if (status != 0)
      FUZZ_CHECK(!touched || (!terminalInput && (status == textio::endOfInputStatus ||
                                                 status == textio::failure::readError)),
                 "a failed statement wrote its target" + about);

    const textio::Channel& input = textio::consoleInputSide();
    FUZZ_CHECK(
        input.inputPosition <= input.inputCount && input.inputCount <= textio::recordBufferSize,
        "input side at " + std::to_string(input.inputPosition) + " of " +
            std::to_string(input.inputCount) + about);
    // The rest of a typed line is dropped, but for a failure at a split console:
    // the next statement reads on in it.
    if (terminalInput && (shared || status == 0))
      FUZZ_CHECK(input.inputCount == 0, "a terminal's line was kept" + about);
    if (shared) {
      FUZZ_CHECK(textio::console.lineOpen == (status != 0), "shared console's line" + about);
      FUZZ_CHECK(!textio::console.lineHeld, "shared console's line still held" + about);
    } else {
      FUZZ_CHECK(textio::console.lineOpen && textio::console.lineHeld,
                 "the split console's prompt line is no longer held" + about);
      FUZZ_CHECK(!input.lineOpen && !input.lineHeld, "the input side opened a line" + about);
      FUZZ_CHECK(textio::console.inputCount == 0, "input on the console's output side" + about);
    }
    const std::string out = fake.written(textio::standardOutput);
    FUZZ_CHECK(out == shown,
               "standard output '" + escaped(out) + "', not '" + escaped(shown) + "'" + about);
    FUZZ_CHECK(fake.written(textio::standardError).empty(), "a report" + about);
    return status;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned char header = data[0];
  ScriptedInput fake;
  fake.setTerminal(textio::standardInput, (header & 1) != 0);
  fake.setTerminal(textio::standardOutput, (header & 2) != 0);
  fake.script(data + 1, size - 1);
  textio::usePlatform(fake);
  textio::setUpConsole();

  Session session(fake, (header & 1) != 0, static_cast<unsigned>(header >> 2));
  // A statement takes at least one byte or step, except one that only meets the
  // line end that a block without one was given.
  const std::size_t mostStatements = 2 * (fake.scriptedBytes() + fake.steps()) + 2;
  const textio::Channel& input = textio::consoleInputSide();
  while (!(fake.ended() && input.inputPosition == input.inputCount)) {
    FUZZ_CHECK(session.statements < mostStatements, "the statements do not use the input up");
    session.statement();
  }
  for (int after = 0; after < 2; ++after) {
    const std::size_t readsBefore = fake.reads();
    const bool served = fake.nextReadServed();
    FUZZ_CHECK(session.statement() == textio::endOfInputStatus,
               "a statement after the input's end");
    FUZZ_CHECK(fake.reads() == readsBefore + (served ? 0 : 1),
               "a statement after the input's end read more than once");
  }
  FUZZ_CHECK(fake.reads() <= fake.scriptedBytes() + fake.steps() + 3,
             std::to_string(fake.reads()) + " reads of " + std::to_string(fake.scriptedBytes()) +
                 " bytes in " + std::to_string(fake.steps()) + " steps");
  return 0;
}

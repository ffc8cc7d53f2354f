#include "records/pause.h"

#include <string_view>
#include <vector>

#include "codec/cp932.h"
#include "records/channel.h"
#include "records/field_input.h"
#include "records/output.h"
#include "records/program_end.h"

namespace textio {

namespace {

constexpr std::string_view pauseText =
    "Pause - Please enter a blank line (to continue) or a DOS command.\r\n";
constexpr std::string_view lineTooLongText =
    "Pause - the line is longer than 128 bytes; it was not run.\r\n";
constexpr std::size_t pauseLineSize = 128;

// The line typed at a pause, in a buffer of its own: room for the longest line that
// is run with its CR LF, and one byte more, which tells a longer line; a line read
// from a file keeps one byte beyond the cut, which tells whether the cut splits a
// character.
struct PauseLine {
  unsigned char bytes[pauseLineSize + 3];
  std::size_t length = 0;
};

// The line typed at a terminal: one read, less its line end. False for a line longer
// than the pause takes, whose rest has been read and dropped.
bool readTypedLine(PauseLine& line) {
  line.length = 0;
  TransferResult result = readInput(standardInput, line.bytes, sizeof line.bytes);
  if (result.error != 0 || result.count <= 0) return true;
  std::size_t length = static_cast<std::size_t>(result.count);
  const bool ended = line.bytes[length - 1] == '\n';
  if (ended) {
    --length;
    if (length > 0 && line.bytes[length - 1] == '\r') --length;
  }
  // A read that fails while the rest is dropped leaves the line unrun; the next read
  // meets the failure as the pause's own would.
  if (!ended && length == sizeof line.bytes) static_cast<void>(dropRestOfTypedLine());
  if (length > pauseLineSize) return false;
  line.length = length;
  return true;
}

// The next byte of the console's input side, reading a block when none is left; an
// ended or failed input ends the program.
unsigned char takeFileByte(Channel& input) {
  if (input.inputPosition == input.inputCount) {
    // Reported as WRITE, not READ: the last statement on the console was the write of
    // the pause's text, and the report names the last statement.
    if (int failed = readBlock(input)) reportRunTimeFailure(failed, StatementWord::Write, "CON");
  }
  return input.recordBuffer[input.inputPosition++];
}

// The next line of the input file or pipe, through the console's input side:
// 128 bytes kept, less a double-byte character that the cut would split, and the
// rest of the line taken and dropped.
void readFileLine(PauseLine& line) {
  Channel& input = consoleInputSide();
  for (;;) {
    unsigned char byte = takeFileByte(input);
    if (byte == '\n') break;
    if (byte == '\r') {
      takeFileByte(input);  // the byte after a CR belongs to the line end
      break;
    }
    if (line.length <= pauseLineSize) line.bytes[line.length++] = byte;
  }
  line.length = cp932WholeCharacterCut(line.bytes, line.length, pauseLineSize);
}

bool isNotStartable(StartOutcome outcome) {
  return outcome == StartOutcome::NotFound || outcome == StartOutcome::AccessDenied;
}

}  // namespace

void runCommand(const std::string& line) {
  // What the command writes on the console comes after what the program wrote.
  writeCollectedOutput();
  Platform& os = platform();
  const std::vector<std::string> dosArguments = {"/c", line};
  std::optional<std::string> path = os.environment("PATH");
  const std::string searchPath = path ? *path : std::string(os.defaultSearchPath());
  // Tries name in each directory of the search path; true once one has started.
  auto startAlongPath = [&](const std::string& name) {
    return searchAlong(searchPath, name, [&](const std::string& candidate) {
      return !isNotStartable(os.startAndWait(candidate, dosArguments));
    });
  };
  std::optional<std::string> comspec = os.environment("COMSPEC");
  if (comspec && !comspec->empty()) {
    // A name with a slash is taken as it stands; a bare name is looked up along the
    // search path, never in the current directory on its own.
    if (comspec->find('/') != std::string::npos) {
      if (!isNotStartable(os.startAndWait(*comspec, dosArguments))) return;
    } else if (startAlongPath(*comspec)) {
      return;
    }
  }
  if (startAlongPath("command.com")) return;
  // No interpreter of the DOS kind: the system's own runs the line, which is a
  // command even when it starts with '-'.
  os.startAndWait("/bin/sh", {"-c", "--", line});
}

void pause() {
  // The last statement on the console was the write of the text before the pause.
  noteStatement(StatementWord::Write, "CON");
  // A spooler left running by an earlier job is not left a zombie while the user
  // reads the report.
  platform().reapLeftPrintJobs();
  breakLine(console);
  collect(standardOutput, pauseText);
  PauseLine line;
  const bool typed = standardInputIsTerminal();
  if (typed) {
    // A cut line is not the command that was typed: it is not run, and the pause
    // asks again.
    while (!readTypedLine(line)) {
      collect(standardOutput, lineTooLongText);
      collect(standardOutput, pauseText);
    }
  } else {
    readFileLine(line);
  }
  while (line.length > 0 && (line.bytes[line.length - 1] == ' ' || line.bytes[line.length - 1] == '\t'))
    --line.length;
  if (line.length < 2) return;
  // The rules above hold for the line's bytes as the program reads them; the
  // command gets what was typed for them.
  runCommand(typed ? platform().typedInput(line.bytes, line.length)
                   : std::string(reinterpret_cast<const char*>(line.bytes), line.length));
}

}  // namespace textio

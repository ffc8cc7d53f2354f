#include "records/channel.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "records/output.h"
#include "records/statement.h"

namespace textio {

Channel console{standardOutput, "CON"};
bool splitConsole = false;

namespace {

// The input side of a split console: its own buffer, and a line state that output
// never opens.
Channel splitInput{standardInput, "CON"};
Channel printer{standardPrinter, "PRN"};
bool connected = false;

constexpr unsigned char lineEnd[] = {'\r', '\n'};

// The text of a job that was not printed, after its notice, so that nothing is
// lost: Shift-JIS as every byte on a file or a pipe, and at a terminal presented as
// the rest of standard error is.
void showJobText(const std::string& text) { collect(standardError, text); }

// At a terminal a notice waits for Enter, so that the next clear screen cannot wipe
// it unread.
void waitForEnterAfterNotice() {
  Platform& os = platform();
  if (!os.isCharacterDevice(standardError) || !standardInputIsTerminal()) return;
  collect(standardError, "Press Enter to continue.");
  // One line, whatever it holds; an end of input or a failed read goes on too.
  for (;;) {
    unsigned char line[recordBufferSize];
    TransferResult got = readInput(standardInput, line, sizeof line);
    if (got.error != 0 || got.count <= 0 || line[got.count - 1] == '\n') return;
  }
}

// A print job that was not taken is told on standard error, as the system's own
// "printer not ready" would be, and its text follows, then the wait for Enter. A job
// that went as text for want of its layout was printed, but its notice waits too.
void tellPrintOutcome(const PrintJobOutcome& outcome, const std::string& text) {
  char notice[128];
  int length = 0;
  switch (outcome.kind) {
    case PrintJobOutcome::Kind::Printed:
      if (outcome.laidOutAsText) waitForEnterAfterNotice();
      return;
    case PrintJobOutcome::Kind::NoPrinter:
      length = std::snprintf(notice, sizeof notice, "%s",
                             "PRN: no printer: descriptor 4 is not open and lp could not be "
                             "started; report not printed\r\n");
      break;
    case PrintJobOutcome::Kind::ExitStatus:
      length = std::snprintf(notice, sizeof notice,
                             "PRN: lp ended with status %d; report not printed\r\n", outcome.value);
      break;
    case PrintJobOutcome::Kind::Signal:
      length = std::snprintf(notice, sizeof notice,
                             "PRN: lp ended with signal %d; report not printed\r\n", outcome.value);
      break;
    case PrintJobOutcome::Kind::TimedOut:
      length = std::snprintf(notice, sizeof notice,
                             "PRN: lp did not end within %d seconds; the report may not be "
                             "printed\r\n",
                             outcome.value);
      break;
    case PrintJobOutcome::Kind::StreamClosed:
      length = std::snprintf(notice, sizeof notice, "%s",
                             "PRN: the printer stream was closed; report not printed\r\n");
      break;
  }
  collect(standardError, std::string_view(notice, static_cast<std::size_t>(length)));
  showJobText(text);
  waitForEnterAfterNotice();
}

}  // namespace

void setUpConsole() {
  console = Channel{standardOutput, "CON"};
  splitInput = Channel{standardInput, "CON"};
  printer = Channel{standardPrinter, "PRN"};
  connected = false;
  discardCollectedOutput();
  discardMovedBackInput();
  takePrintJobText();
  Platform& os = platform();
  splitConsole = !os.isCharacterDevice(standardInput) || !os.isCharacterDevice(standardOutput);
}

void forgetPrinter() {
  connected = false;
  takePrintJobText();
}

Channel& consoleInputSide() { return splitConsole ? splitInput : console; }

Channel& channelNamed(ChannelNumber number) {
  return number == ChannelNumber::printer && connected ? printer : console;
}

bool printerConnected() { return connected; }

void connectPrinter(ChannelNumber number) {
  if (number != ChannelNumber::printer || connected) return;
  noteStatement(StatementWord::Open, "PRN");
  closeLine(console);
  printer = Channel{standardPrinter, "PRN"};
  takePrintJobText();
  connected = true;
}

void releaseChannel(ChannelNumber number) {
  if (number == ChannelNumber::printer && connected) {
    noteStatement(StatementWord::Close, "PRN");
    closeLine(printer);
    connected = false;
    writeCollectedOutput();
    struct : NoticeWriter {
      void write(std::string_view notice) override { writeAll(standardError, notice); }
    } onStandardError;
    const PrintJobOutcome outcome = platform().endPrintJob(printJobTextSoFar(), onStandardError);
    tellPrintOutcome(outcome, takePrintJobText());
    return;
  }
  closeLine(console);
}

void beginInput(Channel& input) {
  if (input.lineOpen && !input.lineHeld) collect(standardOutput, lineEnd, sizeof lineEnd);
  input.lineHeld = false;
  if (input.lineOpen) input.inputPosition = input.inputCount = 0;
}

void endInput(Channel& input) { input.lineOpen = false; }

void breakLine(const Channel& channel) {
  if (channel.lineOpen) collect(channel.handle, lineEnd, sizeof lineEnd);
}

void closeLine(Channel& channel) {
  if (channel.lineOpen) collect(channel.handle, lineEnd, sizeof lineEnd);
  channel.lineOpen = false;
}

}  // namespace textio

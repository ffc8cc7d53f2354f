/*
 * Keeps the console and printer channels and picks the one a channel number reaches. Input shares
 * the console's buffer and line state unless either standard handle is redirected; then it uses a
 * separate channel. A platform must be chosen before setUpConsole runs, and connectPrinter and
 * releaseChannel enclose one print job.
 */
#include "textio/channel.h"

#include "textio/platform.h"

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

}  // namespace

void setUpConsole() {
  console = Channel{standardOutput, "CON"};
  splitInput = Channel{standardInput, "CON"};
  printer = Channel{standardPrinter, "PRN"};
  connected = false;
  Platform& os = platform();
  splitConsole = !os.isCharacterDevice(standardInput) || !os.isCharacterDevice(standardOutput);
}

Channel& consoleInputSide() { return splitConsole ? splitInput : console; }

Channel& channelNamed(int number) {
  return number == printerChannelNumber && connected ? printer : console;
}

bool printerConnected() { return connected; }

void connectPrinter(int number) {
  // A repeated connect is ignored: a fresh printer channel would forget the line still open in the
  // running job.
  if (number != printerChannelNumber || connected) return;
  closeLine(console);
  printer = Channel{standardPrinter, "PRN"};
  connected = true;
}

void releaseChannel(int number) {
  if (number == printerChannelNumber && connected) {
    // The last line end has to be written before endPrintJob completes the job.
    closeLine(printer);
    connected = false;
    platform().endPrintJob();
    return;
  }
  closeLine(console);
}

void beginInput(Channel& input) {
  if (input.lineOpen && !input.lineHeld) writeAll(standardOutput, lineEnd, sizeof lineEnd);
  input.lineHeld = false;
  // Buffered bytes are dropped only if a line was open; otherwise they remain for this input.
  if (input.lineOpen) input.inputPosition = input.inputCount = 0;
}

void endInput(Channel& input) { input.lineOpen = false; }

// Leaves lineOpen set, unlike closeLine, so another call writes another line end.
void breakLine(Channel& channel) {
  if (channel.lineOpen) writeAll(channel.handle, lineEnd, sizeof lineEnd);
}

void closeLine(Channel& channel) {
  if (channel.lineOpen) writeAll(channel.handle, lineEnd, sizeof lineEnd);
  channel.lineOpen = false;
}

}  // namespace textio

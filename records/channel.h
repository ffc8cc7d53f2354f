// The channels and every piece of the text layer's state: the console, the separate
// input side of a split console, the printer channel and its connection, and the
// line-state steps that output and input statements share.
#pragma once

#include <cstddef>
#include <cstdint>

namespace textio {

inline constexpr std::size_t recordBufferSize = 132;

// The number by which a statement names its channel: 6 names the printer while it
// is connected; 0, 6 when it is not, and any other number name the console.
enum class ChannelNumber : std::int32_t { console = 0, printer = 6 };

struct Channel {
  int handle;
  const char* name;  // "CON" or "PRN", as failure reports show it
  unsigned char recordBuffer[recordBufferSize] = {};
  std::size_t recordLength = 0;  // bytes of the record piece being assembled
  bool recordStarted = false;    // a piece of the current record has been written
  bool lineOpen = false;         // a record was written and its line end is owed
  bool lineHeld = false;         // the next record continues the same line
  // Input side: the bytes of the block read into recordBuffer and how far they
  // have been taken. Used by the console's input statements.
  std::size_t inputPosition = 0;
  std::size_t inputCount = 0;
};

// The console: standard output, and standard input on its input side.
extern Channel console;
// True when standard input or standard output is not a terminal. Then the input
// side keeps its own buffer and line state and never touches the console's.
extern bool splitConsole;

// The one reset of the text layer: decides splitConsole and starts the console, its
// input side and the printer afresh, with no printer connected. Needs the platform.
void setUpConsole();

// The channel whose line state input statements use: the console itself, or the
// separate input side of a split console.
Channel& consoleInputSide();

// The channel that a channel number names: the printer for a connected channel 6,
// the console otherwise.
Channel& channelNamed(ChannelNumber number);
bool printerConnected();
// Points channel number 6 at the printer, after ending the console's open line;
// writes nothing on the printer. Other numbers, or a connected printer: no effect.
void connectPrinter(ChannelNumber number);
// Ends the channel's open line; for the connected printer also ends the connection
// and completes its print job, telling on standard error of a job that was not
// taken (at a terminal, the notice then waits for a line to be typed).
void releaseChannel(ChannelNumber number);

// Forgets a connected printer and its job, unwritten: for an end that has no memory
// left to complete the job.
void forgetPrinter();

// The line-state steps of an input statement on the console.
void beginInput(Channel& input);
void endInput(Channel& input);
// Writes the owed line end (if any) and changes no state: for the pause and stop.
void breakLine(const Channel& channel);
// Writes the owed line end (if any) and clears lineOpen: for closing a channel.
void closeLine(Channel& channel);

}  // namespace textio

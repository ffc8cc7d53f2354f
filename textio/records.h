// Output records on the two carriage-control channels, console and printer. A
// record's first byte is its carriage control: it is never shown and decides the
// line advance written before the record. A record's own line end is written by
// whatever comes next.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <variant>

namespace textio {

// Layout items. Layouts are constant tables of these.
struct TextItem {
  std::string_view text;  // Shift-JIS bytes, written as they are
};
struct SkipItem {
  int columns;  // blanks owed; written only if more bytes follow in the record
};
struct RecordBreak {};
struct HoldLine {};  // last item only: the statement's last record holds its line
struct RealField {
  int width;
  int decimals;
};
struct IntField {  // input only
  int width;
};
struct IgnoreBlanks {};  // input only; no effect on output

using LayoutItem =
    std::variant<TextItem, SkipItem, RecordBreak, HoldLine, RealField, IntField, IgnoreBlanks>;
using Layout = std::span<const LayoutItem>;

// The text items of one free-form statement.
using FreeFormRecord = std::span<const std::string_view>;

inline constexpr std::size_t recordBufferSize = 132;
// Room for item text in one free-form record, its carriage-control blank not counted.
inline constexpr std::size_t freeFormRoom = 79;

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

// Decides splitConsole and starts the console afresh. Needs the platform.
void setUpConsole();

// The channel whose line state input statements use: the console itself, or the
// separate input side of a split console.
Channel& consoleInputSide();

// One laid-out statement; values holds one value per RealField, in order.
void writeLayout(Channel& channel, Layout layout, std::span<const float> values = {});
// One free-form statement: the items run on, 79 bytes to a record.
void writeFreeForm(Channel& channel, FreeFormRecord items);

// The line-state steps of an input statement on the console.
void beginInput(Channel& input);
void endInput(Channel& input);
// Writes the owed line end (if any) and changes no state: for the pause and stop.
void breakLine(Channel& channel);
// Writes the owed line end (if any) and clears lineOpen: for closing a channel.
void closeLine(Channel& channel);

}  // namespace textio

/*
 * Assembles output records in a channel's buffer and writes them with the line advance placed
 * before the text. Both statement writers go through beginRecord, appendToRecord and emitRecord,
 * with writePiece sending the bytes out whenever the buffer fills or the record ends. The state
 * that outlives a record is lineOpen, a line end still owed, and lineHeld, which lets the next
 * record continue the same line. Input statements use the same flags through beginInput and
 * endInput, so prompts and replies share one line state unless the console is split.
 */
#include "textio/records.h"

#include <cstring>
#include <string>

#include "textio/pause_printer.h"
#include "textio/platform.h"
#include "textio/program_end.h"
#include "textio/real_text.h"

namespace textio {

Channel console{standardOutput, "CON"};
bool splitConsole = false;

namespace {

// The input side of a split console: its own buffer, and a line state that output
// never opens.
Channel splitInput{standardInput, "CON"};

constexpr unsigned char lineEnd[] = {'\r', '\n'};

void writeRecordData(Channel& channel, const unsigned char* bytes, std::size_t count) {
  // Nothing is left to write when a lone control blank starts a record and no line is open.
  if (count == 0) return;
  switch (writeAll(channel.handle, bytes, count)) {
    case WriteOutcome::Done:
      return;
    case WriteOutcome::DeviceFull:
      reportRunTimeFailure(6422, StatementWord::Write, channel.name);
    case WriteOutcome::AccessDenied:
      reportRunTimeFailure(6421, StatementWord::Write, channel.name);
  }
}

// Writes the piece of the record in recordBuffer. The first piece of a record gets
// the advance bytes and loses its carriage-control byte, unless the line is held.
void writePiece(Channel& channel) {
  // Room for the worst case: two line ends of 2 bytes and a full buffer of 132, 136 bytes in all.
  unsigned char out[2 * sizeof lineEnd + recordBufferSize];
  std::size_t length = 0;
  const unsigned char* piece = channel.recordBuffer;
  std::size_t pieceLength = channel.recordLength;
  if (!channel.recordStarted && !channel.lineHeld && pieceLength > 0) {
    int advances = 0;
    // A '0' advances one line more than other control bytes: with a line open it writes two line
    // ends, leaving one empty line between the records.
    if (piece[0] == '0') advances = channel.lineOpen ? 2 : 1;
    else advances = channel.lineOpen ? 1 : 0;
    for (int i = 0; i < advances; ++i) {
      std::memcpy(out + length, lineEnd, sizeof lineEnd);
      length += sizeof lineEnd;
    }
    ++piece;
    --pieceLength;
  }
  std::memcpy(out + length, piece, pieceLength);
  length += pieceLength;
  channel.recordStarted = true;
  // The buffer now holds output, not input.
  channel.inputPosition = channel.inputCount = 0;
  writeRecordData(channel, out, length);
  channel.recordLength = 0;
}

// Leaves lineOpen and lineHeld alone, since they describe the line left by the previous record.
void beginRecord(Channel& channel) {
  channel.recordLength = 0;
  channel.recordStarted = false;
}

void appendToRecord(Channel& channel, const unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Flushing only when another byte arrives keeps a record of exactly 132 bytes in one piece,
    // and leaves emitRecord at least one byte to write.
    if (channel.recordLength == recordBufferSize) writePiece(channel);
    channel.recordBuffer[channel.recordLength++] = bytes[i];
  }
}

void appendToRecord(Channel& channel, std::string_view bytes) {
  appendToRecord(channel, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void appendBlanks(Channel& channel, int count) {
  for (int i = 0; i < count; ++i) appendToRecord(channel, " ");
}

// A record that is still empty is emitted as a record of one blank.
void emitRecord(Channel& channel) {
  if (!channel.recordStarted && channel.recordLength == 0) appendToRecord(channel, " ");
  writePiece(channel);
  channel.lineOpen = true;
  channel.lineHeld = false;
  beginRecord(channel);
}

}  // namespace

void setUpConsole() {
  console = Channel{standardOutput, "CON"};
  splitInput = Channel{standardInput, "CON"};
  Platform& os = platform();
  // One redirected stream is enough to split the console.
  splitConsole = !os.isCharacterDevice(standardInput) || !os.isCharacterDevice(standardOutput);
  forgetPrinterConnection();
}

Channel& consoleInputSide() { return splitConsole ? splitInput : console; }

void writeLayout(Channel& channel, Layout layout, std::span<const float> values) {
  beginRecord(channel);
  int pendingBlanks = 0;
  std::size_t nextValue = 0;
  bool held = false;
  for (const LayoutItem& item : layout) {
    if (const auto* text = std::get_if<TextItem>(&item)) {
      appendBlanks(channel, pendingBlanks);
      appendToRecord(channel, text->text);
      pendingBlanks = 0;
    } else if (const auto* skip = std::get_if<SkipItem>(&item)) {
      pendingBlanks += skip->columns;
    } else if (const auto* field = std::get_if<RealField>(&item)) {
      // A field without a value left prints as zero.
      float value = nextValue < values.size() ? values[nextValue] : 0.0f;
      ++nextValue;
      std::string shown = renderReal(value, field->width, field->decimals);
      if (shown.size() > static_cast<std::size_t>(field->width)) {
        shown.assign(static_cast<std::size_t>(field->width), '*');
      } else {
        // Right-justifies by adding to the blanks already owed: 1.5 with width 8 and 2 decimals
        // gives "1.50", so 4 more blanks.
        pendingBlanks += field->width - static_cast<int>(shown.size());
      }
      appendBlanks(channel, pendingBlanks);
      appendToRecord(channel, shown);
      pendingBlanks = 0;
    } else if (std::holds_alternative<RecordBreak>(item)) {
      // Skips at the end of a record are dropped, not written as trailing blanks.
      pendingBlanks = 0;
      emitRecord(channel);
    } else if (std::holds_alternative<HoldLine>(item)) {
      held = true;
    }
  }
  // Runs even after a final RecordBreak, which therefore yields an extra empty record.
  emitRecord(channel);
  // Must follow emitRecord, which clears the flag.
  if (held) channel.lineHeld = true;
}

void writeFreeForm(Channel& channel, FreeFormRecord items) {
  beginRecord(channel);
  appendToRecord(channel, " ");
  std::size_t room = freeFormRoom;
  for (std::string_view item : items) {
    while (!item.empty()) {
      // Strictly less, so room never reaches 0. After a 50-byte item 29 bytes remain; a 40-byte
      // item then puts 29 here and 11 in the next record.
      if (item.size() < room) {
        appendToRecord(channel, item);
        room -= item.size();
        break;
      }
      // The item fills the record: it ends here and a new one carries on, so an
      // item of exactly the room left is followed by an empty line.
      appendToRecord(channel, item.substr(0, room));
      item.remove_prefix(room);
      emitRecord(channel);
      appendToRecord(channel, " ");
      room = freeFormRoom;
    }
  }
  emitRecord(channel);
}

void beginInput(Channel& input) {
  // Goes to standardOutput, not input.handle, which is standard input for the split side. A held
  // line gets no line end, so the reply follows the prompt.
  if (input.lineOpen && !input.lineHeld) writeAll(standardOutput, lineEnd, sizeof lineEnd);
  input.lineHeld = false;
  // Unread input survives only between input statements with no record written in between.
  if (input.lineOpen) input.inputPosition = input.inputCount = 0;
}

// The next record then starts without a line end for the line just read.
void endInput(Channel& input) { input.lineOpen = false; }

void breakLine(Channel& channel) {
  // Since lineOpen stays set, the next record still writes its own advance.
  if (channel.lineOpen) writeAll(channel.handle, lineEnd, sizeof lineEnd);
}

void closeLine(Channel& channel) {
  if (channel.lineOpen) writeAll(channel.handle, lineEnd, sizeof lineEnd);
  channel.lineOpen = false;
}

}  // namespace textio

#include "records/records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "number/real_text.h"
#include "records/output.h"
#include "records/program_end.h"

namespace textio {

namespace {

// Writes the piece of the record in recordBuffer. The first piece of a record gets
// the advance bytes and loses its carriage-control byte, unless the line is held.
void writePiece(Channel& channel) {
  const unsigned char* piece = channel.recordBuffer;
  std::size_t pieceLength = channel.recordLength;
  std::size_t advances = 0;
  if (!channel.recordStarted && !channel.lineHeld && pieceLength > 0) {
    if (piece[0] == '0') advances = channel.lineOpen ? 2 : 1;
    else advances = channel.lineOpen ? 1 : 0;
    ++piece;
    --pieceLength;
  }
  channel.recordStarted = true;
  // The buffer now holds output, not input.
  channel.inputPosition = channel.inputCount = 0;
  const RecordOwner owner{&channel.lineOpen, channel.name, [](int failure, const char* name) {
                            reportRunTimeFailure(failure, StatementWord::Write, name);
                          }};
  collectRecordBytes(channel.handle, owner, advances, piece, pieceLength);
  channel.recordLength = 0;
}

void beginRecord(Channel& channel) {
  channel.recordLength = 0;
  channel.recordStarted = false;
}

// Appends bytes to the record, a full buffer going out as one piece first.
[[gnu::noinline]] void appendInPieces(Channel& channel, const unsigned char* bytes,
                                      std::size_t count) {
  while (count > 0) {
    if (channel.recordLength == recordBufferSize) writePiece(channel);
    std::size_t room = recordBufferSize - channel.recordLength;
    std::size_t taken = count < room ? count : room;
    std::memcpy(channel.recordBuffer + channel.recordLength, bytes, taken);
    channel.recordLength += taken;
    bytes += taken;
    count -= taken;
  }
}

inline void appendToRecord(Channel& channel, const unsigned char* bytes, std::size_t count) {
  if (count <= recordBufferSize - channel.recordLength) {
    std::memcpy(channel.recordBuffer + channel.recordLength, bytes, count);
    channel.recordLength += count;
    return;
  }
  appendInPieces(channel, bytes, count);
}

inline void appendToRecord(Channel& channel, std::string_view bytes) {
  appendToRecord(channel, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

inline void appendRepeated(Channel& channel, unsigned char byte, int count) {
  if (count <= 0) return;
  if (static_cast<std::size_t>(count) <= recordBufferSize - channel.recordLength) {
    std::memset(channel.recordBuffer + channel.recordLength, byte, static_cast<std::size_t>(count));
    channel.recordLength += static_cast<std::size_t>(count);
    return;
  }
  // A run longer than the room left goes out as a text would, a buffer at a time.
  unsigned char run[recordBufferSize];
  std::memset(run, byte, sizeof run);
  for (; count > 0; count -= static_cast<int>(recordBufferSize))
    appendInPieces(channel, run, std::min(static_cast<std::size_t>(count), sizeof run));
}

void appendBlanks(Channel& channel, int count) { appendRepeated(channel, ' ', count); }

// A record that is still empty is emitted as a record of one blank.
void emitRecord(Channel& channel) {
  if (!channel.recordStarted && channel.recordLength == 0) appendToRecord(channel, " ");
  writePiece(channel);
  channel.lineOpen = true;
  channel.lineHeld = false;
  beginRecord(channel);
}

// The fields of one laid-out statement, item by item.
struct LayoutWriter {
  Channel& channel;
  std::span<const float> values;
  int pendingBlanks = 0;
  std::size_t nextValue = 0;
  bool held = false;

  void operator()(const TextItem& item) {
    if (pendingBlanks > 0) appendBlanks(channel, pendingBlanks);
    appendToRecord(channel, item.text);
    pendingBlanks = 0;
  }
  void operator()(const SkipItem& item) { pendingBlanks += item.columns; }
  void operator()(const RealField& field) {
    const RealText shown = renderReal(values[nextValue++], field.width, field.decimals);
    // A value too wide for its field shows as the field filled with stars.
    if (shown.size() > static_cast<std::size_t>(field.width)) {
      appendBlanks(channel, pendingBlanks);
      appendRepeated(channel, '*', field.width);
    } else {
      appendBlanks(channel, pendingBlanks + field.width - static_cast<int>(shown.size()));
      appendToRecord(channel, shown.view());
    }
    pendingBlanks = 0;
  }
  void operator()(const RecordBreak&) {
    pendingBlanks = 0;
    emitRecord(channel);
  }
  void operator()(const HoldLine&) { held = true; }
  // Input-only items write nothing.
  void operator()(const IntField&) {}
  void operator()(const IgnoreBlanks&) {}
};

[[noreturn]] void refuseLayoutCall(std::size_t fields, std::size_t values) {
  std::string message = "thermexp: internal error: a layout with " + std::to_string(fields) +
                        " value fields was given " + std::to_string(values) + " values\n";
  writeAll(standardError, message);
  std::abort();
}

}  // namespace

void writeLayout(Channel& channel, Layout layout, std::span<const float> values) {
  noteStatement(StatementWord::Write, channel.name);
  const std::size_t fields = valueFieldCount(layout);
  if (fields != values.size()) refuseLayoutCall(fields, values.size());
  beginRecord(channel);
  LayoutWriter writer{channel, values};
  for (const LayoutItem& item : layout) std::visit(writer, item);
  emitRecord(channel);
  if (writer.held) channel.lineHeld = true;
}

void writeFreeForm(Channel& channel, FreeFormRecord items) {
  noteStatement(StatementWord::Write, channel.name);
  beginRecord(channel);
  appendToRecord(channel, " ");
  std::size_t room = freeFormRoom;
  for (std::string_view item : items) {
    while (!item.empty()) {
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

}  // namespace textio

// The rules by which a record's bytes are assembled and handed on in pieces: the
// carriage control of its first piece, the 132-byte record buffer, blanks and runs,
// the empty record. They are templates over the record being assembled and the
// sink that takes its pieces, so that one code serves the run-time path (a Channel,
// pieces collected for its handle) and the layouts made while compiling (a record
// whose buffer also marks the bytes of value fields, pieces kept in a table).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "records/channel.h"

namespace textio::assembly {

// Writes the piece of the record in its buffer. The first piece of a record gets
// the advance bytes and loses its carriage-control byte, unless the line is held.
// The sink takes (record, line ends, bytes, count).
template <typename Record, typename Sink>
constexpr void writePiece(Record& record, Sink& sink) {
  const auto* piece = record.recordBuffer;
  std::size_t pieceLength = record.recordLength;
  std::size_t advances = 0;
  if (!record.recordStarted && !record.lineHeld && pieceLength > 0) {
    if (piece[0] == '0') advances = record.lineOpen ? 2 : 1;
    else advances = record.lineOpen ? 1 : 0;
    ++piece;
    --pieceLength;
  }
  record.recordStarted = true;
  // The buffer now holds output, not input.
  record.inputPosition = record.inputCount = 0;
  sink(record, advances, piece, pieceLength);
  record.recordLength = 0;
}

template <typename Record>
constexpr void beginRecord(Record& record) {
  record.recordLength = 0;
  record.recordStarted = false;
}

// Appends bytes to the record, a full buffer going out as one piece before more
// bytes go in.
template <typename Record, typename Sink, typename Byte>
constexpr void appendBytes(Record& record, Sink& sink, const Byte* bytes, std::size_t count) {
  while (count > 0) {
    if (record.recordLength == recordBufferSize) writePiece(record, sink);
    const std::size_t taken = std::min(count, recordBufferSize - record.recordLength);
    std::copy_n(bytes, taken, record.recordBuffer + record.recordLength);
    record.recordLength += taken;
    bytes += taken;
    count -= taken;
  }
}

template <typename Record, typename Sink>
constexpr void appendText(Record& record, Sink& sink, std::string_view text) {
  appendBytes(record, sink, text.data(), text.size());
}

// Appends count copies of one byte, as a text of them would go in.
template <typename Record, typename Sink, typename Byte>
constexpr void appendRepeated(Record& record, Sink& sink, Byte byte, int count) {
  std::size_t left = count > 0 ? static_cast<std::size_t>(count) : 0;
  while (left > 0) {
    if (record.recordLength == recordBufferSize) writePiece(record, sink);
    const std::size_t taken = std::min(left, recordBufferSize - record.recordLength);
    std::fill_n(record.recordBuffer + record.recordLength, taken, byte);
    record.recordLength += taken;
    left -= taken;
  }
}

// Ends the record: one that is still empty is emitted as a record of one blank.
template <typename Record, typename Sink>
constexpr void emitRecord(Record& record, Sink& sink) {
  if (!record.recordStarted && record.recordLength == 0) appendText(record, sink, " ");
  writePiece(record, sink);
  record.lineOpen = true;
  record.lineHeld = false;
  beginRecord(record);
}

}  // namespace textio::assembly

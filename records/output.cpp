#include "records/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "records/failures.h"

namespace textio {

namespace {

// One piece of collected output: where it ends in the collection, and for the bytes
// of a record piece its channel and that channel's line state when it was collected.
// A run of record pieces made while compiling is one piece that keeps their marks
// (tables that last as long as the program), each mark then a piece of its own.
struct Piece {
  const RecordOwner* record;     // the owner's copy in owners, or none
  const RecordPieceMark* marks;  // none for a piece of its own
  std::uint32_t end;
  std::uint16_t markCount;
  bool lineOpen;
};

// The owners of the collected record pieces, each kept once however many pieces it
// has: a screen's records are all the console's.
constexpr std::size_t ownerRoom = 8;

// Room for a whole screen in UTF-8 many times over; a file or pipe gets a block of
// this size at most between its waits.
constexpr std::size_t collectionRoom = std::size_t{32} * 1024;
constexpr std::size_t pieceRoom = 4096;
static_assert(collectionRoom <= UINT32_MAX, "a piece's end fits its field");

// All zero at the start, so that nothing runs to set it up, and its small parts
// first, so that a short run touches as few of its pages as it can. Its handle
// means something only while it holds bytes.
struct Collection {
  int handle;
  std::size_t length;
  std::size_t pieceCount;
  std::size_t ownerCount;
  RecordOwner owners[ownerRoom];
  Piece pieces[pieceRoom];
  unsigned char bytes[collectionRoom];
};
Collection collected;

// Bytes of standard input given back: a file's end marks, which must be met again by
// the next read so that the file stays ended. A block gives back at most its own
// bytes, so twice a record's room is never filled.
unsigned char movedBack[std::size_t{2} * 132];
std::size_t movedBackLength = 0;

// Defined last, these small parts sit beside the collection's first page, which
// every run touches anyway.
Platform* current = nullptr;
std::string printJobText;

WriteOutcome outcomeOf(const TransferResult& failed) {
  if (failed.error == ENOSPC || failed.error == EDQUOT) return WriteOutcome::DeviceFull;
  if (failed.error == EACCES || failed.error == EPERM || failed.error == EBADF)
    return WriteOutcome::AccessDenied;
  if (failed.error != 0) return WriteOutcome::Done;
  return WriteOutcome::DeviceFull;  // a write that transferred nothing
}

// A failed write of a record piece: its owner's line state as the piece met it,
// then the owner's failure report for a full device or refused access. Any other
// failure is passed over.
void reportPieceFailure(const RecordOwner* record, bool lineOpen, WriteOutcome outcome) {
  if (record == nullptr || outcome == WriteOutcome::Done) return;
  *record->lineOpen = lineOpen;
  record->reportFailure(
      outcome == WriteOutcome::DeviceFull ? failure::deviceFull : failure::accessDenied,
      record->name);
}

// Writes length bytes made of the pieces given, in as few calls as the handle takes
// them. A failure falls in one piece and means what that piece's kind says.
void writePieces(int handle, const unsigned char* bytes, std::size_t length, const Piece* pieces) {
  std::size_t done = 0;
  std::size_t piece = 0;
  while (done < length) {
    const TransferResult result = writeWhole(*current, handle, bytes + done, length - done);
    done += static_cast<std::size_t>(result.count);
    if (done == length) break;
    while (pieces[piece].end <= done) ++piece;
    const Piece& failed = pieces[piece];
    std::size_t failedEnd = failed.end;
    bool lineOpen = failed.lineOpen;
    if (failed.marks != nullptr) {
      const std::size_t start = piece > 0 ? pieces[piece - 1].end : 0;
      const RecordPieceMark* mark = failed.marks;
      const RecordPieceMark* const last = failed.marks + (failed.markCount - 1);
      while (mark != last && start + mark->end <= done) ++mark;
      failedEnd = start + mark->end;
      lineOpen = mark->lineOpen;
    }
    reportPieceFailure(failed.record, lineOpen, outcomeOf(result));
    done = failedEnd;
  }
}

bool sameOwner(const RecordOwner& a, const RecordOwner& b) {
  return a.lineOpen == b.lineOpen && a.name == b.name && a.reportFailure == b.reportFailure;
}

// The collection's copy of a record piece's owner, made at its first piece; none
// where the owners' room is full.
const RecordOwner* keptOwner(Collection& c, const RecordOwner& owner) {
  for (std::size_t i = c.ownerCount; i-- > 0;) {
    if (sameOwner(c.owners[i], owner)) return &c.owners[i];
  }
  if (c.ownerCount == ownerRoom) return nullptr;
  c.owners[c.ownerCount] = owner;
  return &c.owners[c.ownerCount++];
}

// Room for count bytes at the end of the collection, recorded as the piece given
// (its end is set here), for the handle given.
unsigned char* claimRoom(Collection& c, int handle, std::size_t count, Piece piece) {
  c.handle = handle;
  unsigned char* room = c.bytes + c.length;
  c.length += count;
  piece.end = static_cast<std::uint32_t>(c.length);
  c.pieces[c.pieceCount++] = piece;
  return room;
}

// Room for a piece of count bytes (at most collectionRoom) at the end of the
// collection, which is written first where the piece is for another handle or would
// not fit; the piece is recorded, with its owner's line state now.
unsigned char* roomForPiece(int handle, std::size_t count, const RecordOwner* record) {
  Collection& c = collected;
  if (c.handle != handle || count > collectionRoom - c.length || c.pieceCount == pieceRoom)
    writeCollectedOutput();
  const RecordOwner* kept = nullptr;
  if (record != nullptr && (kept = keptOwner(c, *record)) == nullptr) {
    writeCollectedOutput();
    kept = keptOwner(c, *record);
  }
  const bool lineOpen = record != nullptr && *record->lineOpen;
  return claimRoom(c, handle, count, Piece{kept, nullptr, 0, 0, lineOpen});
}

void collectPiece(int handle, const unsigned char* bytes, std::size_t count,
                  const RecordOwner* record) {
  if (count == 0) return;
  if (handle == standardPrinter) printJobText.append(reinterpret_cast<const char*>(bytes), count);
  if (count > collectionRoom) {
    // More than the collection holds: out at once, as a piece of its own.
    writeCollectedOutput();
    const bool lineOpen = record != nullptr && *record->lineOpen;
    const TransferResult result = writeWhole(*current, handle, bytes, count);
    if (static_cast<std::size_t>(result.count) != count)
      reportPieceFailure(record, lineOpen, outcomeOf(result));
    return;
  }
  std::memcpy(roomForPiece(handle, count, record), bytes, count);
}

}  // namespace

Platform& platform() { return *current; }

void usePlatform(Platform& chosen) { current = &chosen; }

bool standardInputIsTerminal() { return current->isCharacterDevice(standardInput); }

WriteOutcome writeAll(int handle, const unsigned char* bytes, std::size_t count) {
  writeCollectedOutput();
  if (handle == standardPrinter) printJobText.append(reinterpret_cast<const char*>(bytes), count);
  const TransferResult result = writeWhole(*current, handle, bytes, count);
  return static_cast<std::size_t>(result.count) == count ? WriteOutcome::Done : outcomeOf(result);
}

WriteOutcome writeAll(int handle, std::string_view bytes) {
  return writeAll(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void collectRecordBytes(int handle, const RecordOwner& owner, std::size_t lineEnds,
                        const unsigned char* bytes, std::size_t count) {
  static constexpr unsigned char lineEnd[] = {'\r', '\n'};
  const std::size_t total = lineEnds * sizeof lineEnd + count;
  if (total == 0) return;
  if (handle == standardPrinter) {
    for (std::size_t i = 0; i < lineEnds; ++i) printJobText.append("\r\n");
    printJobText.append(reinterpret_cast<const char*>(bytes), count);
  }
  unsigned char* at = roomForPiece(handle, total, &owner);
  for (std::size_t i = 0; i < lineEnds; ++i, at += sizeof lineEnd) std::memcpy(at, lineEnd, sizeof lineEnd);
  std::memcpy(at, bytes, count);
}

namespace {

// The run's room and its piece, for the owner kept.
unsigned char* claimRun(Collection& c, int handle, const RecordOwner* kept, std::size_t count,
                        std::span<const RecordPieceMark> pieces) {
  return claimRoom(c, handle, count,
                   Piece{kept, pieces.data(), 0, static_cast<std::uint16_t>(pieces.size()),
                         pieces.back().lineOpen});
}

// A run whose owner is not the last one kept: none where the owners' room is full.
[[gnu::noinline]] unsigned char* roomForOtherOwnersRun(int handle, const RecordOwner& owner,
                                                       std::size_t count,
                                                       std::span<const RecordPieceMark> pieces) {
  Collection& c = collected;
  const RecordOwner* kept = keptOwner(c, owner);
  return kept == nullptr ? nullptr : claimRun(c, handle, kept, count, pieces);
}

}  // namespace

unsigned char* roomForRecordRun(int handle, const RecordOwner& owner, std::size_t count,
                                std::span<const RecordPieceMark> pieces) {
  Collection& c = collected;
  // Where any piece would make a write first (another handle, no room, no room for
  // pieces or owners), the run goes piece by piece.
  if ((c.handle != handle && c.length > 0) || count > collectionRoom - c.length ||
      c.pieceCount == pieceRoom || pieces.empty() || pieces.size() > UINT16_MAX)
    return nullptr;
  // Most runs are the last owner's again.
  if (c.ownerCount == 0 || !sameOwner(c.owners[c.ownerCount - 1], owner))
    return roomForOtherOwnersRun(handle, owner, count, pieces);
  return claimRun(c, handle, &c.owners[c.ownerCount - 1], count, pieces);
}

void collectRecordRun(int handle, const RecordOwner& owner, const unsigned char* bytes,
                      std::span<const RecordPieceMark> pieces) {
  std::size_t from = 0;
  for (const RecordPieceMark& piece : pieces) {
    *owner.lineOpen = piece.lineOpen;
    collectPiece(handle, bytes + from, piece.end - from, &owner);
    from = piece.end;
  }
}

void collect(int handle, const unsigned char* bytes, std::size_t count) {
  collectPiece(handle, bytes, count, nullptr);
}

void collect(int handle, std::string_view bytes) {
  collect(handle, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void writeCollectedOutput() {
  Collection& c = collected;
  if (c.length == 0) return;
  const std::size_t length = std::exchange(c.length, 0);
  c.pieceCount = 0;
  c.ownerCount = 0;
  // Taken out first: a failure report made on the way starts a collection afresh,
  // and ends the program before these bytes are looked at again.
  writePieces(c.handle, c.bytes, length, c.pieces);
}

void discardCollectedOutput() {
  collected.length = 0;
  collected.pieceCount = 0;
  collected.ownerCount = 0;
  collected.handle = -1;
}

TransferResult readInput(int handle, unsigned char* buffer, std::size_t size) {
  std::size_t given = 0;
  if (handle == standardInput && movedBackLength > 0) {
    given = std::min(size, movedBackLength);
    std::memcpy(buffer, movedBack, given);
    std::memmove(movedBack, movedBack + given, movedBackLength - given);
    movedBackLength -= given;
    if (given == size) return {static_cast<long>(given), 0};
  }
  if (collected.length > 0 && !current->readIsServed(handle, size - given))
    writeCollectedOutput();
  const TransferResult rest = current->read(handle, buffer + given, size - given);
  if (given == 0) return rest;
  return {static_cast<long>(given) + std::max(rest.count, 0L), 0};
}

void moveBackInput(const unsigned char* bytes, std::size_t count) {
  count = std::min(count, sizeof movedBack - movedBackLength);
  std::memmove(movedBack + count, movedBack, movedBackLength);
  std::memcpy(movedBack, bytes, count);
  movedBackLength += count;
}

std::string_view movedBackInput() {
  return {reinterpret_cast<const char*>(movedBack), movedBackLength};
}

void discardMovedBackInput() { movedBackLength = 0; }

std::string takePrintJobText() { return std::exchange(printJobText, std::string()); }

std::string_view printJobTextSoFar() { return printJobText; }

}  // namespace textio

// Output records on the two carriage-control channels, console and printer. A
// record's first byte is its carriage control: it is never shown and decides the
// line advance written before the record. A record's own line end is written by
// whatever comes next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "records/channel.h"
#include "records/output.h"
#include "records/record_assembly.h"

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

// Room for item text in one free-form record, its carriage-control blank not counted.
inline constexpr std::size_t freeFormRoom = 79;

inline constexpr std::size_t realFieldIndex = 4;
static_assert(std::is_same_v<std::variant_alternative_t<realFieldIndex, LayoutItem>, RealField>);

// The number of RealField items of a layout: the values a statement must give.
constexpr std::size_t valueFieldCount(Layout layout) {
  std::size_t count = 0;
  for (const LayoutItem& item : layout)
    if (item.index() == realFieldIndex) ++count;
  return count;
}

// One laid-out statement; values holds exactly one value per RealField, in order.
// A call whose values do not match the layout's fields is a fault of the caller:
// it is refused before anything is written, and the process aborts.
void writeLayout(Channel& channel, Layout layout, std::span<const float> values = {});

// The walk of a layout's items over the record rules: texts, owed blanks, record
// breaks, the held line. Each value field goes to fields(record, sink, field,
// pendingBlanks), which appends the field and the blanks owed before it.
template <typename Record, typename Sink, typename Fields>
struct LayoutWalker {
  Record& record;
  Sink& sink;
  Fields& fields;
  int pendingBlanks = 0;
  bool held = false;

  constexpr void operator()(const TextItem& item) {
    if (pendingBlanks > 0) assembly::appendRepeated(record, sink, ' ', pendingBlanks);
    assembly::appendText(record, sink, item.text);
    pendingBlanks = 0;
  }
  constexpr void operator()(const SkipItem& item) { pendingBlanks += item.columns; }
  constexpr void operator()(const RealField& field) {
    fields(record, sink, field, pendingBlanks);
    pendingBlanks = 0;
  }
  constexpr void operator()(const RecordBreak&) {
    pendingBlanks = 0;
    assembly::emitRecord(record, sink);
  }
  constexpr void operator()(const HoldLine&) { held = true; }
  // Input-only items write nothing.
  constexpr void operator()(const IntField&) {}
  constexpr void operator()(const IgnoreBlanks&) {}
};

// A whole laid-out statement from a fresh record: its records, the last one
// emitted, and the line held where the layout says so.
template <typename Record, typename Sink, typename Fields>
constexpr void layOut(Record& record, Sink& sink, Fields& fields, Layout layout) {
  assembly::beginRecord(record);
  LayoutWalker<Record, Sink, Fields> walker{record, sink, fields};
  for (const LayoutItem& item : layout) std::visit(walker, item);
  assembly::emitRecord(record, sink);
  if (walker.held) record.lineHeld = true;
}

// A whole free-form statement: the items run on, 79 bytes to a record.
template <typename Record, typename Sink>
constexpr void freeFormOut(Record& record, Sink& sink, FreeFormRecord items) {
  assembly::beginRecord(record);
  assembly::appendText(record, sink, " ");
  std::size_t room = freeFormRoom;
  for (std::string_view item : items) {
    while (!item.empty()) {
      if (item.size() < room) {
        assembly::appendText(record, sink, item);
        room -= item.size();
        break;
      }
      // The item fills the record: it ends here and a new one carries on, so an
      // item of exactly the room left is followed by an empty line.
      assembly::appendText(record, sink, item.substr(0, room));
      item.remove_prefix(room);
      assembly::emitRecord(record, sink);
      assembly::appendText(record, sink, " ");
      room = freeFormRoom;
    }
  }
  assembly::emitRecord(record, sink);
}

// A layout made while compiling: for each line state a statement can meet, the
// bytes its records give (line ends, carriage control and skips applied), the
// pieces they go out in, each with the line state the run-time path collects it
// with, and the places of its value fields, each its owed blanks and its width.
struct FieldHole {
  std::uint32_t at;  // the first of pendingBlanks + width bytes
  int pendingBlanks;
  RealField field;
};
struct PreparedForm {
  std::span<const unsigned char> bytes;
  std::span<const RecordPieceMark> pieces;
  std::span<const FieldHole> holes;
};
// The forms of one statement for the four line states (lineOpen * 2 + lineHeld), as
// stretches of its tables: three addresses and small counts, so that the running
// program's texts are few bytes to relocate at its start.
struct PreparedForms {
  struct Stretch {
    std::uint16_t byteFrom, byteCount, pieceFrom, pieceCount, holeFrom, holeCount;
  };
  const unsigned char* bytes;
  const RecordPieceMark* pieces;
  const FieldHole* holes;
  std::array<Stretch, 4> stretches;

  constexpr PreparedForm operator[](std::size_t state) const {
    const Stretch& s = stretches[state];
    return {{bytes + s.byteFrom, s.byteCount}, {pieces + s.pieceFrom, s.pieceCount},
            {holes + s.holeFrom, s.holeCount}};
  }
};
struct PreparedLayout {
  Layout items;
  PreparedForms forms;
  std::uint32_t valueCount;
  bool holdsLine;  // the line state left: open, and held where this is set
};

constexpr std::size_t preparedFormIndex(bool lineOpen, bool lineHeld) {
  return (lineOpen ? 2 : 0) + (lineHeld ? 1 : 0);
}

// The same statement as writeLayout of its items gives, byte for byte and piece
// for piece, its bytes copied whole and its values written in place.
void writeLayout(Channel& channel, const PreparedLayout& layout, std::span<const float> values = {});

// A free-form statement of constant items made while compiling, as a layout is.
struct PreparedRecord {
  FreeFormRecord items;
  PreparedForms forms;
};
// The same statement as writeFreeForm of its items gives.
void writePreparedFreeForm(Channel& channel, const PreparedRecord& record);

namespace prepared_detail {

// The most a prepared layout may give in one line state.
inline constexpr std::size_t draftRoom = 4096;
inline constexpr std::size_t draftPieces = 128;
inline constexpr std::size_t draftHoles = 16;
// A byte of value field k in a draft.
inline constexpr int fieldMark = 256;

// Not a constant expression: stops the build where it is reached while compiling.
[[noreturn]] void cannotPrepare(const char* why);

// A record whose buffer holds bytes and the marks of value fields.
struct MarkedRecord {
  int recordBuffer[recordBufferSize] = {};
  std::size_t recordLength = 0;
  bool recordStarted = false;
  bool lineOpen = false;
  bool lineHeld = false;
  std::size_t inputPosition = 0;
  std::size_t inputCount = 0;
};

struct Draft {
  std::array<int, draftRoom> bytes{};
  std::size_t length = 0;
  std::array<RecordPieceMark, draftPieces> pieces{};
  std::size_t pieceCount = 0;
  std::array<FieldHole, draftHoles> holes{};
  std::size_t holeCount = 0;

  // A piece as collectRecordBytes takes it: none where it has no byte.
  constexpr void operator()(const MarkedRecord& record, std::size_t lineEnds, const int* piece,
                            std::size_t count) {
    if (lineEnds * 2 + count == 0) return;
    if (length + lineEnds * 2 + count > draftRoom || pieceCount == draftPieces)
      cannotPrepare("a layout too long to prepare");
    for (std::size_t i = 0; i < lineEnds; ++i) {
      bytes[length++] = '\r';
      bytes[length++] = '\n';
    }
    for (std::size_t i = 0; i < count; ++i) bytes[length++] = piece[i];
    pieces[pieceCount++] = RecordPieceMark{static_cast<std::uint32_t>(length), record.lineOpen};
  }
};

struct MarkedFields {
  constexpr void operator()(MarkedRecord& record, Draft& draft, const RealField& field,
                            int pendingBlanks) {
    // A field's bytes would be a record's carriage control, or not as wide as the
    // field: such a layout stays on the run-time path.
    if (!record.recordStarted && record.recordLength == 0 && pendingBlanks + field.width > 0)
      cannotPrepare("a value field at the start of a record");
    if (pendingBlanks < 0 || field.width < 0) cannotPrepare("a value field after a negative skip");
    if (draft.holeCount == draftHoles) cannotPrepare("too many value fields");
    draft.holes[draft.holeCount] = FieldHole{0, pendingBlanks, field};
    assembly::appendRepeated(record, draft, fieldMark + static_cast<int>(draft.holeCount),
                             pendingBlanks + field.width);
    ++draft.holeCount;
  }
};

// What a draft is made of: a layout's items or a free-form statement's.
struct LayoutStatement {
  Layout items;
  constexpr void operator()(MarkedRecord& record, Draft& draft) const {
    MarkedFields fields;
    layOut(record, draft, fields, items);
  }
};
struct FreeFormStatement {
  FreeFormRecord items;
  constexpr void operator()(MarkedRecord& record, Draft& draft) const {
    freeFormOut(record, draft, items);
  }
};

template <typename Statement>
constexpr Draft draftOf(Statement statement, std::size_t state) {
  MarkedRecord record;
  record.lineOpen = state >= 2;
  record.lineHeld = state % 2 == 1;
  Draft draft;
  statement(record, draft);
  for (std::size_t k = 0; k < draft.holeCount; ++k) {
    std::size_t at = 0;
    while (at < draft.length && draft.bytes[at] != fieldMark + static_cast<int>(k)) ++at;
    draft.holes[k].at = static_cast<std::uint32_t>(at);
  }
  return draft;
}

struct Totals {
  std::size_t bytes = 0;
  std::size_t pieces = 0;
  std::size_t holes = 0;
};

template <typename Statement>
constexpr Totals totalsOf(Statement statement) {
  Totals totals;
  for (std::size_t state = 0; state < 4; ++state) {
    const Draft draft = draftOf(statement, state);
    totals.bytes += draft.length;
    totals.pieces += draft.pieceCount;
    totals.holes += draft.holeCount;
  }
  return totals;
}

// A draft's counts fit the stretches' fields: four states of at most draftRoom bytes.
static_assert(4 * draftRoom <= UINT16_MAX && 4 * draftPieces <= UINT16_MAX);

template <Totals T>
struct Tables {
  std::array<unsigned char, T.bytes> bytes{};
  std::array<RecordPieceMark, T.pieces> pieces{};
  std::array<FieldHole, T.holes> holes{};
  std::array<PreparedForms::Stretch, 4> stretches{};
  bool holdsLine = false;
};

template <Totals T, typename Statement>
constexpr Tables<T> tablesOf(Statement statement) {
  Tables<T> tables;
  Totals at;
  for (std::size_t state = 0; state < 4; ++state) {
    const Draft draft = draftOf(statement, state);
    auto count = [](std::size_t n) { return static_cast<std::uint16_t>(n); };
    tables.stretches[state] = {count(at.bytes),  count(draft.length),
                               count(at.pieces), count(draft.pieceCount),
                               count(at.holes),  count(draft.holeCount)};
    for (std::size_t i = 0; i < draft.length; ++i)
      tables.bytes[at.bytes + i] =
          static_cast<unsigned char>(draft.bytes[i] >= fieldMark ? ' ' : draft.bytes[i]);
    for (std::size_t i = 0; i < draft.pieceCount; ++i) tables.pieces[at.pieces + i] = draft.pieces[i];
    for (std::size_t i = 0; i < draft.holeCount; ++i) tables.holes[at.holes + i] = draft.holes[i];
    at.bytes += draft.length;
    at.pieces += draft.pieceCount;
    at.holes += draft.holeCount;
  }
  // The held line is the same from every state: the last item decides it.
  MarkedRecord record;
  Draft draft;
  statement(record, draft);
  tables.holdsLine = record.lineHeld;
  return tables;
}

template <Totals T>
constexpr PreparedForms formsOf(const Tables<T>& tables) {
  return {tables.bytes.data(), tables.pieces.data(), tables.holes.data(), tables.stretches};
}

template <const auto& items>
inline constexpr auto tables =
    tablesOf<totalsOf(LayoutStatement{items})>(LayoutStatement{items});
template <const auto& items>
inline constexpr auto freeFormTables =
    tablesOf<totalsOf(FreeFormStatement{items})>(FreeFormStatement{items});

}  // namespace prepared_detail

// The layout of a constant table of items, made while compiling:
// textio::prepared<bannerLayout>.
template <const auto& items>
inline constexpr PreparedLayout prepared = {Layout(items),
                                            prepared_detail::formsOf(prepared_detail::tables<items>),
                                            static_cast<std::uint32_t>(valueFieldCount(items)),
                                            prepared_detail::tables<items>.holdsLine};
// The same without the items it was made from, for a program that only writes it:
// nothing then keeps the items and the texts they point to, which the program would
// otherwise relocate at every start.
template <const auto& items>
inline constexpr PreparedLayout preparedForWriting = {
    Layout(), prepared<items>.forms, prepared<items>.valueCount, prepared<items>.holdsLine};
// The free-form statement of a constant table of texts, made while compiling.
template <const auto& items>
inline constexpr PreparedRecord preparedFreeForm = {
    FreeFormRecord(items), prepared_detail::formsOf(prepared_detail::freeFormTables<items>)};
// One free-form statement: the items run on, 79 bytes to a record.
void writeFreeForm(Channel& channel, FreeFormRecord items);

}  // namespace textio

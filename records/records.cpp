#include "records/records.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "number/real_text.h"
#include "records/output.h"
#include "records/program_end.h"

namespace textio {

namespace {

void reportWriteFailure(int failure, const char* name) {
  reportRunTimeFailure(failure, StatementWord::Write, name);
}

// Who the channel's record pieces belong to: the same owner for every statement on
// it, so that the collection keeps it once.
RecordOwner ownerOf(Channel& channel) {
  return RecordOwner{&channel.lineOpen, channel.name, reportWriteFailure};
}

// The run-time sink of the record rules: each piece collected for the channel's
// handle.
struct CollectedPieces {
  void operator()(Channel& channel, std::size_t lineEnds, const unsigned char* bytes,
                  std::size_t count) const {
    collectRecordBytes(channel.handle, ownerOf(channel), lineEnds, bytes, count);
  }
};

// The values of a statement, each rendered into its field as it comes.
struct RenderedFields {
  std::span<const float> values;
  std::size_t next = 0;

  void operator()(Channel& channel, CollectedPieces& sink, const RealField& field,
                  int pendingBlanks) {
    const RealText shown = renderReal(values[next++], field.width, field.decimals);
    // A value too wide for its field shows as the field filled with stars.
    if (shown.size() > static_cast<std::size_t>(field.width)) {
      assembly::appendRepeated(channel, sink, ' ', pendingBlanks);
      assembly::appendRepeated(channel, sink, '*', field.width);
    } else {
      assembly::appendRepeated(channel, sink, ' ',
                               pendingBlanks + field.width - static_cast<int>(shown.size()));
      assembly::appendText(channel, sink, shown.view());
    }
  }
};

// The same field written into its place in a prepared layout's bytes, which hold
// pendingBlanks + width blanks for it.
void fillHole(unsigned char* bytes, const FieldHole& hole, float value) {
  writeRealOnBlanks(bytes + hole.at + hole.pendingBlanks, value, hole.field.width,
                    hole.field.decimals);
}

[[noreturn]] void refuseLayoutCall(std::size_t fields, std::size_t values) {
  std::string message = "thermexp: internal error: a layout with " + std::to_string(fields) +
                        " value fields was given " + std::to_string(values) + " values\n";
  writeAll(standardError, message);
  std::abort();
}

}  // namespace

void prepared_detail::cannotPrepare(const char* why) {
  writeAll(standardError, why);
  std::abort();
}

void writeLayout(Channel& channel, Layout layout, std::span<const float> values) {
  noteStatement(StatementWord::Write, channel.name);
  const std::size_t fields = valueFieldCount(layout);
  if (fields != values.size()) refuseLayoutCall(fields, values.size());
  CollectedPieces sink;
  RenderedFields rendered{values};
  layOut(channel, sink, rendered, layout);
}

namespace {

// A run that does not go straight into the collection: made here and collected
// piece by piece, as the run-time path would. The print job's text takes its bytes
// this way.
[[gnu::noinline]] void collectMadeRun(Channel& channel, const PreparedForm& form,
                                      std::span<const float> values) {
  unsigned char made[prepared_detail::draftRoom];
  std::memcpy(made, form.bytes.data(), form.bytes.size());
  for (std::size_t k = 0; k < form.holes.size(); ++k) fillHole(made, form.holes[k], values[k]);
  collectRecordRun(channel.handle, ownerOf(channel), made, form.pieces);
}

// The prepared form for the line state the channel is in, then the state its last
// record leaves.
void writePrepared(Channel& channel, const PreparedForms& forms, std::span<const float> values,
                   bool holdsLine) {
  const PreparedForm form = forms[preparedFormIndex(channel.lineOpen, channel.lineHeld)];
  if (!form.pieces.empty()) {
    // Straight into the collection where the whole run fits there as it stands.
    unsigned char* room =
        channel.handle == standardPrinter
            ? nullptr
            : roomForRecordRun(channel.handle, ownerOf(channel), form.bytes.size(), form.pieces);
    if (room != nullptr) {
      std::memcpy(room, form.bytes.data(), form.bytes.size());
      for (std::size_t k = 0; k < form.holes.size(); ++k) fillHole(room, form.holes[k], values[k]);
    } else {
      collectMadeRun(channel, form, values);
    }
  }
  assembly::beginRecord(channel);
  channel.inputPosition = channel.inputCount = 0;
  channel.lineOpen = true;
  channel.lineHeld = holdsLine;
}

}  // namespace

void writeLayout(Channel& channel, const PreparedLayout& layout, std::span<const float> values) {
  noteStatement(StatementWord::Write, channel.name);
  if (layout.valueCount != values.size()) refuseLayoutCall(layout.valueCount, values.size());
  writePrepared(channel, layout.forms, values, layout.holdsLine);
}

void writeFreeForm(Channel& channel, FreeFormRecord items) {
  noteStatement(StatementWord::Write, channel.name);
  CollectedPieces sink;
  freeFormOut(channel, sink, items);
}

void writePreparedFreeForm(Channel& channel, const PreparedRecord& record) {
  noteStatement(StatementWord::Write, channel.name);
  writePrepared(channel, record.forms, {}, false);
}

}  // namespace textio

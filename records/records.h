// Output records on the two carriage-control channels, console and printer. A
// record's first byte is its carriage control: it is never shown and decides the
// line advance written before the record. A record's own line end is written by
// whatever comes next.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>

#include "records/channel.h"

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
// One free-form statement: the items run on, 79 bytes to a record.
void writeFreeForm(Channel& channel, FreeFormRecord items);

}  // namespace textio

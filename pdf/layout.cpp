/*
 * Turns a Shift-JIS byte stream into placed characters and page ends, and packs the characters of
 * one page into a grid of cells. feed and finish cut the bytes into units for step, which moves
 * the carriage through lineEnd, formFeed and place; these call the sink, and a refusal or a stream
 * error sets stopped_ for good. Blank pages are counted as the difference between page_ and
 * pagesHandedOn_ and handed on late, once something after them shows that they belong to the
 * document.
 */
#include "pdf/layout.h"

#include <algorithm>

#include "codec/cp932.h"
#include "codec/cp932_table.h"

namespace pdf {

namespace {

constexpr unsigned char carriageReturn = '\r';
constexpr unsigned char lineFeed = '\n';
constexpr unsigned char formFeedByte = '\f';
constexpr unsigned char blank = ' ';
// Unicode scalars end at 10FFFFh, so the top bit of a packed strike is free to carry the width.
constexpr std::uint32_t twoCells = 1U << 31;

bool isLeadByte(unsigned char byte) {
  return textio::cp932_table::singleByteCharacters[byte] == textio::cp932_table::leadByteMark;
}

// Keeps every page, for the whole-stream layout.
class Collector final : public LayoutSink {
 public:
  bool print(const PlacedCharacter& character, std::size_t) override {
    current_.characters.push_back(character);
    return true;
  }
  bool endPage() override {
    pages_.push_back(std::move(current_));
    current_ = Page{};
    return true;
  }
  std::vector<Page> takePages() { return std::move(pages_); }

 private:
  std::vector<Page> pages_;
  Page current_;
};

}  // namespace

StreamLayout::StreamLayout(PageGeometry geometry, LayoutSink& sink)
    : geometry_(geometry), sink_(sink) {}

bool StreamLayout::feed(std::string_view bytes) {
  if (stopped_) return false;
  std::size_t index = 0;
  if (held_.has_value() && !bytes.empty()) {
    // The byte held back from the last piece, with the first of this one.
    const unsigned char first = *held_;
    held_.reset();
    const unsigned char joined[2] = {first, static_cast<unsigned char>(bytes[0])};
    std::size_t used = 0;
    if (!step(std::string_view(reinterpret_cast<const char*>(joined), 2), used)) return false;
    // A held CR without an LF after it uses one byte, so the new byte is read again from index 0.
    // CR LF or a double-byte character uses both, and reading goes on at index 1.
    index = used - 1;
  }
  while (index < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[index]);
    if (index + 1 == bytes.size() && (byte == carriageReturn || isLeadByte(byte))) {
      held_ = byte;  // what it means depends on the next byte
      return true;
    }
    std::size_t used = 0;
    if (!step(bytes.substr(index), used)) return false;
    index += used;
  }
  return true;
}

bool StreamLayout::finish() {
  if (stopped_) return false;
  // No byte can follow any more: a held CR just returns to the first cell, while a held lead byte
  // becomes an error.
  if (held_.has_value()) {
    const unsigned char last = *held_;
    held_.reset();
    std::size_t used = 0;
    if (!step(std::string_view(reinterpret_cast<const char*>(&last), 1), used)) return false;
  }
  if (pageHasText_ && !sink_.endPage()) {
    stopped_ = true;
    return false;
  }
  pageHasText_ = false;
  stopped_ = true;
  return true;
}

bool StreamLayout::step(std::string_view bytes, std::size_t& used) {
  const auto byte = static_cast<unsigned char>(bytes[0]);
  const bool hasNext = bytes.size() > 1;
  const auto next = hasNext ? static_cast<unsigned char>(bytes[1]) : 0;
  // Taken before consumed_ moves, so that an error or a character carries the offset of its first
  // byte.
  const std::size_t offset = consumed_;
  used = 1;
  bool going = true;
  if (byte == carriageReturn) {
    if (hasNext && next == lineFeed) {
      used = 2;
      consumed_ += 2;
      ++streamLine_;
      going = lineEnd();
    } else {
      ++consumed_;
      column_ = 0;
    }
  } else if (byte == lineFeed) {
    ++consumed_;
    ++streamLine_;
    going = lineEnd();
  } else if (byte == formFeedByte) {
    ++consumed_;
    going = formFeed();
  } else if (byte == blank) {
    ++consumed_;
    // The line ends only when a further blank needs a cell: with 80 columns, 80 blanks and an LF
    // take one line, not two.
    if (column_ + 1 > geometry_.columns) going = lineEnd();
    atUnusedTop_ = false;
    ++column_;
  } else if (byte < 0x20 || byte == 0x7F) {
    return stop(StreamError::Kind::ControlByte, offset, 1, {byte, 0});
  } else {
    std::uint16_t code = byte;
    if (isLeadByte(byte)) {
      // Reached only from finish, as feed holds back a lead byte that ends a piece.
      if (!hasNext) return stop(StreamError::Kind::NotShiftJis, offset, 1, {byte, 0});
      code = static_cast<std::uint16_t>(byte << 8 | next);
      used = 2;
    }
    const char32_t scalar = textio::decodeCp932Character(code);
    if (scalar == textio::cp932_table::unassigned) {
      return stop(StreamError::Kind::NotShiftJis, offset, used,
                  {byte, static_cast<unsigned char>(used == 2 ? next : 0)});
    }
    consumed_ += used;
    going = place(static_cast<int>(used), scalar, offset);
  }
  if (!going) stopped_ = true;
  return going;
}

bool StreamLayout::lineEnd() {
  column_ = 0;
  // With 3 lines a page, line_ goes from 0 to 1 and 2 and stays on the page; the third line end
  // makes it 3, which wraps to 0 and leaves the page.
  if (++line_ < geometry_.lines) {
    atUnusedTop_ = false;  // the paper has moved on from the top
    return true;
  }
  line_ = 0;
  const bool going = leavePage(false);
  atUnusedTop_ = true;
  return going;
}

bool StreamLayout::formFeed() {
  bool going = true;
  // A form feed at an unused top moves nothing but uses up the flag, so the next one does leave
  // the page.
  if (!atUnusedTop_) {
    line_ = 0;
    column_ = 0;
    going = leavePage(true);
  }
  atUnusedTop_ = false;
  return going;
}

bool StreamLayout::place(int cells, char32_t scalar, std::size_t offset) {
  // With 80 columns, a two-cell character at column 79 would need 81, so it wraps whole and the
  // last cell stays empty. The position must be read after this, since lineEnd changes line_ and
  // column_.
  if (column_ + cells > geometry_.columns && !lineEnd()) return false;
  atUnusedTop_ = false;
  if (!pageHasText_) {
    // The first character on a page proves that the blank pages skipped before it are needed. They
    // must reach the sink before the character does, or it would land on one of them.
    if (!endBlankPagesBefore()) return false;
    pageHasText_ = true;
    printedAnything_ = true;
  }
  const PlacedCharacter character{line_, column_, cells, scalar, offset};
  column_ += cells;
  return sink_.print(character, streamLine_);
}

// A blank page left by line ends is only counted in page_. After text on page 0 and a blank page
// 1, a character on page 2 finds pagesHandedOn_ at 1 and hands on one blank page first.
bool StreamLayout::leavePage(bool byFormFeed) {
  bool going = true;
  if (pageHasText_) {
    going = sink_.endPage();
    pagesHandedOn_ = page_ + 1;
  } else if (byFormFeed && printedAnything_) {
    // A blank page that a form feed ended after printed ones: a sheet of its own.
    going = endBlankPagesBefore() && sink_.endPage();
    pagesHandedOn_ = page_ + 1;
  }
  ++page_;
  pageHasText_ = false;
  return going;
}

bool StreamLayout::endBlankPagesBefore() {
  for (; pagesHandedOn_ < page_; ++pagesHandedOn_) {
    if (!sink_.endPage()) return false;
  }
  return true;
}

bool StreamLayout::stop(StreamError::Kind kind, std::size_t offset, std::size_t length,
                        std::array<unsigned char, 2> bytes) {
  error_ = StreamError{kind, offset, length, streamLine_, bytes};
  stopped_ = true;
  return false;
}

LaidOutStream layOutStream(std::string_view stream, PageGeometry geometry) {
  Collector collector;
  StreamLayout layout(geometry, collector);
  LaidOutStream result;
  // The collector accepts everything, so a failure here is an error in the stream, and the pages
  // gathered before it are dropped.
  if (layout.feed(stream) && layout.finish()) {
    result.pages = collector.takePages();
  } else {
    result.error = layout.error();
  }
  return result;
}

PageGrid::PageGrid(PageGeometry geometry)
    : geometry_(geometry),
      counts_(static_cast<std::size_t>(geometry.columns) * static_cast<std::size_t>(geometry.lines)),
      strikes_(counts_.size() * maxStrikes),
      lineLayers_(static_cast<std::size_t>(geometry.lines)),
      lineEnds_(static_cast<std::size_t>(geometry.lines)) {}

PageGrid::Added PageGrid::add(const PlacedCharacter& character) {
  const std::size_t index = cell(character.line, character.column);
  const std::uint32_t code = static_cast<std::uint32_t>(character.scalar) |
                             (character.cells == 2 ? twoCells : 0);
  std::uint8_t& count = counts_[index];
  const auto first = strikes_.begin() + static_cast<std::ptrdiff_t>(index * maxStrikes);
  // The search comes before the check for room, so a repeated character is accepted even in a cell
  // that already holds maxStrikes.
  if (std::find(first, first + count, code) != first + count) return Added::Again;
  if (count == maxStrikes) return Added::CellFull;
  first[count] = code;
  ++count;
  const auto line = static_cast<std::size_t>(character.line);
  lineLayers_[line] = std::max(lineLayers_[line], count);
  // Counts the starting cell alone: a two-cell character at column 4 gives 5, not 6.
  lineEnds_[line] = std::max(lineEnds_[line], character.column + 1);
  return Added::New;
}

void PageGrid::clear() {
  for (int line = 0; line < geometry_.lines; ++line) {
    const auto index = static_cast<std::size_t>(line);
    // Lines without a character are skipped, and others are cleared only up to their end. Old
    // codes stay in strikes_, where a count of 0 keeps add from searching them.
    if (lineLayers_[index] == 0) continue;
    const auto first = counts_.begin() + static_cast<std::ptrdiff_t>(cell(line, 0));
    std::fill(first, first + lineEnds_[index], std::uint8_t{0});
    lineLayers_[index] = 0;
    lineEnds_[index] = 0;
  }
}

PageGrid::Strike PageGrid::strikeAt(int line, int column, int layer) const {
  const std::uint32_t code =
      strikes_[cell(line, column) * maxStrikes + static_cast<std::size_t>(layer)];
  return Strike{static_cast<char32_t>(code & ~twoCells), (code & twoCells) != 0 ? 2 : 1};
}

}  // namespace pdf

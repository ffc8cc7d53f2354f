/*
 * Reads the stream once from front to back and turns it into characters with a page, a line and a
 * cell. The loop decodes, while the carriage alone knows the position: controls and blanks only
 * move it, and a printable character asks it for one or two cells. Pages are added when a
 * character lands on them, not when the carriage turns. The first error drops the pages made so
 * far, so a result never has both pages and an error.
 */
#include "pdf/layout.h"

#include <algorithm>

#include "textio/cp932.h"
#include "textio/cp932_table.h"

namespace pdf {

namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char formFeed = '\f';
constexpr char blank = ' ';

bool isLeadByte(unsigned char byte) {
  return textio::cp932_table::singleByteCharacters[byte] == textio::cp932_table::leadByteMark;
}

// The print position of a line printer, page by page.
class Carriage {
 public:
  explicit Carriage(PageGeometry geometry) : geometry_(geometry) {}

  void lineEnd() {
    column_ = 0;
    if (++line_ == geometry_.lines) {
      line_ = 0;
      ++page_;
      atUnusedTop_ = true;
    }
  }
  void returnToLineStart() { column_ = 0; }
  void formFeed() {
    if (!atUnusedTop_) {
      ++page_;
      line_ = 0;
      column_ = 0;
    }
    atUnusedTop_ = false;
  }
  // Moves over cells cells, on the next line when they do not fit on this one; gives
  // the first of them.
  PlacedCharacter advance(int cells) {
    // With 80 columns, a double-byte character at column 79 would need 81 and moves down whole.
    // One that ends exactly at 80 stays, and the line is not turned until something follows, so a
    // CR LF after a full line gives no extra empty line.
    if (column_ + cells > geometry_.columns) lineEnd();
    atUnusedTop_ = false;
    // The carriage knows only the position; layOutStream fills in the scalar and the offset.
    PlacedCharacter place{line_, column_, cells, 0, 0};
    column_ += cells;
    return place;
  }
  std::size_t page() const { return page_; }

 private:
  PageGeometry geometry_;
  std::size_t page_ = 0;
  int line_ = 0;
  int column_ = 0;
  // The paper stands at the top of a page that no form feed has begun.
  bool atUnusedTop_ = true;
};

}  // namespace

LaidOutStream layOutStream(std::string_view stream, PageGeometry geometry) {
  LaidOutStream result;
  Carriage carriage(geometry);
  auto fail = [&](StreamError::Kind kind, std::size_t offset, std::size_t length) {
    result.pages.clear();
    result.error = StreamError{kind, offset, length, streamLineAt(stream, offset)};
    return result;
  };
  for (std::size_t offset = 0; offset < stream.size();) {
    const auto byte = static_cast<unsigned char>(stream[offset]);
    if (byte == carriageReturn) {
      if (offset + 1 < stream.size() && stream[offset + 1] == lineFeed) {
        carriage.lineEnd();
        offset += 2;
      } else {
        carriage.returnToLineStart();
        ++offset;
      }
      continue;
    }
    if (byte == lineFeed || byte == formFeed || byte == blank) {
      if (byte == lineFeed) carriage.lineEnd();
      else if (byte == formFeed) carriage.formFeed();
      else carriage.advance(1);
      ++offset;
      continue;
    }
    // CR, LF and FF have been handled above, so only the other control bytes are left to refuse
    // here.
    if (byte < 0x20 || byte == 0x7F) return fail(StreamError::Kind::ControlByte, offset, 1);
    std::uint16_t code = byte;
    std::size_t length = 1;
    if (isLeadByte(byte)) {
      // Tested before the trail byte is read, which would lie past the end of the stream.
      if (offset + 1 == stream.size()) return fail(StreamError::Kind::NotShiftJis, offset, 1);
      // The lead byte becomes the high half: 82h and A0h make 82A0h.
      code = static_cast<std::uint16_t>(byte << 8 | static_cast<unsigned char>(stream[offset + 1]));
      length = 2;
    }
    const char32_t scalar = textio::decodeCp932Character(code);
    if (scalar == textio::cp932_table::unassigned) {
      return fail(StreamError::Kind::NotShiftJis, offset, length);
    }
    // The length in bytes is also the width in cells.
    PlacedCharacter placed = carriage.advance(static_cast<int>(length));
    placed.scalar = scalar;
    placed.offset = offset;
    // The carriage may have passed several pages without printing: with one page stored and the
    // carriage on page 2, the list grows to three and page 1 stays blank.
    if (result.pages.size() <= carriage.page()) result.pages.resize(carriage.page() + 1);
    result.pages[carriage.page()].characters.push_back(placed);
    offset += length;
  }
  return result;
}

// Only line feeds count, so a form feed, a lone CR or a wrapped line does not raise the number. A
// line feed itself belongs to the line it ends.
std::size_t streamLineAt(std::string_view stream, std::size_t offset) {
  const std::string_view before = stream.substr(0, std::min(offset, stream.size()));
  return 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), lineFeed));
}

}  // namespace pdf

// The printer stream laid out on pages of cells and lines: where each character of a
// stream stands (page, line, first cell, cells), and the streams refused. The
// Shift-JIS bytes of the inputs are the tests' own encoding of UTF-8 literals.
#include "pdf/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"

namespace {

using pdf::layOutStream;
using pdf::PageGeometry;
using pdf::StreamError;
using testing_support::operator""_sjis;

// One placed character as page/line/column/cells and its scalar in UTF-8, so that a
// row reads as what a reader of the page would see.
struct Place {
  // Page, line and column all count from zero, so the first cell of the first page is 0/0/0; cells
  // is 2 for a full-width character and 1 otherwise.
  std::size_t page;
  int line;
  int column;
  int cells;
  std::u8string character;

  bool operator==(const Place&) const = default;
};

// Turns the places into one string so that a failed comparison prints readable rows: {0, 0, 2, 1,
// u8"a"} becomes "[p0 l0 c2 w1 a]". An empty list gives an empty string.
std::string describe(const std::vector<Place>& places) {
  std::string text;
  for (const Place& place : places) {
    text += "[p" + std::to_string(place.page) + " l" + std::to_string(place.line) + " c" +
            std::to_string(place.column) + " w" + std::to_string(place.cells) + " " +
            testing_support::utf8(place.character) + "]";
  }
  return text;
}

// Encodes one scalar as one, two or three bytes, which covers scalars below 0x10000; there is no
// four-byte form. For example U+6750 (材) gives E6, 9D, 90: the top four bits, then six, then six.
std::u8string utf8Of(char32_t scalar) {
  std::u8string out;
  if (scalar < 0x80) {
    out += static_cast<char8_t>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char8_t>(0xC0 | scalar >> 6);
    out += static_cast<char8_t>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char8_t>(0xE0 | scalar >> 12);
    out += static_cast<char8_t>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char8_t>(0x80 | (scalar & 0x3F));
  }
  return out;
}

// Flattens the pages in order into one list. A blank page adds no entry and shows only as a gap in
// the page numbers. The error check is an EXPECT because a GoogleTest ASSERT cannot be used in a
// function that returns a value.
std::vector<Place> placesOf(const std::string& stream, PageGeometry geometry) {
  const pdf::LaidOutStream laidOut = layOutStream(stream, geometry);
  EXPECT_FALSE(laidOut.error.has_value()) << testing_support::escapeBytes(stream);
  std::vector<Place> places;
  for (std::size_t page = 0; page < laidOut.pages.size(); ++page) {
    for (const pdf::PlacedCharacter& character : laidOut.pages[page].characters) {
      places.push_back(
          {page, character.line, character.column, character.cells, utf8Of(character.scalar)});
    }
  }
  return places;
}

TEST(PdfLayout, CarriageControlPlacesEachCharacter) {
  // Small enough that a few characters reach both the right edge and the foot of the page.
  const PageGeometry small{6, 3};  // 6 cells, 3 lines a page
  struct Row {
    const char* name;
    std::string stream;
    std::vector<Place> expected;
  };
  const std::vector<Row> rows = {
      {"a record and blanks", "  ab", {{0, 0, 2, 1, u8"a"}, {0, 0, 3, 1, u8"b"}}},
      {"CR LF, LF alone and a blank line",
       "a\r\nb\n\r\nc",
       {{0, 0, 0, 1, u8"a"}, {0, 1, 0, 1, u8"b"}, {1, 0, 0, 1, u8"c"}}},
      {"full-width in two cells, half-width katakana in one",
       u8"材ｱ:"_sjis, {{0, 0, 0, 2, u8"材"}, {0, 0, 2, 1, u8"ｱ"}, {0, 0, 3, 1, u8":"}}},
      {"a CR alone prints over the line", "ab\r_",
       {{0, 0, 0, 1, u8"a"}, {0, 0, 1, 1, u8"b"}, {0, 0, 0, 1, u8"_"}}},
      {"a CR alone at the end", "a\r", {{0, 0, 0, 1, u8"a"}}},
      {"a form feed starts a page at its first line and cell", "ab\fc",
       {{0, 0, 0, 1, u8"a"}, {0, 0, 1, 1, u8"b"}, {1, 0, 0, 1, u8"c"}}},
      {"a form feed after the line end", "a\r\n\fb", {{0, 0, 0, 1, u8"a"}, {1, 0, 0, 1, u8"b"}}},
      {"two form feeds leave a blank page", "a\f\fb", {{0, 0, 0, 1, u8"a"}, {2, 0, 0, 1, u8"b"}}},
      {"a form feed at the start wastes no sheet", "\fa", {{0, 0, 0, 1, u8"a"}}},
      {"two at the start give one blank page", "\f\fa", {{1, 0, 0, 1, u8"a"}}},
      {"a form feed at the top of a page just filled wastes none",
       "a\r\nb\r\nc\r\n\fd",
       {{0, 0, 0, 1, u8"a"}, {0, 1, 0, 1, u8"b"}, {0, 2, 0, 1, u8"c"}, {1, 0, 0, 1, u8"d"}}},
      {"a form feed after a blank at the top does start a page", "a\r\nb\r\nc\r\n \fd",
       {{0, 0, 0, 1, u8"a"}, {0, 1, 0, 1, u8"b"}, {0, 2, 0, 1, u8"c"}, {2, 0, 0, 1, u8"d"}}},
      {"a full page goes on at the top of the next", "a\r\n\r\n\r\nb",
       {{0, 0, 0, 1, u8"a"}, {1, 0, 0, 1, u8"b"}}},
      {"a wide line goes on at the next line", "abcdefgh",
       {{0, 0, 0, 1, u8"a"}, {0, 0, 1, 1, u8"b"}, {0, 0, 2, 1, u8"c"}, {0, 0, 3, 1, u8"d"},
        {0, 0, 4, 1, u8"e"}, {0, 0, 5, 1, u8"f"}, {0, 1, 0, 1, u8"g"}, {0, 1, 1, 1, u8"h"}}},
      {"blanks beyond the edge go on too", "a      b", {{0, 0, 0, 1, u8"a"}, {0, 1, 1, 1, u8"b"}}},
      {"a full-width character that does not fit moves whole", u8"abcde表"_sjis,
       {{0, 0, 0, 1, u8"a"}, {0, 0, 1, 1, u8"b"}, {0, 0, 2, 1, u8"c"}, {0, 0, 3, 1, u8"d"},
        {0, 0, 4, 1, u8"e"}, {0, 1, 0, 2, u8"表"}}},
      {"a wide last line goes on at the next page", "\r\n\r\nabcdefg",
       {{0, 2, 0, 1, u8"a"}, {0, 2, 1, 1, u8"b"}, {0, 2, 2, 1, u8"c"}, {0, 2, 3, 1, u8"d"},
        {0, 2, 4, 1, u8"e"}, {0, 2, 5, 1, u8"f"}, {1, 0, 0, 1, u8"g"}}},
      {"a CR alone after a wrap returns to the continued line", "abcdefg\r_",
       {{0, 0, 0, 1, u8"a"}, {0, 0, 1, 1, u8"b"}, {0, 0, 2, 1, u8"c"}, {0, 0, 3, 1, u8"d"},
        {0, 0, 4, 1, u8"e"}, {0, 0, 5, 1, u8"f"}, {0, 1, 0, 1, u8"g"}, {0, 1, 0, 1, u8"_"}}},
      {"nothing to print: blanks, line ends and form feeds", "  \r\n\f\r\n \f", {}},
      {"trailing line ends and form feeds add no page", "a\r\n\f\r\n\f", {{0, 0, 0, 1, u8"a"}}},
      {"the full-width blank and the unusual characters are printed",
       u8"　℃－"_sjis, {{0, 0, 0, 2, u8"　"}, {0, 0, 2, 2, u8"℃"}, {0, 0, 4, 2, u8"－"}}},
  };
  for (const Row& row : rows) {
    // Names the failing row, since all rows share the one assertion below.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(describe(row.expected), describe(placesOf(row.stream, small)));
  }
}

TEST(PdfLayout, BlankPagesStandBeforeALaterPage) {
  // Looks at the pages themselves, because placesOf gives no entry for a page without characters.
  // Three form feeds after a put b on page 3 and leave pages 1 and 2 empty.
  const pdf::LaidOutStream laidOut = layOutStream("a\f\f\fb", PageGeometry{6, 3});
  // Fatal on a wrong count, since the lines below index up to page 3.
  ASSERT_EQ(4u, laidOut.pages.size());
  EXPECT_EQ(1u, laidOut.pages[0].characters.size());
  EXPECT_TRUE(laidOut.pages[1].characters.empty());
  EXPECT_TRUE(laidOut.pages[2].characters.empty());
  EXPECT_EQ(1u, laidOut.pages[3].characters.size());
}

TEST(PdfLayout, OffsetsNameTheFirstByteOfEachCharacter) {
  // The blank is byte 0, 材 bytes 1 and 2, a byte 3, CR LF bytes 4 and 5, and ｱ byte 6. The blank
  // and the line end use up offsets but get no placed character, so three offsets remain.
  const pdf::LaidOutStream laidOut = layOutStream(u8" 材a\r\nｱ"_sjis, PageGeometry{80, 60});
  ASSERT_EQ(1u, laidOut.pages.size());
  std::vector<std::size_t> offsets;
  for (const pdf::PlacedCharacter& character : laidOut.pages[0].characters) {
    offsets.push_back(character.offset);
  }
  EXPECT_EQ((std::vector<std::size_t>{1, 3, 6}), offsets);
}

TEST(PdfLayout, RefusesBytesThatAreNotPrintableShiftJis) {
  struct Row {
    const char* name;
    std::string stream;
    StreamError::Kind kind;
    // The offset counts bytes from zero, and the length is 2 where a lead byte is reported
    // together with the byte after it.
    std::size_t offset;
    std::size_t length;
    // Counts from one, unlike the line of a placed character.
    std::size_t streamLine;
  };
  using Kind = StreamError::Kind;
  const std::vector<Row> rows = {
      {"a lead byte at the end", "ab\r\n\x88", Kind::NotShiftJis, 4, 1, 2},
      {"a lead byte before a line end", "a\x88\r\nb", Kind::NotShiftJis, 1, 2, 1},
      {"a lead byte before a blank", "\xE0 ", Kind::NotShiftJis, 0, 2, 1},
      {"an unassigned pair", "a\r\n\r\n\x85\x40", Kind::NotShiftJis, 5, 2, 3},
      {"an unassigned single byte 80", "\x80", Kind::NotShiftJis, 0, 1, 1},
      {"an unassigned single byte A0", "x\xA0", Kind::NotShiftJis, 1, 1, 1},
      {"an unassigned single byte FD", "\xFD", Kind::NotShiftJis, 0, 1, 1},
      {"a NUL", std::string("a\0b", 3), Kind::ControlByte, 1, 1, 1},
      {"a tab", "a\tb", Kind::ControlByte, 1, 1, 1},
      {"an escape", "\r\n\x1B[2J", Kind::ControlByte, 2, 1, 2},
      {"Ctrl-Z", "a\x1A", Kind::ControlByte, 1, 1, 1},
      {"DEL", "\x7F", Kind::ControlByte, 0, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const pdf::LaidOutStream laidOut = layOutStream(row.stream, PageGeometry{80, 60});
    // Must be fatal: the lines below dereference the optional.
    ASSERT_TRUE(laidOut.error.has_value());
    EXPECT_EQ(row.kind, laidOut.error->kind);
    EXPECT_EQ(row.offset, laidOut.error->offset);
    EXPECT_EQ(row.length, laidOut.error->length);
    EXPECT_EQ(row.streamLine, laidOut.error->streamLine);
    // One bad byte refuses the whole stream: even the row that starts with a good "ab" line yields
    // no pages.
    EXPECT_TRUE(laidOut.pages.empty());
  }
}

// A lead byte takes any trail byte (40..7E, 80..FC), the ones that look like ASCII
// included: 5C and 7E are the second halves of 表 and ～, not a backslash or a tilde.
TEST(PdfLayout, TrailBytesThatLookLikeAsciiStayInTheirCharacter) {
  // 表 is 95 5C and a real backslash follows it, so two 5C bytes stand side by side: the first must
  // be taken with its lead byte, the second as a character of its own in cell 2.
  const std::vector<Place> places = placesOf(u8"表\\～"_sjis, PageGeometry{80, 60});
  EXPECT_EQ(describe({{0, 0, 0, 2, u8"表"}, {0, 0, 2, 1, u8"\\"}, {0, 0, 3, 2, u8"～"}}),
            describe(places));
}

// A record far longer than a line loses no byte: every character is placed once, in
// order, within the page; a full-width character never straddles the edge.
TEST(PdfLayout, AVeryLongRecordLosesNothing) {
  const std::string steel = u8"鋼"_sjis;
  const std::string katakanaA = u8"ｱ"_sjis;
  std::string mixed;
  // The pattern repeats every four cells, which makes the line ends fall differently. The first
  // line fills all 91 cells, the second does too, and the third reaches 90, where the next 鋼 needs
  // two cells and must move down whole.
  for (int i = 0; i < 5000; ++i) mixed += i % 3 == 0 ? steel : i % 3 == 1 ? katakanaA : "7";
  const pdf::LaidOutStream laidOut = layOutStream(mixed, PageGeometry{91, 63});
  ASSERT_FALSE(laidOut.error.has_value());
  std::size_t placed = 0;
  std::size_t nextOffset = 0;
  for (const pdf::Page& page : laidOut.pages) {
    for (const pdf::PlacedCharacter& character : page.characters) {
      ASSERT_EQ(nextOffset, character.offset);
      // The sum may equal 91, as the column counts from zero and the last cell is 90.
      ASSERT_LE(character.column + character.cells, 91);
      ASSERT_LT(character.line, 63);
      // Works because in this stream each character has as many cells as bytes: two for 鋼, one for
      // ｱ and 7. A skipped or repeated character would break the offset check of the next one.
      nextOffset += static_cast<std::size_t>(character.cells);
      ++placed;
    }
  }
  EXPECT_EQ(5000u, placed);
  // Catches a loss at the very end, which no later offset would reveal.
  EXPECT_EQ(mixed.size(), nextOffset);

  // 45 full-width characters fill 90 of the 91 cells of a line: 5000 of them take 111
  // full lines and 5 on the next, the 49th line of the second page.
  std::string wide;
  for (int i = 0; i < 5000; ++i) wide += steel;
  const pdf::LaidOutStream wideOut = layOutStream(wide, PageGeometry{91, 63});
  ASSERT_EQ(2u, wideOut.pages.size());
  // Page 0 takes 63 * 45 = 2835 characters, leaving 2165 for page 1: 48 full lines and 5 more.
  EXPECT_EQ(63u * 45, wideOut.pages[0].characters.size());
  const pdf::PlacedCharacter& last = wideOut.pages[1].characters.back();
  // The 49th line is index 48, and its five characters start in columns 0, 2, 4, 6 and 8.
  EXPECT_EQ(48, last.line);
  EXPECT_EQ(8, last.column);
}

}  // namespace

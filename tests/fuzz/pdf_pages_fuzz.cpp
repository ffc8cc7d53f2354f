// Fuzz target: the layout of the printer stream on pages, pdf::layOutStream.
//
// Input: the first two bytes choose the page (2 to 129 cells a line, 1 to 64 lines a
// page); the rest is the stream.
//
// Invariants: the stream is refused exactly when its decoding by the CP932 stream
// decoder holds a U+FFFD or a control character other than CR, LF and FF, and the
// error names a byte inside the stream, on the stream line that the line feeds before
// it give; otherwise the placed characters are, in order, the decoded characters less
// blanks and controls, each at the offset of its own bytes, as wide as its CP932 code
// is long, inside the page, and at the place that a second, independent line printer
// gives (one that counts lines over the whole paper); the pages are those the
// reference printed on or ended with a form feed, a blank one among them.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/cp932.h"
#include "pdf/layout.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using fuzzing::escaped;

std::vector<char32_t> scalarsOf(std::string_view utf8) {
  std::vector<char32_t> scalars;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto first = static_cast<unsigned char>(utf8[i]);
    const int length = first < 0x80 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    char32_t scalar = length == 1 ? first : first & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) scalar = scalar << 6 | (utf8[i + k] & 0x3F);
    scalars.push_back(scalar);
    i += static_cast<std::size_t>(length);
  }
  return scalars;
}

struct Expected {
  std::size_t page;
  int line;
  int column;
  int cells;
  char32_t scalar;
};

// A line printer that counts lines over the whole paper: page and line are the
// quotient and the remainder of that count.
struct Reference {
  std::vector<Expected> places;
  // The last page printed on or ended by a form feed, plus one; none where nothing
  // is printed.
  std::size_t pages = 0;
};

FUZZ_UNTRACED Reference referencePlaces(const std::vector<char32_t>& scalars,
                                        pdf::PageGeometry geometry) {
  Reference reference;
  std::vector<Expected>& places = reference.places;
  auto reach = [&](std::size_t page) { reference.pages = std::max(reference.pages, page + 1); };
  std::size_t paperLine = 0;
  int column = 0;
  bool freshTop = true;  // at the top of a page that no form feed began, nothing on it yet
  const auto lines = static_cast<std::size_t>(geometry.lines);
  // A line end leaves the top of the page, unless it fills the page.
  auto nextLine = [&] {
    ++paperLine;
    column = 0;
    freshTop = paperLine % lines == 0;
  };
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    const char32_t scalar = scalars[i];
    if (scalar == U'\r' && i + 1 < scalars.size() && scalars[i + 1] == U'\n') {
      nextLine();
      ++i;
    } else if (scalar == U'\r') {
      column = 0;
    } else if (scalar == U'\n') {
      nextLine();
    } else if (scalar == U'\f') {
      if (!freshTop) {
        reach(paperLine / lines);
        paperLine = (paperLine / lines + 1) * lines;
        column = 0;
      }
      freshTop = false;
    } else {
      const int cells = textio::encodeCp932Character(scalar) > 0xFF ? 2 : 1;
      if (column + cells > geometry.columns) nextLine();
      freshTop = false;
      if (scalar != U' ') {
        places.push_back({paperLine / lines, static_cast<int>(paperLine % lines), column, cells,
                          scalar});
        reach(paperLine / lines);
      }
      column += cells;
    }
  }
  // A stream that prints nothing has no pages at all, blank ones included.
  if (places.empty()) reference.pages = 0;
  return reference;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const pdf::PageGeometry geometry{2 + data[0] % 128, 1 + data[1] % 64};
  const std::string_view stream = fuzzing::bytesOf(data + 2, size - 2);
  const pdf::LaidOutStream laidOut = pdf::layOutStream(stream, geometry);

  const std::vector<char32_t> scalars = scalarsOf(textio::decodeToUtf8(stream));
  bool refusable = false;
  for (char32_t scalar : scalars) {
    const bool control = (scalar < 0x20 || scalar == 0x7F) && scalar != U'\r' &&
                         scalar != U'\n' && scalar != U'\f';
    if (scalar == 0xFFFD || control) refusable = true;
  }
  FUZZ_CHECK(laidOut.error.has_value() == refusable, escaped(stream));
  if (laidOut.error) {
    const pdf::StreamError& error = *laidOut.error;
    FUZZ_CHECK(laidOut.pages.empty());
    FUZZ_CHECK(error.length == 1 || error.length == 2);
    FUZZ_CHECK(error.offset + error.length <= stream.size(), escaped(stream));
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < error.offset; ++i) lineFeeds += stream[i] == '\n';
    FUZZ_CHECK(error.streamLine == lineFeeds + 1, escaped(stream));
    return 0;
  }

  const Reference reference = referencePlaces(scalars, geometry);
  const std::vector<Expected>& expected = reference.places;
  std::size_t index = 0;
  std::size_t nextOffset = 0;
  for (std::size_t page = 0; page < laidOut.pages.size(); ++page) {
    for (const pdf::PlacedCharacter& placed : laidOut.pages[page].characters) {
      FUZZ_CHECK(index < expected.size(), escaped(stream));
      const Expected& wanted = expected[index++];
      FUZZ_CHECK(placed.scalar == wanted.scalar && placed.cells == wanted.cells,
                 escaped(stream));
      FUZZ_CHECK(page == wanted.page && placed.line == wanted.line &&
                     placed.column == wanted.column,
                 "at " + std::to_string(index - 1) + " of " + escaped(stream));
      FUZZ_CHECK(placed.column >= 0 && placed.column + placed.cells <= geometry.columns);
      FUZZ_CHECK(placed.line >= 0 && placed.line < geometry.lines);
      FUZZ_CHECK(placed.offset >= nextOffset && placed.offset + placed.cells <= stream.size());
      const auto lead = static_cast<unsigned char>(stream[placed.offset]);
      const std::uint16_t code =
          placed.cells == 1 ? lead
                            : static_cast<std::uint16_t>(
                                  lead << 8 | static_cast<unsigned char>(stream[placed.offset + 1]));
      FUZZ_CHECK(textio::decodeCp932Character(code) == placed.scalar, escaped(stream));
      nextOffset = placed.offset + static_cast<std::size_t>(placed.cells);
    }
  }
  FUZZ_CHECK(index == expected.size(), escaped(stream));
  FUZZ_CHECK(laidOut.pages.size() == reference.pages,
             std::to_string(laidOut.pages.size()) + " pages, not " +
                 std::to_string(reference.pages) + ", of " + escaped(stream));
  return 0;
}

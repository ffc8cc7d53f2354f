// The printer stream laid out as a line printer puts it on paper: Shift-JIS text in
// lines of cells on pages of a fixed number of lines. Pure: no font, no file, no
// allocation beyond the result.
//
// The stream's controls:
// - CR LF, or LF alone, ends the line: the next text starts at the first cell of the
//   next line; after the last line of a page, on the first line of the next page.
// - CR not followed by LF returns to the first cell of the same line, so the next
//   text is printed over what is there.
// - FF starts a new page. Where the paper already stands at the top of a page that no
//   form feed has begun (at the start of the stream, or after the last line of a
//   full page), a form feed does not waste a sheet; a second one does.
// - A byte of 20h is a blank: it moves one cell and prints nothing.
// - Every other character is printed: a single byte (ASCII and half-width katakana)
//   in one cell, a double-byte character in two. A character that no longer fits on
//   the line continues at the first cell of the next line, whole.
// Any other control byte, and bytes that are not a Shift-JIS character (a lead byte
// without its trail byte, an unassigned code), stop the layout with an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pdf {

// The size of a page in cells and lines; columns is at least 2, lines at least 1.
struct PageGeometry {
  int columns;
  int lines;
};

// One printed character: its page line and first cell (both from 0), the cells it
// takes, its Unicode scalar and the offset of its first byte in the stream.
struct PlacedCharacter {
  int line;
  int column;
  int cells;
  char32_t scalar;
  std::size_t offset;

  bool operator==(const PlacedCharacter&) const = default;
};

// The characters of one page in the order of the stream; a blank page has none.
struct Page {
  std::vector<PlacedCharacter> characters;
};

// Why a stream cannot be laid out: the offset of the offending bytes, how many there
// are (1 or 2) and the stream line they are on (from 1).
struct StreamError {
  enum class Kind { ControlByte, NotShiftJis };
  Kind kind;
  std::size_t offset;
  std::size_t length;
  std::size_t streamLine;
};

// The pages of a stream, up to the last page with a character on it (so a stream of
// blanks, line ends and form feeds alone gives no page), or the first error.
struct LaidOutStream {
  std::vector<Page> pages;
  std::optional<StreamError> error;
};

LaidOutStream layOutStream(std::string_view stream, PageGeometry geometry);

// The stream line (from 1) that the byte at offset is on.
std::size_t streamLineAt(std::string_view stream, std::size_t offset);

}  // namespace pdf

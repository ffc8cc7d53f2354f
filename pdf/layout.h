// The printer stream laid out as a line printer puts it on paper: Shift-JIS text in
// lines of cells on pages of a fixed number of lines. Pure: no font, no file.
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
//
// The pages are those up to the last one with a character on it, and the blank ones
// that a form feed ended after that; a stream of blanks, line ends and form feeds
// alone gives none.
#pragma once

#include <array>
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

// Why a stream cannot be laid out: the offset of the offending bytes, how many there
// are (1 or 2, a lone lead byte at the end of the stream 1), the bytes themselves and
// the stream line they are on (from 1).
struct StreamError {
  enum class Kind { ControlByte, NotShiftJis };
  Kind kind;
  std::size_t offset;
  std::size_t length;
  std::size_t streamLine;
  std::array<unsigned char, 2> bytes;
};

// What the layout hands on, in the order of the stream.
class LayoutSink {
 public:
  LayoutSink() = default;
  LayoutSink(const LayoutSink&) = delete;
  LayoutSink& operator=(const LayoutSink&) = delete;
  virtual ~LayoutSink() = default;
  // A character printed on the current page, on the stream line streamLine (from 1).
  // False stops the layout.
  virtual bool print(const PlacedCharacter& character, std::size_t streamLine) = 0;
  // The current page is done: the characters printed since the last page end are
  // its own, none for a blank page. False stops the layout.
  virtual bool endPage() = 0;
};

// The stream laid out as it comes, in pieces of any size, with no more memory than
// the position of the carriage: each character goes to the sink as soon as it is
// read, each page as soon as the carriage has left it and it is known to be printed.
class StreamLayout {
 public:
  StreamLayout(PageGeometry geometry, LayoutSink& sink);

  // Lays out the next bytes of the stream; false once the layout has stopped (an
  // error in the stream, or the sink's refusal), after which it takes no more.
  bool feed(std::string_view bytes);
  // The end of the stream: ends its last page when a character is on it. False when
  // the layout has stopped.
  bool finish();

  // The error in the stream that stopped the layout, if any.
  const std::optional<StreamError>& error() const { return error_; }
  // Whether any character was printed: a stream without one gives no page.
  bool printedAnything() const { return printedAnything_; }
  // The bytes of the stream read so far.
  std::size_t size() const { return consumed_; }

 private:
  // Lays out the byte or character that bytes start with (the next byte, if any,
  // after it), and says how many bytes it took; false when the layout stops there.
  bool step(std::string_view bytes, std::size_t& used);
  bool lineEnd();
  bool formFeed();
  bool place(int cells, char32_t scalar, std::size_t offset);
  // The carriage has left the current page for the next one.
  bool leavePage(bool byFormFeed);
  // Hands on blank pages until the current page is the next one to be handed on.
  bool endBlankPagesBefore();
  bool stop(StreamError::Kind kind, std::size_t offset, std::size_t length,
            std::array<unsigned char, 2> bytes);

  PageGeometry geometry_;
  LayoutSink& sink_;
  std::size_t page_ = 0;
  int line_ = 0;
  int column_ = 0;
  // The paper stands at the top of a page that no form feed has begun.
  bool atUnusedTop_ = true;
  bool pageHasText_ = false;
  bool printedAnything_ = false;
  std::size_t pagesHandedOn_ = 0;
  std::size_t consumed_ = 0;
  std::size_t streamLine_ = 1;
  // A CR or a lead byte at the end of the last piece, waiting for the next byte.
  std::optional<unsigned char> held_;
  bool stopped_ = false;
  std::optional<StreamError> error_;
};

// The characters of one page in the order of the stream; a blank page has none.
struct Page {
  std::vector<PlacedCharacter> characters;
};

// The pages of a whole stream, or the first error.
struct LaidOutStream {
  std::vector<Page> pages;
  std::optional<StreamError> error;
};

LaidOutStream layOutStream(std::string_view stream, PageGeometry geometry);

// The page being printed, cell by cell, as it is drawn: in each cell the different
// characters that start there, in the order they came, at most maxStrikes of them.
// The same character printed again where it stands adds nothing to the paper, so it
// is kept once. Its size is fixed by the geometry, whatever is printed.
class PageGrid {
 public:
  static constexpr int maxStrikes = 8;

  // One character in a cell.
  struct Strike {
    char32_t scalar;
    int cells;
  };
  enum class Added { New, Again, CellFull };

  explicit PageGrid(PageGeometry geometry);

  Added add(const PlacedCharacter& character);
  // Empties the page for the next one.
  void clear();

  const PageGeometry& geometry() const { return geometry_; }
  // The most characters that start in one cell of the line: the layers of the line,
  // the first character of each cell in the first, the second in the second.
  int layersOf(int line) const { return lineLayers_[static_cast<std::size_t>(line)]; }
  // One past the last cell of the line in which a character starts.
  int endOf(int line) const { return lineEnds_[static_cast<std::size_t>(line)]; }
  // How many characters start in the cell.
  int strikesAt(int line, int column) const { return counts_[cell(line, column)]; }
  // The character of the layer in the cell; layer < strikesAt(line, column).
  Strike strikeAt(int line, int column, int layer) const;

 private:
  std::size_t cell(int line, int column) const {
    return static_cast<std::size_t>(line) * static_cast<std::size_t>(geometry_.columns) +
           static_cast<std::size_t>(column);
  }

  PageGeometry geometry_;
  std::vector<std::uint8_t> counts_;
  // maxStrikes a cell: the scalar, and 1 << 31 for a character of two cells.
  std::vector<std::uint32_t> strikes_;
  std::vector<std::uint8_t> lineLayers_;
  std::vector<int> lineEnds_;
};

}  // namespace pdf

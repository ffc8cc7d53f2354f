// Laid-out pages drawn as a PDF document by cairo, page by page: each character as
// real text in a subset of the face, at its cell.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdf/face.h"
#include "pdf/layout.h"

namespace pdf {

// A paper size by name, in millimetres.
struct Paper {
  std::string_view name;
  double width;
  double height;
};

// The paper sizes the filter knows (ISO A and JIS B sizes, US letter and legal);
// null when name is none of them (compared without regard to case).
const Paper* paperNamed(std::string_view name);
// The names of the known sizes, separated by ", ".
std::string paperNames();

// Where the text stands on the paper, in points (1/72 inch).
struct PrintLayout {
  double pageWidth;
  double pageHeight;
  double leftMargin;
  double topMargin;
  double fontSize;
  double cellWidth;   // the face's half-width advance at fontSize
  double linePitch;   // 6 lines to the inch, as on a line printer
  PageGeometry geometry;
};

// The layout of the text on paper in the face: margins of 20 mm at the sides and
// 15 mm at the top and the bottom, the face at 10.5 points, as many whole cells and
// lines as fit inside the margins.
PrintLayout printLayoutFor(const Paper& paper, const Face& face);

// Where the document's bytes go as cairo writes them.
class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink() = default;
  // Takes the bytes; false when they could not be kept, which ends the document.
  virtual bool write(const unsigned char* bytes, std::size_t count) noexcept = 0;
};

// A PDF document drawn a page at a time into a sink: cairo holds no more than the
// page being drawn and what the end of the document needs (the face's subsets and an
// entry for each page), and writes the rest as it goes.
class PdfDocument {
 public:
  enum class Failure { None, OutOfMemory, Output, Cairo };

  PdfDocument(const Face& face, const PrintLayout& layout, std::string_view title, ByteSink& sink);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // Draws the page as the next one of the document (a blank one when it is empty);
  // false once the document has failed.
  bool addPage(const PageGrid& page);
  // Writes the end of the document; false when it, or anything before, failed.
  bool finish();

  Failure failure() const;
  // cairo's words for what failed.
  std::string failureText() const;

 private:
  struct Drawing;
  std::unique_ptr<Drawing> drawing_;
};

// Appends the UTF-8 form of a Unicode scalar.
void appendUtf8(std::string& out, char32_t scalar);

}  // namespace pdf

// Laid-out pages drawn as a PDF document by cairo: each character as real text in a
// subset of the face, at its cell.
#pragma once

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

// The PDF of pages; empty, with the reason in error, when cairo fails.
std::string renderPdf(const std::vector<Page>& pages, const Face& face, const PrintLayout& layout,
                      std::string_view title, std::string& error);

}  // namespace pdf

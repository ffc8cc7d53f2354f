/*
 * Chooses the paper, derives the grid of cells from paper and face, and draws laid-out pages
 * through cairo. The pages must have been laid out with the geometry of the same PrintLayout that
 * renderPdf gets, or characters would miss their margins. Characters are gathered into runs that
 * carry the text beside the glyphs, so that the PDF keeps real text. cairo delivers the document
 * in pieces into a string, which is complete only once the surface is finished.
 */
#include "pdf/render.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <cmath>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace pdf {

namespace {

// An inch is 25.4 mm, so the 210 mm of a4 become about 595.28 points.
constexpr double pointsPerMillimetre = 72 / 25.4;

constexpr std::array papers = {
    Paper{"a3", 297, 420},   Paper{"a4", 210, 297},      Paper{"a5", 148, 210},
    Paper{"b4", 257, 364},   Paper{"b5", 182, 257},      Paper{"letter", 215.9, 279.4},
    Paper{"legal", 215.9, 355.6},
};

// Only a is folded, and only its ASCII letters, so b must already be in lower case, as the names
// in papers are.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

// cairo calls this for each piece of output; closure is the string in renderPdf, which must stay
// in place until the surface is finished.
cairo_status_t appendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Each trailing byte carries six bits of the scalar and the first byte the rest: U+3042 becomes E3
// 81 82.
void appendUtf8(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | scalar >> 6);
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    out += static_cast<char>(0xE0 | scalar >> 12);
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | scalar >> 18);
    out += static_cast<char>(0x80 | (scalar >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

// One run of text drawn in one call: characters of one line, left to right.
struct Run {
  // The three grow together: each cluster says how many bytes of utf8 and how many glyphs form one
  // character. The sums must match the sizes of the other two, or cairo reports an error.
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
};

void drawRun(cairo_t* cr, Run& run) {
  // Lets renderPdf call this at every break, even before the first character of a page.
  if (run.glyphs.empty()) return;
  cairo_show_text_glyphs(cr, run.utf8.data(), static_cast<int>(run.utf8.size()), run.glyphs.data(),
                         static_cast<int>(run.glyphs.size()), run.clusters.data(),
                         static_cast<int>(run.clusters.size()), cairo_text_cluster_flags_t{});
  // Emptied here because the caller goes on filling the same run.
  run.utf8.clear();
  run.glyphs.clear();
  run.clusters.clear();
}

}  // namespace

// The pointer leads into the static table, so the caller neither frees it nor has to copy the
// entry.
const Paper* paperNamed(std::string_view name) {
  for (const Paper& paper : papers) {
    if (sameName(name, paper.name)) return &paper;
  }
  return nullptr;
}

std::string paperNames() {
  std::string names;
  for (const Paper& paper : papers) {
    if (!names.empty()) names += ", ";
    names += paper.name;
  }
  return names;
}

PrintLayout printLayoutFor(const Paper& paper, const Face& face) {
  PrintLayout layout{};
  layout.pageWidth = paper.width * pointsPerMillimetre;
  layout.pageHeight = paper.height * pointsPerMillimetre;
  layout.leftMargin = 20 * pointsPerMillimetre;
  layout.topMargin = 15 * pointsPerMillimetre;
  layout.fontSize = 10.5;
  layout.cellWidth = face.cellWidth() * layout.fontSize;
  layout.linePitch = 72.0 / 6;
  const double textWidth = layout.pageWidth - 2 * layout.leftMargin;
  const double textHeight = layout.pageHeight - 2 * layout.topMargin;
  // For a4 and a cell of half an em, 481.89 points of width over 5.25 give 91 columns, and 756.85
  // points of height over 12 give 63 lines. The small addend keeps a quotient that rounding left
  // just under a whole number from losing a column or line.
  layout.geometry.columns = static_cast<int>(std::floor(textWidth / layout.cellWidth + 1e-9));
  layout.geometry.lines = static_cast<int>(std::floor(textHeight / layout.linePitch + 1e-9));
  return layout;
}

std::string renderPdf(const std::vector<Page>& pages, const Face& face, const PrintLayout& layout,
                      std::string_view title, std::string& error) {
  std::string pdf;
  // cairo objects remember their first error and ignore later drawing, so the calls below go
  // unchecked and the status is read once at the end.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(appendToString, &pdf,
                                                                 layout.pageWidth, layout.pageHeight);
  const std::string titleText(title);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, titleText.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "thermexp-pdf");
  cairo_t* cr = cairo_create(surface);

  cairo_font_face_t* fontFace =
      cairo_ft_font_face_create_for_ft_face(static_cast<FT_Face>(face.freetypeFace()), 0);
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, layout.fontSize);
  cairo_font_options_t* options = cairo_font_options_create();
  // Hinting would round shapes and advances to a pixel grid; without it they agree with the
  // unhinted advances that centre the glyphs below.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(cr, 0, 0, 0);

  // cairo places a glyph by its baseline and y grows downwards, so the first baseline lies one
  // ascent below the top margin.
  const double baselineDrop = face.ascent() * layout.fontSize;
  Run run;
  for (const Page& page : pages) {
    // No character has line -1, so the first one on a page starts a run.
    int runLine = -1;
    int runEnd = 0;
    for (const PlacedCharacter& character : page.characters) {
      // A new line, or the carriage gone back over the line: a new run.
      if (character.line != runLine || character.column < runEnd) drawRun(cr, run);
      // Blanks leave a gap without ending the run, since each glyph has its own position.
      runLine = character.line;
      runEnd = character.column + character.cells;

      const unsigned glyph = face.glyphOf(character.scalar);
      const double span = character.cells * layout.cellWidth;
      const double advance = face.advanceOf(glyph) * layout.fontSize;
      // A glyph narrower or wider than its cells stands in their middle.
      double x = layout.leftMargin + character.column * layout.cellWidth;
      // An advance of 5.25 in a span of 10.5 moves the glyph 2.625 to the right; a wider glyph
      // moves left. Differences up to 0.01 point count as rounding and leave the glyph at its
      // cell.
      if (std::fabs(advance - span) > 0.01) x += (span - advance) / 2;
      const double y = layout.topMargin + character.line * layout.linePitch + baselineDrop;
      const std::size_t before = run.utf8.size();
      appendUtf8(run.utf8, character.scalar);
      run.glyphs.push_back(cairo_glyph_t{glyph, x, y});
      // The growth of utf8 is the character's byte count, 3 for U+3042, and it maps to one glyph.
      run.clusters.push_back(cairo_text_cluster_t{static_cast<int>(run.utf8.size() - before), 1});
    }
    // Must come before the page is shown, or the page's last run would be drawn on the next one. A
    // page without characters is still shown, as a blank sheet.
    drawRun(cr, run);
    cairo_show_page(cr);
  }
  const cairo_status_t drawStatus = cairo_status(cr);
  cairo_destroy(cr);
  cairo_font_face_destroy(fontFace);
  // Finishing writes the rest of the document into pdf, so the surface's status counts only after
  // this and must be read before the surface is destroyed.
  cairo_surface_finish(surface);
  const cairo_status_t surfaceStatus = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  const cairo_status_t status = drawStatus != CAIRO_STATUS_SUCCESS ? drawStatus : surfaceStatus;
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cairo could not make the PDF: ") + cairo_status_to_string(status);
    return {};
  }
  return pdf;
}

}  // namespace pdf

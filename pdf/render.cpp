/*
 * Turns laid-out character cells into PDF drawing calls and streams the resulting bytes to the
 * caller's sink. A paper name is looked up in a fixed table, its size yields the margins, cell
 * size and grid in points, and a document is then drawn against that layout. PdfDocument keeps its
 * cairo objects and failure state in one Drawing, which cairo's write callback also receives.
 * Pages are added in order, and finish must follow the last one, because destroying an unfinished
 * document discards whatever cairo has still to write.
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

constexpr double pointsPerMillimetre = 72 / 25.4;

constexpr std::array papers = {
    Paper{"a3", 297, 420},   Paper{"a4", 210, 297},      Paper{"a5", 148, 210},
    Paper{"b4", 257, 364},   Paper{"b5", 182, 257},      Paper{"letter", 215.9, 279.4},
    Paper{"legal", 215.9, 355.6},
};

// Only a is folded to lower case, so b must already be lower case, as the names in papers are.
// "A4" matches "a4", but with the arguments swapped it would not.
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}


// One run of text drawn in one call: characters of one line, left to right.
struct Run {
  // The three members grow together: a character adds its bytes, one glyph and one cluster that
  // ties them, so the cluster totals match the other two sizes.
  std::string utf8;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
};

// Passing the text beside the glyphs lets a PDF reader search and copy it. The run is emptied
// afterwards so that the next layer starts clean in the same buffers.
void drawRun(cairo_t* cr, Run& run) {
  if (run.glyphs.empty()) return;
  cairo_show_text_glyphs(cr, run.utf8.data(), static_cast<int>(run.utf8.size()), run.glyphs.data(),
                         static_cast<int>(run.glyphs.size()), run.clusters.data(),
                         static_cast<int>(run.clusters.size()), cairo_text_cluster_flags_t{});
  run.utf8.clear();
  run.glyphs.clear();
  run.clusters.clear();
}

}  // namespace

// Lead bits give the sequence length and each following byte carries six bits: U+3042 becomes E3
// 81 82. The scalar is not checked, so it must be a valid one.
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

// The result points into the constant table, so it stays valid and the caller must not free it.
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
  // Only whole cells count. On A4 the text width is 170 mm, or 481.89 points; with a cell of 5.25
  // points that is 91.79, so 91 columns. The small addition keeps a quotient that should be whole
  // from dropping by one through rounding.
  layout.geometry.columns = static_cast<int>(std::floor(textWidth / layout.cellWidth + 1e-9));
  layout.geometry.lines = static_cast<int>(std::floor(textHeight / layout.linePitch + 1e-9));
  return layout;
}

// Holds references to the face, layout and sink, so all three must outlive the document.
struct PdfDocument::Drawing {
  Drawing(const Face& face, const PrintLayout& layout, ByteSink& sink)
      : face(face), layout(layout), sink(sink), advances(face.glyphCount(), -1) {}

  // cairo calls this with the Drawing as closure, possibly as late as the surface's destruction.
  // While discarding, it reports success without touching the sink.
  static cairo_status_t writeToSink(void* closure, const unsigned char* data, unsigned length) {
    auto& drawing = *static_cast<Drawing*>(closure);
    if (drawing.discarding) return CAIRO_STATUS_SUCCESS;
    if (drawing.sink.write(data, length)) return CAIRO_STATUS_SUCCESS;
    drawing.sinkFailed = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }

  // The glyph's advance at the face's size, loaded once.
  double advanceOf(unsigned glyph) {
    // An index beyond the table is measured afresh each time rather than cached.
    if (glyph >= advances.size()) return face.advanceOf(glyph) * layout.fontSize;
    double& advance = advances[glyph];
    if (advance < 0) advance = face.advanceOf(glyph) * layout.fontSize;
    return advance;
  }

  // Records the first failure of cairo; false once there is one.
  bool healthy() {
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_status(cr);
    if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
    return status == CAIRO_STATUS_SUCCESS;
  }

  // The surface goes last, and the Drawing must still exist then, since ending the surface can
  // call writeToSink. Null pointers make this harmless after finish.
  void destroy() {
    if (cr != nullptr) cairo_destroy(cr);
    if (fontFace != nullptr) cairo_font_face_destroy(fontFace);
    if (surface != nullptr) cairo_surface_destroy(surface);
    cr = nullptr;
    fontFace = nullptr;
    surface = nullptr;
  }

  const Face& face;
  const PrintLayout& layout;
  ByteSink& sink;
  // Indexed by glyph, in points; -1 marks one not yet measured.
  std::vector<double> advances;
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  cairo_font_face_t* fontFace = nullptr;
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  bool sinkFailed = false;
  bool discarding = false;
  Run run;
};

PdfDocument::PdfDocument(const Face& face, const PrintLayout& layout, std::string_view title,
                         ByteSink& sink)
    : drawing_(std::make_unique<Drawing>(face, layout, sink)) {
  Drawing& d = *drawing_;
  d.surface = cairo_pdf_surface_create_for_stream(Drawing::writeToSink, &d, layout.pageWidth,
                                                  layout.pageHeight);
  // cairo needs a terminated string, which a string_view does not promise.
  const std::string titleText(title);
  cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_TITLE, titleText.c_str());
  cairo_pdf_surface_set_metadata(d.surface, CAIRO_PDF_METADATA_CREATOR, "thermexp-pdf");
  d.cr = cairo_create(d.surface);

  // cairo borrows the FreeType face without owning it, and still reads it when the font subsets
  // are written at the end.
  d.fontFace = cairo_ft_font_face_create_for_ft_face(static_cast<FT_Face>(face.freetypeFace()), 0);
  cairo_set_font_face(d.cr, d.fontFace);
  cairo_set_font_size(d.cr, layout.fontSize);
  cairo_font_options_t* options = cairo_font_options_create();
  // Without hinting, glyph widths are not rounded to a pixel grid and agree with the scaled
  // advances used for centring.
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_set_font_options(d.cr, options);
  cairo_font_options_destroy(options);
  cairo_set_source_rgb(d.cr, 0, 0, 0);
  // healthy looks only at the context and surface, so the font face's own failure is taken here
  // first.
  if (d.status == CAIRO_STATUS_SUCCESS) d.status = cairo_font_face_status(d.fontFace);
  d.healthy();
}

PdfDocument::~PdfDocument() {
  // An unfinished document is dropped: what cairo would still write is of no use.
  drawing_->discarding = true;
  drawing_->destroy();
}

// Loop bounds come from the page, so its geometry has to match the layout's for the text to stay
// inside the margins.
bool PdfDocument::addPage(const PageGrid& page) {
  Drawing& d = *drawing_;
  if (d.surface == nullptr || !d.healthy()) return false;
  const PrintLayout& layout = d.layout;
  const double baselineDrop = d.face.ascent() * layout.fontSize;
  Run& run = d.run;
  for (int line = 0; line < page.geometry().lines; ++line) {
    // cairo places glyphs by their baseline, with y growing downwards, so the ascent is added to
    // the top of the line.
    const double y = layout.topMargin + line * layout.linePitch + baselineDrop;
    // One run for each layer of the line: its first characters, left to right, then
    // those printed over them.
    for (int layer = 0; layer < page.layersOf(line); ++layer) {
      for (int column = 0; column < page.endOf(line); ++column) {
        // This cell has no character in this layer, though others on the line may.
        if (page.strikesAt(line, column) <= layer) continue;
        const PageGrid::Strike strike = page.strikeAt(line, column, layer);
        const unsigned glyph = d.face.glyphOf(strike.scalar);
        const double span = strike.cells * layout.cellWidth;
        const double advance = d.advanceOf(glyph);
        // A glyph narrower or wider than its cells stands in their middle.
        double x = layout.leftMargin + column * layout.cellWidth;
        // With a span of 10.5 points, an advance of 8.5 shifts the glyph right by 1 and one of
        // 12.5 shifts it left by 1.
        if (std::fabs(advance - span) > 0.01) x += (span - advance) / 2;
        const std::size_t before = run.utf8.size();
        appendUtf8(run.utf8, strike.scalar);
        run.glyphs.push_back(cairo_glyph_t{glyph, x, y});
        run.clusters.push_back(cairo_text_cluster_t{static_cast<int>(run.utf8.size() - before), 1});
      }
      drawRun(d.cr, run);
    }
  }
  cairo_show_page(d.cr);
  return d.healthy();
}

bool PdfDocument::finish() {
  Drawing& d = *drawing_;
  if (d.surface == nullptr) return d.status == CAIRO_STATUS_SUCCESS;
  // The context's status must be read before the context is destroyed.
  d.healthy();
  cairo_destroy(d.cr);
  d.cr = nullptr;
  cairo_font_face_destroy(d.fontFace);
  d.fontFace = nullptr;
  // Finishing explicitly writes the document's end while the surface can still be asked for its
  // status; destroying it alone would lose that.
  cairo_surface_finish(d.surface);
  if (d.status == CAIRO_STATUS_SUCCESS) d.status = cairo_surface_status(d.surface);
  cairo_surface_destroy(d.surface);
  d.surface = nullptr;
  // A write that failed while cairo ended the document does not always reach the
  // surface's status: the sink's own word is taken too.
  return d.status == CAIRO_STATUS_SUCCESS && !d.sinkFailed;
}

PdfDocument::Failure PdfDocument::failure() const {
  const Drawing& d = *drawing_;
  // The sink comes first because its failure also reaches cairo as a write error, which would
  // otherwise be reported as cairo's own.
  if (d.sinkFailed) return Failure::Output;
  if (d.status == CAIRO_STATUS_NO_MEMORY) return Failure::OutOfMemory;
  return d.status == CAIRO_STATUS_SUCCESS ? Failure::None : Failure::Cairo;
}

std::string PdfDocument::failureText() const {
  return cairo_status_to_string(drawing_->status);
}

}  // namespace pdf

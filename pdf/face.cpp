/*
 * Turns a fontconfig pattern into an open FreeType face and measures that face in ems, which
 * callers multiply by their own font size. Each face holds a FreeType library of its own, opened
 * in find and closed in the destructor. The measuring methods use the handle and divide by
 * units_per_EM without a check; they can, because find gives out a face only after it has been
 * opened and has passed the tests for outlines and a Unicode map.
 */
#include "pdf/face.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace pdf {

namespace {

FT_Face asFace(void* face) { return static_cast<FT_Face>(face); }

}  // namespace

std::unique_ptr<Face> Face::find(const std::string& pattern, std::string& error) {
  if (FcInit() == FcFalse) {
    error = "fontconfig could not be initialised";
    return nullptr;
  }
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (wanted == nullptr) {
    error = "'" + pattern + "' is not a fontconfig pattern";
    return nullptr;
  }
  // Both substitutions must come before FcFontMatch: they apply the configuration's rules and fill
  // in what the pattern leaves open.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult matchResult = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, wanted, &matchResult);
  FcPatternDestroy(wanted);
  if (match == nullptr) {
    error = "no face matches '" + pattern + "'";
    return nullptr;
  }
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  int index = 0;
  std::unique_ptr<Face> face(new Face);
  // The strings read here belong to match, so they are copied into the face before match is
  // destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    face->file_ = reinterpret_cast<const char*>(file);
  }
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    face->family_ = reinterpret_cast<const char*>(family);
  }
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  if (face->file_.empty()) {
    error = "no face file matches '" + pattern + "'";
    return nullptr;
  }

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) {
    error = "FreeType could not be initialised";
    return nullptr;
  }
  // Stored at once, so that the destructor closes the library on the error returns below.
  face->library_ = library;
  FT_Face freetypeFace = nullptr;
  if (FT_New_Face(library, face->file_.c_str(), index, &freetypeFace) != 0) {
    error = "the face file " + face->file_ + " cannot be opened";
    return nullptr;
  }
  face->face_ = freetypeFace;
  if (!FT_IS_SCALABLE(freetypeFace) || freetypeFace->units_per_EM == 0) {
    error = "the face " + face->family_ + " (" + face->file_ + ") is not an outline face";
    return nullptr;
  }
  if (FT_Select_Charmap(freetypeFace, FT_ENCODING_UNICODE) != 0) {
    error = "the face " + face->family_ + " (" + face->file_ + ") has no Unicode character map";
    return nullptr;
  }
  return face;
}

Face::~Face() {
  // The face belongs to the library, so it must be released first.
  if (face_ != nullptr) FT_Done_Face(asFace(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

unsigned Face::glyphOf(char32_t scalar) const {
  return FT_Get_Char_Index(asFace(face_), static_cast<FT_ULong>(scalar));
}

double Face::advanceOf(unsigned glyph) const {
  FT_Face face = asFace(face_);
  // Unscaled metrics come in font units and need no size set: an advance of 500 at 1000 units per
  // em gives 0.5.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
  return static_cast<double>(face->glyph->metrics.horiAdvance) / face->units_per_EM;
}

double Face::cellWidth() const {
  const unsigned zero = glyphOf(U'0');
  // Glyph 0 stands for a missing character, so its advance must not set the cell. The result is
  // above zero in every case, and printLayoutFor divides by it.
  const double advance = zero == 0 ? 0 : advanceOf(zero);
  return advance > 0 ? advance : 0.5;
}

double Face::ascent() const {
  FT_Face face = asFace(face_);
  return static_cast<double>(face->ascender) / face->units_per_EM;
}

}  // namespace pdf

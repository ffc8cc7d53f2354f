/*
 * Turns a fontconfig pattern into an open FreeType face and measures its glyphs. Face::find first
 * has fontconfig settle on a file and an index, then has FreeType load them, and accepts only a
 * scalable face with a Unicode character map. A failure on the way gives null and a Failure that
 * tells a lack of memory from a pattern or file that will not do. The measuring methods use face_
 * unchecked, so they need a face that find has returned; widths and heights come out as fractions
 * of the em.
 */
#include "pdf/face.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace pdf {

namespace {

FT_Face asFace(void* face) { return static_cast<FT_Face>(face); }

// Whether a call that failed ran short of memory: FreeType says so, or an allocation
// under it left ENOMEM. errno is cleared before each call.
bool ranOutOfMemory(FT_Error error = 0) {
  return error == FT_Err_Out_Of_Memory || errno == ENOMEM;
}

// Whether the face file can be opened but not mapped for want of memory: FreeType
// reports a file that it could neither map nor read into memory as a file that it
// cannot open.
bool cannotBeMapped(const std::string& file) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  struct stat status {};
  bool lacking = false;
  // An empty file is left out because mmap refuses a length of 0 with EINVAL, which says nothing
  // about memory.
  if (fstat(descriptor, &status) == 0 && status.st_size > 0) {
    const auto size = static_cast<std::size_t>(status.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // errno is read at once, before munmap or close could change it.
    if (mapped == MAP_FAILED) lacking = errno == ENOMEM;
    else munmap(mapped, size);
  }
  close(descriptor);
  return lacking;
}

std::unique_ptr<Face> failWith(Face::Failure& failure, std::string reason, bool outOfMemory) {
  failure.reason = outOfMemory ? "out of memory: " + reason : std::move(reason);
  failure.outOfMemory = outOfMemory;
  return nullptr;
}

}  // namespace

std::unique_ptr<Face> Face::find(const std::string& pattern, Failure& failure) {
  errno = 0;
  if (FcInit() == FcFalse) {
    return failWith(failure, "fontconfig could not be initialised", ranOutOfMemory());
  }
  errno = 0;
  FcPattern* wanted = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
  if (wanted == nullptr) {
    return failWith(failure, "'" + pattern + "' is not a fontconfig pattern", ranOutOfMemory());
  }
  // FcFontMatch expects both substitutions, the configuration's rules and then the defaults, to
  // have been made on the pattern.
  FcConfigSubstitute(nullptr, wanted, FcMatchPattern);
  FcDefaultSubstitute(wanted);
  FcResult matchResult = FcResultNoMatch;
  errno = 0;
  FcPattern* match = FcFontMatch(nullptr, wanted, &matchResult);
  FcPatternDestroy(wanted);
  if (match == nullptr) {
    return failWith(failure, "no face matches '" + pattern + "'", ranOutOfMemory());
  }
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  FcLangSet* languages = nullptr;
  int index = 0;
  std::unique_ptr<Face> face(new Face);
  // The strings and the language set read here belong to match, so they are used before it is
  // destroyed.
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    face->file_ = reinterpret_cast<const char*>(file);
  }
  if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
    face->family_ = reinterpret_cast<const char*>(family);
  }
  if (FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch) {
    // A face that covers the language for another territory counts too; only FcLangDifferentLang
    // means no.
    face->japanese_ =
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("ja")) != FcLangDifferentLang;
  }
  if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  FcPatternDestroy(match);
  if (face->file_.empty()) {
    return failWith(failure, "no face file matches '" + pattern + "'", false);
  }

  FT_Library library = nullptr;
  errno = 0;
  if (const FT_Error error = FT_Init_FreeType(&library); error != 0) {
    return failWith(failure, "FreeType could not be initialised", ranOutOfMemory(error));
  }
  // Stored at once, so that the destructor releases the library on each failing return below.
  face->library_ = library;
  FT_Face freetypeFace = nullptr;
  if (const FT_Error error = FT_New_Face(library, face->file_.c_str(), index, &freetypeFace);
      error != 0) {
    return error == FT_Err_Out_Of_Memory || cannotBeMapped(face->file_)
               ? failWith(failure, "the face file " + face->file_ + " cannot be loaded", true)
               : failWith(failure, "the face file " + face->file_ + " cannot be opened", false);
  }
  face->face_ = freetypeFace;
  // advanceOf and ascent divide by units_per_EM, so a face with 0 there is refused.
  if (!FT_IS_SCALABLE(freetypeFace) || freetypeFace->units_per_EM == 0) {
    return failWith(failure,
                    "the face " + face->family_ + " (" + face->file_ + ") is not an outline face",
                    false);
  }
  if (FT_Select_Charmap(freetypeFace, FT_ENCODING_UNICODE) != 0) {
    return failWith(failure,
                    "the face " + face->family_ + " (" + face->file_ +
                        ") has no Unicode character map",
                    false);
  }
  return face;
}

// The face goes first: FT_Done_FreeType also frees the library's remaining faces, which would
// leave face_ dangling. The null checks serve a face that find gave up halfway.
Face::~Face() {
  if (face_ != nullptr) FT_Done_Face(asFace(face_));
  if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Gives 0, the missing glyph, for a character the face lacks; cellWidth relies on that.
unsigned Face::glyphOf(char32_t scalar) const {
  return FT_Get_Char_Index(asFace(face_), static_cast<FT_ULong>(scalar));
}

unsigned Face::glyphCount() const {
  return static_cast<unsigned>(asFace(face_)->num_glyphs);
}

double Face::advanceOf(unsigned glyph) const {
  FT_Face face = asFace(face_);
  // Unscaled loading gives font units without a size being set: an advance of 512 at 1024 units
  // per em returns 0.5.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return 0;
  return static_cast<double>(face->glyph->metrics.horiAdvance) / face->units_per_EM;
}

double Face::cellWidth() const {
  const unsigned zero = glyphOf(U'0');
  const double advance = zero == 0 ? 0 : advanceOf(zero);
  // Half an em stands in where the digit 0 is missing, fails to load or has no advance.
  return advance > 0 ? advance : 0.5;
}

double Face::ascent() const {
  FT_Face face = asFace(face_);
  return static_cast<double>(face->ascender) / face->units_per_EM;
}

}  // namespace pdf

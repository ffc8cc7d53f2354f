// The face the pages are printed in: the fontconfig match of a pattern (by default a
// Japanese monospaced face), opened through FreeType. A cell is the face's own
// half-width advance; double-byte characters take two cells.
#pragma once

#include <memory>
#include <string>

namespace pdf {

class Face {
 public:
  // Why no face serves: the reason, and whether it is that memory ran out.
  struct Failure {
    std::string reason;
    bool outOfMemory = false;
  };

  // The match of pattern; on failure null, with the reason in failure.
  static std::unique_ptr<Face> find(const std::string& pattern, Failure& failure);
  ~Face();
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // The face's glyph of a scalar; 0 when the face has none.
  unsigned glyphOf(char32_t scalar) const;
  // The advance of a glyph, in ems.
  double advanceOf(unsigned glyph) const;
  // The advance of a half-width character (the digit zero), in ems: the width of a
  // cell. Half an em when the face has no such glyph.
  double cellWidth() const;
  // The face's ascent above the baseline, in ems.
  double ascent() const;

  // The number of glyphs of the face: glyphOf gives less than this.
  unsigned glyphCount() const;
  // Whether fontconfig counts the face among those for Japanese.
  bool isJapanese() const { return japanese_; }

  const std::string& family() const { return family_; }
  const std::string& file() const { return file_; }
  // The FreeType face (an FT_Face), for the renderer.
  void* freetypeFace() const { return face_; }

 private:
  Face() = default;

  void* library_ = nullptr;  // FT_Library
  void* face_ = nullptr;     // FT_Face
  std::string family_;
  std::string file_;
  bool japanese_ = false;
};

}  // namespace pdf

// The fixed-point text of a real field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace textio {

// A rendered field's text in a buffer of its own: no heap.
struct RealText {
  static constexpr std::size_t capacity = 160;
  char bytes[capacity];
  std::size_t length = 0;

  std::string_view view() const { return {bytes, length}; }
  std::size_t size() const { return length; }
  operator std::string_view() const { return view(); }
  operator std::string() const { return std::string(view()); }
};

// The text of x with the given decimals, before right-justification: at most seven
// significant digits, rounded half away from zero on its 16-digit decimal form, no
// zero before the point. Infinities and not-a-numbers give a marker filled out or
// cut to width bytes. Needs width and decimals of at most 100.
RealText renderReal(float x, int width, int decimals);

// The field of x as a record holds it, written in place at `at`, which has room for
// blanks + width bytes: the blanks, then the text of renderReal right-justified in
// width bytes, or width stars where that text is longer. The common values (at most
// twelve decimals, fewer than eight digits shown, not next to a halfway point of the
// last place shown) are formed there straight from their scaled value; the others
// by way of renderReal.
void writeRealField(unsigned char* at, std::size_t blanks, float x, int width, int decimals);
// The same field where its width bytes at `at` are blanks already: only the text's
// own bytes (or the stars) are written.
void writeRealOnBlanks(unsigned char* at, float x, int width, int decimals);

}  // namespace textio

// The program's texts, written as UTF-8 literals and turned into their CP932 bytes
// while compiling, by the conversion table: textio::cp932<u8"材料"> is a
// std::string_view of the bytes 8D DE 97 BF. A character that CP932 cannot
// encode, one whose code would be read back as another character (the yen sign, the
// wave dash and the other one-way forms), or a literal that is not well-formed
// UTF-8, stops the build.
#pragma once

#include <cstddef>
#include <string_view>

#include "codec/cp932_table.h"

namespace textio {

namespace cp932_text {

// A UTF-8 literal as a template argument.
template <std::size_t N>
struct Utf8Literal {
  char8_t bytes[N]{};
  // cppcheck-suppress noExplicitConstructor ; implicit, so that cp932<u8"..."> takes a literal as it stands
  consteval Utf8Literal(const char8_t (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
  static constexpr std::size_t length = N - 1;  // without the terminating NUL
};

// Reads the scalar at position (advanced past it); a malformed sequence is a
// compile-time error.
template <std::size_t N>
constexpr char32_t scalarAt(const Utf8Literal<N>& text, std::size_t& position) {
  const unsigned first = text.bytes[position++];
  if (first < 0x80) return first;
  int continuations = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 ? 1 : -1;
  if (continuations < 0 || first > 0xF4) throw "a text is not well-formed UTF-8";
  char32_t scalar = first & (0x3F >> continuations);
  for (int i = 0; i < continuations; ++i) {
    if (position >= Utf8Literal<N>::length) throw "a text is not well-formed UTF-8";
    const unsigned next = text.bytes[position++];
    if ((next & 0xC0) != 0x80) throw "a text is not well-formed UTF-8";
    scalar = scalar << 6 | (next & 0x3F);
  }
  return scalar;
}

// The CP932 code of a scalar, found in the table, or -1 when the text cannot hold it:
// CP932 has no code for it, or its code stands for another character when read back
// (the one-way forms, such as the yen sign written as the backslash's byte).
constexpr int faithfulCodeOf(char32_t scalar) {
  std::size_t low = 0, high = std::size(cp932_table::encodings);
  while (low < high) {
    const std::size_t middle = (low + high) / 2;
    const cp932_table::Encoding& entry = cp932_table::encodings[middle];
    if (entry.scalar == scalar) {
      const unsigned code = entry.code;
      const char32_t readBack =
          code < 0x100 ? cp932_table::singleByteCharacters[code]
                       : cp932_table::doubleByteCharacters[cp932_table::doubleByteIndex(
                             code >> 8, code & 0xFF)];
      return readBack == scalar ? static_cast<int>(code) : -1;
    }
    if (entry.scalar < scalar) low = middle + 1;
    else high = middle;
  }
  return -1;
}

// The code of a scalar the text holds; one it cannot hold is a compile-time error.
constexpr unsigned codeOf(char32_t scalar) {
  const int code = faithfulCodeOf(scalar);
  if (code < 0) throw "a text holds a character that CP932 cannot encode as itself";
  return static_cast<unsigned>(code);
}

template <Utf8Literal text>
constexpr std::size_t encodedLength() {
  std::size_t length = 0;
  for (std::size_t position = 0; position < text.length;)
    length += codeOf(scalarAt(text, position)) > 0xFF ? 2 : 1;
  return length;
}

template <std::size_t N>
struct Bytes {
  char data[N + 1]{};
};

template <Utf8Literal text>
constexpr Bytes<encodedLength<text>()> encode() {
  Bytes<encodedLength<text>()> out;
  std::size_t next = 0;
  for (std::size_t position = 0; position < text.length;) {
    const unsigned code = codeOf(scalarAt(text, position));
    if (code > 0xFF) out.data[next++] = static_cast<char>(code >> 8);
    out.data[next++] = static_cast<char>(code & 0xFF);
  }
  return out;
}

template <Utf8Literal text>
inline constexpr Bytes<encodedLength<text>()> encoded = encode<text>();

}  // namespace cp932_text

// The CP932 bytes of a UTF-8 literal, in static storage.
template <cp932_text::Utf8Literal text>
inline constexpr std::string_view cp932{cp932_text::encoded<text>.data,
                                        cp932_text::encodedLength<text>()};

}  // namespace textio

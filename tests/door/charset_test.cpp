// The program's texts are UTF-8 literals that textio::cp932<> encodes while
// compiling; the tests encode their expected texts at run time with the C library's
// iconv. These are the characters whose bytes a wrong table or a wrong setting of
// either gets wrong first, both ways, pinned to their bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "codec/cp932_text.h"
#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"

namespace {

using testing_support::operator""_sjis;

TEST(Charset, TextsBecomeShiftJisBytes) {
  struct Row {
    std::string_view encoded;  // by the program's compile-time encoder
    std::string tests;         // by the tests' own encoder
    std::string bytes;
  };
  const Row rows[] = {
      {textio::cp932<u8"･">, u8"･"_sjis, "\xA5"},          // half-width middle dot
      {textio::cp932<u8"　">, u8"　"_sjis, "\x81\x40"},    // full-width blank
      {textio::cp932<u8"℃">, u8"℃"_sjis, "\x81\x8E"},
      {textio::cp932<u8"－">, u8"－"_sjis, "\x81\x7C"},    // full-width minus
      {textio::cp932<u8"：">, u8"："_sjis, "\x81\x46"},
      {textio::cp932<u8"（">, u8"（"_sjis, "\x81\x69"},
      {textio::cp932<u8"）">, u8"）"_sjis, "\x81\x6A"},
      {textio::cp932<u8"表">, u8"表"_sjis, "\x95\x5C"},    // trail byte 5C, the backslash
      {textio::cp932<u8"材    質:">, u8"材    質:"_sjis, "\x8D\xDE    \x8E\xBF:"},
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(row.bytes, row.encoded);
    EXPECT_BYTES(row.bytes, row.tests);
  }
}

}  // namespace

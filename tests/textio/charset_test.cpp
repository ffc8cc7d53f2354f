// The program's texts are UTF-8 literals that textio::cp932<> encodes while
// compiling; the tests write their expected bytes as ordinary literals, which the
// compiler encodes. These are the characters whose bytes a wrong table or a wrong
// setting gets wrong first, both ways.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/bytes.h"
#include "textio/cp932_text.h"

namespace {

TEST(Charset, TextsBecomeShiftJisBytes) {
  struct Row {
    std::string_view encoded;  // by the program's compile-time encoder
    std::string literal;       // by the compiler, for the tests
    std::string bytes;
  };
  const Row rows[] = {
      {textio::cp932<u8"･">, "･", "\xA5"},          // half-width middle dot
      {textio::cp932<u8"　">, "　", "\x81\x40"},    // full-width blank
      {textio::cp932<u8"℃">, "℃", "\x81\x8E"},
      {textio::cp932<u8"－">, "－", "\x81\x7C"},    // full-width minus
      {textio::cp932<u8"：">, "：", "\x81\x46"},
      {textio::cp932<u8"（">, "（", "\x81\x69"},
      {textio::cp932<u8"）">, "）", "\x81\x6A"},
      {textio::cp932<u8"表">, "表", "\x95\x5C"},    // trail byte 5C, the backslash
      {textio::cp932<u8"材    質:">, "材    質:", "\x8D\xDE    \x8E\xBF:"},
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(row.bytes, row.encoded);
    EXPECT_BYTES(row.bytes, row.literal);
  }
}

}  // namespace

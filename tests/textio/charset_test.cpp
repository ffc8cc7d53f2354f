// The build turns the UTF-8 literals of the sources into Shift-JIS bytes. These are
// the characters whose bytes a wrong setting gets wrong first.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/bytes.h"

namespace {

TEST(Charset, LiteralsBecomeShiftJisBytes) {
  struct Row {
    std::string literal;
    std::string bytes;
  };
  const Row rows[] = {
      {"･", "\xA5"},          // half-width middle dot
      {"　", "\x81\x40"},     // full-width blank
      {"℃", "\x81\x8E"},
      {"－", "\x81\x7C"},     // full-width minus
      {"：", "\x81\x46"},
      {"（", "\x81\x69"},
      {"）", "\x81\x6A"},
      {"表", "\x95\x5C"},     // trail byte 5C, the backslash
      {"材    質:", "\x8D\xDE    \x8E\xBF:"},
  };
  for (const Row& row : rows) EXPECT_BYTES(row.bytes, row.literal);
}

}  // namespace

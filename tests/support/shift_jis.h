// The tests' own Shift-JIS: expected texts are written in UTF-8 and turned into the
// CP932 bytes the program writes by the C library's iconv, at run time, so that the
// tests check the program's conversion table instead of repeating it.
//
//   using testing_support::operator""_sjis;
//   EXPECT_BYTES(u8" 番号を選択："_sjis, standardOutputBytes());
//
// A text that iconv cannot encode is a fault of the test: the test program stops with
// a message naming the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace testing_support {

// The CP932 bytes of UTF-8 text.
std::string shiftJis(std::string_view utf8Text);
inline std::string shiftJis(std::u8string_view utf8Text) {
  return shiftJis(std::string_view(reinterpret_cast<const char*>(utf8Text.data()), utf8Text.size()));
}

// u8"計算"_sjis: the CP932 bytes of a UTF-8 literal. Only u8 literals take it, so an
// expected text never depends on the compiler's execution character set.
inline std::string operator""_sjis(const char8_t* text, std::size_t size) {
  return shiftJis(std::u8string_view(text, size));
}

}  // namespace testing_support

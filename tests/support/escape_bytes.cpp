/*
 * Builds the readable form byte by byte, testing the special cases before the printable range
 * because a backslash lies within it.
 */
#include "tests/support/escape_bytes.h"

#include <cstdio>

namespace testing_support {

std::string escapeBytes(std::string_view bytes) {
  std::string out;
  // Unsigned, so that 0x88 prints as \x88 and not as a sign-extended negative.
  for (unsigned char byte : bytes) {
    if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", byte);
      out += hex;
    }
  }
  return out;
}

}  // namespace testing_support

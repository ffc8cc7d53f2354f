// Bytes made readable in a message, for the tests and the fuzz targets alike
// (GoogleTest is not needed for it).
#pragma once

#include <string>
#include <string_view>

namespace testing_support {

// Printable ASCII as it is; every other byte as \xHH; CR and LF as \r and \n, and
// the backslash doubled.
std::string escapeBytes(std::string_view bytes);

}  // namespace testing_support

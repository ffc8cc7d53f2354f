// Included before each source of the page's build. The WebAssembly C++ library has
// std::to_chars for floating point but not std::from_chars; this gives the one
// overload the chart uses, reading the same texts to the same doubles through the
// C library's correctly rounded strtod. The native program uses its own library's.
#pragma once

#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  const std::string text(first, last);  // strtod needs the text ended
  char* end = nullptr;
  errno = 0;
  const double result = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE) return {stop, errc::result_out_of_range};
  value = result;
  return {stop, errc{}};
}

}  // namespace std

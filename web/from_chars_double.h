// Included before each source of the page's build. The WebAssembly C++ library has
// std::to_chars for floating point but not std::from_chars; this gives the two
// overloads the program uses (the chart's double, the own coefficient's float),
// reading the same texts to the same values through the C library's correctly
// rounded strtod and strtof. The native program uses its own library's.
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

// As the native library has it: a value too large, or one other than 0 that would
// be 0, is out of range; a subnormal result is taken.
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  const std::string text(first, last);
  char* end = nullptr;
  errno = 0;
  const float result = std::strtof(text.c_str(), &end);
  if (end == text.c_str()) return {first, errc::invalid_argument};
  const char* stop = first + (end - text.c_str());
  if (errno == ERANGE && (result == 0 || result > 3.4028235e38f || result < -3.4028235e38f))
    return {stop, errc::result_out_of_range};
  value = result;
  return {stop, errc{}};
}

}  // namespace std

// What the fuzz targets share: the entry point every target defines, and the check
// of an invariant. A broken invariant prints where it broke and what was seen, then
// aborts, which libFuzzer reports as a crash (saving the input) and the replay as a
// failed test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/support/escape_bytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzzing {

[[noreturn]] inline void fail(const char* file, int line, const char* condition,
                              const std::string& detail) {
  std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
  if (!detail.empty()) std::fprintf(stderr, "  %s\n", detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// The bytes escaped for a message, as the tests' byte comparisons show them.
inline std::string escaped(std::string_view bytes) { return testing_support::escapeBytes(bytes); }

inline std::string_view bytesOf(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzzing

// A check that walks much output is left out of the coverage that guides libFuzzer
// (its comparisons would drown the target's own): FUZZ_UNTRACED before it.
#if defined(__clang__)
#define FUZZ_UNTRACED __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_UNTRACED
#endif

// FUZZ_CHECK(condition) or FUZZ_CHECK(condition, detail): detail, a std::string
// expression, is evaluated only when the condition is false.
#define FUZZ_CHECK(condition, ...)                                                               \
  do {                                                                                           \
    if (!(condition)) ::fuzzing::fail(__FILE__, __LINE__, #condition, std::string(__VA_ARGS__)); \
  } while (0)

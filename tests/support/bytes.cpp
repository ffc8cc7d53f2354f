/*
 * Finds the first difference between two byte strings and reports it with an escaped window of
 * each side.
 */
#include "tests/support/bytes.h"

#include <algorithm>

namespace testing_support {

testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual) {
  if (expected == actual) return testing::AssertionSuccess();
  std::size_t common = std::min(expected.size(), actual.size());
  // Stops at the end of the shorter side, so "ab" against "abc" differs at offset 2.
  std::size_t offset = 0;
  while (offset < common && expected[offset] == actual[offset]) ++offset;
  // Both windows start at the same byte, at most 24 before the difference.
  std::size_t from = offset > 24 ? offset - 24 : 0;
  auto window = [&](std::string_view side) {
    return escapeBytes(side.substr(std::min(from, side.size()), offset - from + 40));
  };
  return testing::AssertionFailure()
         << "bytes differ at offset " << offset << " (expected " << expected.size()
         << " bytes, got " << actual.size() << ")\n"
         << "  expected from " << from << ": " << window(expected) << "\n"
         << "  actual   from " << from << ": " << window(actual);
}

}  // namespace testing_support

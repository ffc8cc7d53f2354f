// Whole-byte comparison for tests: on a mismatch, the first differing offset and
// both sides escaped around it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace testing_support {

// Printable ASCII as it is; every other byte as \xHH; CR and LF as \r and \n.
std::string escapeBytes(std::string_view bytes);

testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual);

}  // namespace testing_support

#define EXPECT_BYTES(expected, actual) \
  EXPECT_TRUE(::testing_support::sameBytes((expected), (actual)))
#define ASSERT_BYTES(expected, actual) \
  ASSERT_TRUE(::testing_support::sameBytes((expected), (actual)))

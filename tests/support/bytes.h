// Whole-byte comparison for tests: on a mismatch, the first differing offset and
// both sides escaped around it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/escape_bytes.h"

namespace testing_support {

// The bytes of a u8 literal, which stays UTF-8 whatever the execution character set.
inline std::string utf8(std::u8string_view text) { return std::string(text.begin(), text.end()); }

testing::AssertionResult sameBytes(std::string_view expected, std::string_view actual);

}  // namespace testing_support

#define EXPECT_BYTES(expected, actual) \
  EXPECT_TRUE(::testing_support::sameBytes((expected), (actual)))
#define ASSERT_BYTES(expected, actual) \
  ASSERT_TRUE(::testing_support::sameBytes((expected), (actual)))

#include "textio/field_conversion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace {

// The conversions on their own: the texts here include forms that gathering from a
// typed line never gives (leading zeros, texts longer than a field), as the command
// line hands them over.
TEST(FieldConversion, IntegerTexts) {
  struct Row {
    std::string text;
    int status;
    std::int32_t value;  // when status is 0
  };
  const Row rows[] = {
      {"", 0, 0},
      {"007", 0, 7},
      {"-2147483648", 6100, 0},
      {"-2147483647", 0, -2147483647},
      {"16#7fffffff", 0, 2147483647},
      {"#FFFFFFFF", 0, -1},
      {"2#102", 6101, 0},
      {"1#1", 6303, 0},
      {"8#1#2", 6302, 0},
      {"1 2", 6101, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    std::int32_t target = 12345;
    EXPECT_EQ(row.status, textio::convertInteger(row.text, target));
    EXPECT_EQ(row.status == 0 ? row.value : 12345, target);
  }
}

TEST(FieldConversion, RealTexts) {
  struct Row {
    std::string text;
    int decimals;
    int status;
    float value;  // when status is 0
  };
  const Row rows[] = {
      {"020.1", 0, 0, 20.1f},
      {"20.1", 0, 0, 20.1f},
      {"1234", 2, 0, 12.34f},
      {"1e-5", 0, 0, 1e-5f},
      {"-.5", 0, 0, -0.5f},
      // Beyond the largest single by more than a unit of the double: refused, even
      // where single rounding would give the largest single.
      {"3.4028234e38", 0, 0, 3.40282347e38f},
      {"3.4028235e38", 0, 6104, 0},
      {"3.5e38", 0, 6104, 0},
      {"1e400", 0, 6104, 0},
      {"..", 0, 6102, 0},
      {"1.2.3", 0, 6103, 0},
      {"inf", 0, 6103, 0},
      {"1e", 0, 6103, 0},
      {"0.000", 0, 0, 0.0f},
      // At most 100 bytes.
      {std::string(97, '0') + "1.5", 0, 0, 1.5f},
      {std::string(98, '0') + "1.5", 0, 6103, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    float target = 7.75f;
    EXPECT_EQ(row.status, textio::convertReal(row.text, row.decimals, target));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(row.status == 0 ? row.value : 7.75f),
              std::bit_cast<std::uint32_t>(target));
  }
}

}  // namespace

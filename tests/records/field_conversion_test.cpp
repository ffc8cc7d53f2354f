#include "records/field_conversion.h"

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

// The exact value of the digits kept, rounded once to 64 bits, then to double, then
// to single. The texts next to a rounding boundary are ones where scaling by a
// power of ten computed on its own rounded to the neighbouring single.
TEST(FieldConversion, RealValuesRoundedOnce) {
  struct Row {
    std::string text;
    std::uint32_t bits;
  };
  const Row rows[] = {
      // Above the single tie 1 + 2^-24 by less than half a unit of the double: the
      // double is the tie itself, which goes to even.
      {"1.00000005960464478", 0x3F800000},
      {"35071772796.701592E-44", 0x07E91788},
      {"21.888371318567145D-22", 0x1D256244},
      {"1911239.9325443320E-36", 0x0E1B0EE7},
      {".35238334602713526e-11", 0x2C77F7BD},
      {"+29837741029561780.D-52", 0x047DD4D8},
      {"246734935.70522335D-27", 0x2091A587},
      {"+194635.29100076857-43", 0x00D3F067},
      {"-149623643.52828233D-49", 0x800029B6},
      {"10.652714720829806e-19", 0x219D34D2},
      {"+17.282832213400428D-38", 0x026B3DE1},
      {"-23829.384187350582-41", 0x82A22CA4},
      // Subnormal singles: half of the least rounds to zero, just above it to the least.
      {"7e-46", 0x00000000},
      {"7.1e-46", 0x00000001},
      {"-1.17549435e-38", 0x80800000},
      // Far below every format: a zero that keeps the sign; a zero text is +0.
      {"-1e-500", 0x80000000},
      {"1D-999999", 0x00000000},
      {"-0.0e5", 0x00000000},
      // Beyond 18 digits the later ones only move the power of ten.
      {"1234567890123456789012345", 0x6782B708},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    float target = 7.75f;
    EXPECT_EQ(0, textio::convertReal(row.text, 0, target));
    EXPECT_EQ(row.bits, std::bit_cast<std::uint32_t>(target));
  }
  float target = 7.75f;
  EXPECT_EQ(6104, textio::convertReal("1E999999", 0, target));
  EXPECT_EQ(6104, textio::convertReal("1E309", 0, target));
}

}  // namespace

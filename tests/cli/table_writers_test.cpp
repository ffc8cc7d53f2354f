#include "cli/table_writers.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

#include "calc/catalogue.h"
#include "calc/program_texts.h"
#include "tests/support/bytes.h"

namespace {

using testing_support::utf8;

TEST(TableWriters, FieldsQuotedAndEscapedWhereTheyMustBe) {
  struct Row {
    std::string text, csv, json;
  };
  const Row rows[] = {
      {"SUS304", "SUS304", "\"SUS304\""},
      {"a,b", "\"a,b\"", "\"a,b\""},
      {"say \"x\"", "\"say \"\"x\"\"\"", "\"say \\\"x\\\"\""},
      {"two\nlines\r", "\"two\nlines\r\"", "\"two\\u000Alines\\u000D\""},
      {"back\\slash\x01", "back\\slash\x01", "\"back\\\\slash\\u0001\""},
  };
  for (const Row& row : rows) {
    EXPECT_BYTES(row.csv, cli::csvField(row.text));
    EXPECT_BYTES(row.json, cli::jsonString(row.text));
  }
}

TEST(TableWriters, NamesAndCoefficientTextsOfTheCatalogue) {
  const char8_t* names[] = {u8"鋼  板(SPCC)", u8"SUS304", u8"SUS316", u8"SUS410", u8"SUS430",
                            u8"コルベクス", u8"ｱﾙﾐﾆｳﾑ(A5052P)", u8"銅板(C1220P)", u8"チタン",
                            u8"ベルターム・コートパネル(BT-Q)",
                            u8"ベルターム・コートパネル(BT-QN)"};
  const char* coefficients[] = {"12.2E-06", "17.3E-06", "16.0E-06",   "9.9E-06",
                                "10.4E-06", "12.2E-06", "23.8E-06",   "16.8E-06",
                                "8.4E-06",  "22to24E-06", "15to18E-06"};
  for (const calc::MaterialEntry& entry : calc::programTexts.catalogue) {
    SCOPED_TRACE(entry.number);
    const auto index = static_cast<std::size_t>(entry.number - 1);
    EXPECT_BYTES(utf8(names[index]), cli::nameInUtf8(entry));
    EXPECT_BYTES(coefficients[index], calc::coefficientText(entry));
  }
}

// The number texts of the rows are the shortest that read back, as std::to_chars
// gives them: every whole float that has a way of its own (all of them below 2^24,
// either sign, where the fixed form and the exponent form take turns), the floats
// from 1 to 2^24 that are not whole (every 61st, and those halfway between two
// shortest texts, which go to the even one), every 61st below 1 down to past 2^-10,
// the special values, and floats of any bits.
TEST(TableWriters, NumberTextsAsToChars) {
  auto expectAsToChars = [](float value) {
    char ours[cli::longestNumberText], theirs[cli::longestNumberText];
    const char* const ourEnd = cli::numberTextAt(ours, value);
    const char* const theirEnd = std::to_chars(theirs, theirs + sizeof theirs, value).ptr;
    const std::string_view got(ours, static_cast<std::size_t>(ourEnd - ours));
    const std::string_view expected(theirs, static_cast<std::size_t>(theirEnd - theirs));
    if (got == expected) return true;
    EXPECT_BYTES(std::string(expected), std::string(got)) << std::hexfloat << value;
    return false;
  };
  for (std::uint32_t whole = 0; whole <= (1u << 24) + 4; ++whole) {
    const auto value = static_cast<float>(whole);
    if (!expectAsToChars(value) || !expectAsToChars(-value)) break;
  }
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(1.0f);
       bits < std::bit_cast<std::uint32_t>(16777216.0f); bits += 61) {
    const float value = std::bit_cast<float>(bits);
    if (!expectAsToChars(value) || !expectAsToChars(-value)) break;
  }
  // Below 1, down to 2^-10 and past it, where the fixed form gives way to the exponent
  // form; every power of two and its neighbours, whose neighbour below is nearer.
  for (std::uint32_t bits = std::bit_cast<std::uint32_t>(0.0004f);
       bits <= std::bit_cast<std::uint32_t>(1.0f); bits += 61) {
    const float value = std::bit_cast<float>(bits);
    if (!expectAsToChars(value) || !expectAsToChars(-value)) break;
  }
  for (int exponent = 0; exponent <= 11; ++exponent) {
    const std::uint32_t power = std::bit_cast<std::uint32_t>(std::ldexp(1.0f, -exponent));
    for (std::uint32_t bits = power - 2; bits <= power + 2; ++bits)
      expectAsToChars(std::bit_cast<float>(bits));
  }
  for (float value : {2097152.25f, 2097152.75f, 2097153.25f, 4194304.5f, 8388607.5f, 1.0000001f,
                      9997.682f, 15542.826f, 16777215.0f - 0.5f})
    expectAsToChars(value);
  const float special[] = {0.0f, -0.0f, 0.5f, -1.5f, 1e7f, 1e8f, 16777218.0f, 123456792.0f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max()};
  for (float value : special) expectAsToChars(value);
  std::mt19937 random(2412);
  for (int i = 0; i < 200000; ++i)
    if (!expectAsToChars(std::bit_cast<float>(static_cast<std::uint32_t>(random())))) break;
}

}  // namespace

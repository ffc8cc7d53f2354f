#include "cli/own_material.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/bytes.h"

namespace {

using testing_support::utf8;

TEST(OwnMaterial, CoefficientInTheCataloguesTextForm) {
  struct Row {
    std::uint32_t bits;
    std::string text;
  };
  const Row rows[] = {
      {0x374CAE9A, "12.2E-06"},  // 12.2E-06, material 1's
      {0x3726182D, "9.9E-06"},   // 9.9E-06, material 4's
      {0x378637BD, "16.0E-06"},  // a whole number of millionths keeps its decimal
      {0x358637BD, "1.0E-06"},   // 1E-06
      {0x34210FB0, "0.15E-06"},  // 1.5E-07: a 0 before the point
      {0x3089705F, "0.001E-06"},  // 1E-09
      {0x3A83126F, "1000.0E-06"},  // 0.001
      {0x3F800000, "1000000.0E-06"},
      {0x7F7FFFFF, "34028235" + std::string(37, '0') + ".0E-06"},
      {0x00000001, "0." + std::string(38, '0') + "1E-06"},
      {0x00000000, "0.0E-06"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_BYTES(row.text, cli::catalogueCoefficientText(std::bit_cast<float>(row.bits)));
  }
}

TEST(OwnMaterial, DisplayColumnsOfNames) {
  struct Row {
    std::string name;
    std::optional<std::size_t> columns;
  };
  const Row rows[] = {
      {"aluminium", 9},
      {utf8(u8"アルミ"), 6},
      {utf8(u8"ｱﾙﾐ"), 3},            // half-width katakana: one each
      {utf8(u8"αΩ№"), 6},            // two bytes in Shift-JIS: two each
      {utf8(u8"é€"), 2},             // neither wide nor in Shift-JIS
      {utf8(u8"한글"), 4},
      {utf8(u8"\U00020B9F"), 2},     // an ideograph beyond the first plane
      {utf8(u8"（４ｍｍ）"), 10},
      {"", 0},
      {"a\x1b", std::nullopt},
      {"\x7f", std::nullopt},
      {utf8(u8"\u009B"), std::nullopt},
      {utf8(u8"\uFFFE"), std::nullopt},
      {"\xC0\x80", std::nullopt},    // overlong
      {"\xE3\x82", std::nullopt},    // cut short
      {"\xF4\x90\x80\x80", std::nullopt},  // beyond U+10FFFF
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing_support::escapeBytes(row.name));
    EXPECT_EQ(row.columns, cli::displayColumns(row.name));
  }
}

TEST(OwnMaterial, ShiftJisNames) {
  struct Row {
    std::string name;
    std::optional<std::string> bytes;
  };
  const Row rows[] = {
      {"SUS304", "SUS304"},
      {utf8(u8"銅板"), "\x93\xBA\x94\xC2"},
      {utf8(u8"ｱﾙﾐ"), "\xB1\xD9\xD0"},
      {utf8(u8"～"), "\x81\x60"},  // the full-width tilde has the two-way form
      {utf8(u8"〜"), std::nullopt},  // the wave dash reads back as the tilde
      {utf8(u8"¥"), std::nullopt},
      {utf8(u8"€"), std::nullopt},
      {"\xFF", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing_support::escapeBytes(row.name));
    EXPECT_EQ(row.bytes, cli::shiftJisName(row.name));
  }
}

}  // namespace

#include "calc/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "calc/screen.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/transcripts.h"
#include "textio/channel.h"

namespace {

using calc::materialCatalogue;

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct MaterialRow {
  std::int32_t number;
  std::uint32_t coefficientBits;
  const char* reportName;
  std::size_t reportNameBytes;
};

// Report names and coefficients as the report and the calculation use them.
constexpr MaterialRow materialRows[] = {
    {1, 0x374CAE9A, "鋼  板(SPCC)", 12},
    {2, 0x37911F78, "SUS304", 6},
    {3, 0x378637BD, "SUS316", 6},
    {4, 0x3726182D, "SUS410", 6},
    {5, 0x372E7BA9, "SUS430", 6},
    {6, 0x374CAE9A, "コルベクス", 10},
    {7, 0x37C7A61C, "ｱﾙﾐﾆｳﾑ(A5052P)", 14},
    {8, 0x378CEDBA, "銅板(C1220P)", 12},
    {9, 0x370CEDBA, "チタン", 6},
    {10, 0x37C9539C, "ベルターム・コートパネル(BT-Q)", 30},
    {11, 0x3796FEB5, "ベルターム・コートパネル(BT-QN)", 31},
};

TEST(MaterialCatalogue, EveryNumberFindsItsOwnEntry) {
  for (const MaterialRow& row : materialRows) {
    SCOPED_TRACE(row.number);
    const calc::MaterialEntry* entry = calc::findMaterial(row.number);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, row.number);
    EXPECT_EQ(bitsOf(calc::coefficientOf(row.number)), row.coefficientBits);
    EXPECT_BYTES(row.reportName, entry->reportName);
    EXPECT_EQ(entry->reportName.size(), row.reportNameBytes);
  }
  for (std::int32_t outside : {0, 12, -1, 2147483647}) EXPECT_EQ(calc::findMaterial(outside), nullptr);
}

TEST(MaterialCatalogue, ScreenRowsAreFifteenRowsOf28Bytes) {
  std::size_t rows = 0;
  for (const calc::MaterialEntry& entry : materialCatalogue) {
    for (std::string_view row : entry.screenRows) {
      if (row.empty()) continue;
      ++rows;
      EXPECT_EQ(row.size(), 28u) << testing_support::escapeBytes(row);
    }
  }
  EXPECT_EQ(rows, 15u);
}

class MaterialScreens : public testing_support::ConsoleTest {};

TEST_F(MaterialScreens, CatalogueScreenBytes) {
  calc::clearScreen();
  textio::writeLayout(textio::console, calc::catalogueLayout);
  calc::writeBlankLine();  // the owed empty record shows
  EXPECT_BYTES(e2e::clearScreen + e2e::catalogueRecords + "\r\n", standardOutputBytes());
}

TEST_F(MaterialScreens, MaterialLineOnTheConsole) {
  struct Case {
    std::int32_t number;
    const char* expected;
  };
  const Case cases[] = {
      {1, "\r\n      材    質:\r\n                    鋼  板(SPCC)"},
      {8, "\r\n      材    質:\r\n                    銅板(C1220P)"},
      {11, "\r\n      材    質:\r\n                    ベルターム・コートパネル(BT-QN)"},
      {0, "\r\n      材    質:"},
      {12, "\r\n      材    質:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    startConsole(false, false);
    calc::writeMaterialLine(0, c.number);
    EXPECT_BYTES(c.expected, standardOutputBytes());
  }
}

TEST_F(MaterialScreens, MaterialLineOnTheConnectedPrinter) {
  textio::connectPrinter(6);
  calc::writeMaterialLine(6, 6);
  EXPECT_BYTES("\r\n      材    質:\r\n                    コルベクス", printerBytes());
  EXPECT_BYTES("", standardOutputBytes());
}

TEST_F(MaterialScreens, PromptsHoldTheirLine) {
  textio::writeLayout(textio::console, calc::materialPrompt);
  textio::writeLayout(textio::console, calc::materialChangePrompt);
  EXPECT_BYTES(" 番号（1･･･11）を選択:   番号 (1･･･11) を選択: ", standardOutputBytes());
}

}  // namespace

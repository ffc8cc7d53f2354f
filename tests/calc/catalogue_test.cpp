/*
 * Checks the material catalogue as data and as output. The table below holds the expected number,
 * coefficient bits and report name of each entry, and lookups are compared with it. The screen
 * tests then write the catalogue, the material line and the prompts through the console or printer
 * channel and compare the captured bytes, including where lines advance.
 */
#include "calc/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "calc/program_texts.h"
#include "calc/report.h"
#include "calc/screen.h"
#include "records/channel.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/transcripts.h"

namespace {

using calc::materialCatalogue;
using testing_support::shiftJis;
using testing_support::operator""_sjis;

// Copies the float's bytes so that coefficients are compared exactly, with no tolerance.
std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

struct MaterialRow {
  std::int32_t number;
  // For example, 0x374CAE9A is about 1.22e-5; materials 1 and 6 share it.
  std::uint32_t coefficientBits;
  const char8_t* reportName;  // in UTF-8
  // Counted in Shift_JIS, not UTF-8: full-width characters take two bytes and half-width katakana
  // one, so the five characters of material 6 make 10 and material 7 makes 6 + 8 = 14.
  std::size_t reportNameBytes;
};

// Report names and coefficients as the report and the calculation use them.
constexpr MaterialRow materialRows[] = {
    {1, 0x374CAE9A, u8"鋼  板(SPCC)", 12},
    {2, 0x37911F78, u8"SUS304", 6},
    {3, 0x378637BD, u8"SUS316", 6},
    {4, 0x3726182D, u8"SUS410", 6},
    {5, 0x372E7BA9, u8"SUS430", 6},
    {6, 0x374CAE9A, u8"コルベクス", 10},
    {7, 0x37C7A61C, u8"ｱﾙﾐﾆｳﾑ(A5052P)", 14},
    {8, 0x378CEDBA, u8"銅板(C1220P)", 12},
    {9, 0x370CEDBA, u8"チタン", 6},
    {10, 0x37C9539C, u8"ベルターム・コートパネル(BT-Q)", 30},
    {11, 0x3796FEB5, u8"ベルターム・コートパネル(BT-QN)", 31},
};

TEST(MaterialCatalogue, EveryNumberFindsItsOwnEntry) {
  for (const MaterialRow& row : materialRows) {
    SCOPED_TRACE(row.number);
    const calc::MaterialEntry* entry = calc::findMaterial(row.number);
    // Must stop the test here, because the lines below dereference entry.
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->number, row.number);
    EXPECT_EQ(bitsOf(calc::coefficientOf(row.number)), row.coefficientBits);
    EXPECT_BYTES(shiftJis(row.reportName), entry->reportName);
    EXPECT_EQ(entry->reportName.size(), row.reportNameBytes);
  }
  // The neighbours of the valid range 1 to 11, a negative number and the largest 32-bit value must
  // all find nothing.
  for (std::int32_t outside : {0, 12, -1, 2147483647}) EXPECT_EQ(calc::findMaterial(outside), nullptr);
}

TEST(MaterialCatalogue, ScreenRowsAreFifteenRowsOf28Bytes) {
  std::size_t rows = 0;
  for (const calc::MaterialEntry& entry : materialCatalogue) {
    for (std::string_view row : entry.screenRows) {
      // An empty view is an unused slot. The 11 materials fill 15 rows, so some take more than
      // one.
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
    const char8_t* expected;  // in UTF-8
  };
  // Numbers 0 and 12 have no entry, so the label is written alone, without a name line.
  const Case cases[] = {
      {1, u8"\r\n      材    質:\r\n                    鋼  板(SPCC)"},
      {8, u8"\r\n      材    質:\r\n                    銅板(C1220P)"},
      {11, u8"\r\n      材    質:\r\n                    ベルターム・コートパネル(BT-QN)"},
      {0, u8"\r\n      材    質:"},
      {12, u8"\r\n      材    質:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    // Started anew for each case, since the expected bytes are the whole of standard output.
    startConsole(false, false);
    calc::writeMaterialLine(calc::programTexts, textio::ChannelNumber::console, c.number);
    EXPECT_BYTES(shiftJis(c.expected), standardOutputBytes());
  }
}

TEST_F(MaterialScreens, MaterialLineOnTheConnectedPrinter) {
  // The printer is connected before the line is written to its channel; the text has the same form
  // as on the console, and nothing may reach standard output.
  textio::connectPrinter(textio::ChannelNumber::printer);
  calc::writeMaterialLine(calc::programTexts, textio::ChannelNumber::printer, 6);
  EXPECT_BYTES(u8"\r\n      材    質:\r\n                    コルベクス"_sjis, printerBytes());
  EXPECT_BYTES("", standardOutputBytes());
}

TEST_F(MaterialScreens, PromptsHoldTheirLine) {
  textio::writeLayout(textio::console, calc::materialPrompt);
  textio::writeLayout(textio::console, calc::materialChangePrompt);
  // Neither prompt ends its line, so the second follows the first after one blank instead of a
  // line advance.
  EXPECT_BYTES(e2e::materialPrompt + " " + e2e::materialChangePrompt, standardOutputBytes());
}

}  // namespace

#include "cli/table_writers.h"

#include <gtest/gtest.h>

#include <string>

#include "calc/catalogue.h"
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
  for (const calc::MaterialEntry& entry : calc::materialCatalogue) {
    SCOPED_TRACE(entry.number);
    const auto index = static_cast<std::size_t>(entry.number - 1);
    EXPECT_BYTES(utf8(names[index]), cli::nameInUtf8(entry));
    EXPECT_BYTES(coefficients[index], calc::coefficientText(entry));
  }
}

}  // namespace

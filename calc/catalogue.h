// The eleven materials: their catalogue screen, the prompts that choose one, the
// coefficient lookup and the report's material line.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "textio/records.h"

namespace calc {

struct MaterialEntry {
  std::int32_t number;
  std::array<std::string_view, 2> screenRows;  // a second row may be empty
  std::string_view reportName;
  float coefficient;  // per degree C
  std::array<textio::LayoutItem, 3> materialNameLayout;

  constexpr MaterialEntry(std::int32_t entryNumber, std::string_view firstRow,
                          std::string_view secondRow, std::string_view name, float value)
      : number(entryNumber),
        screenRows{firstRow, secondRow},
        reportName(name),
        coefficient(value),
        materialNameLayout{textio::TextItem{" "}, textio::SkipItem{20}, textio::TextItem{name}} {}
};

// The coefficients are the single-precision values nearest to the decimals shown.
// Materials 10 and 11 show a range on the screen and calculate with its upper end.
using MaterialCatalogue = std::array<MaterialEntry, 11>;

inline constexpr MaterialCatalogue materialCatalogue = {{
    {1, "*  1･･･鋼　板( 12.2E-06 )  *", "", "鋼  板(SPCC)", 12.2E-06f},
    {2, "*  2･･･SUS304( 17.3E-06 )  *", "", "SUS304", 17.3E-06f},
    {3, "*  3･･･SUS316( 16.0E-06 )  *", "", "SUS316", 16.0E-06f},
    {4, "*  4･･･SUS410(  9.9E-06 )  *", "", "SUS410", 9.9E-06f},
    {5, "*  5･･･SUS430( 10.4E-06 )  *", "", "SUS430", 10.4E-06f},
    {6, "*  6･･･KORVEX( 12.2E-06 )  *", "", "コルベクス", 12.2E-06f},
    {7, "*  7･･･ｱﾙﾐﾆｳﾑ( 23.8E-06 )  *", "*      (A5052P)            *", "ｱﾙﾐﾆｳﾑ(A5052P)",
     23.8E-06f},
    {8, "*  8･･･銅　板( 16.8E-06 )  *", "*      (C1220P)            *", "銅板(C1220P)",
     16.8E-06f},
    {9, "*  9･･･チタン(  8.4E-06 )  *", "", "チタン", 8.4E-06f},
    {10, "* 10･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *", "*      (BT-Q) 22to24E-06   *",
     "ベルターム・コートパネル(BT-Q)", 24.0E-06f},
    {11, "* 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *", "*      (BT-QN)15to18E-06   *",
     "ベルターム・コートパネル(BT-QN)", 18.0E-06f},
}};

namespace detail {

inline constexpr std::size_t catalogueRecords = 19;  // and an empty twentieth

constexpr std::array<textio::LayoutItem, catalogueRecords * 4> buildCatalogueLayout() {
  std::array<textio::LayoutItem, catalogueRecords * 4> items{};
  std::size_t next = 0;
  auto record = [&](std::string_view carriageControl, std::string_view text) {
    items[next++] = textio::TextItem{carriageControl};
    items[next++] = textio::SkipItem{1};
    items[next++] = textio::TextItem{text};
    items[next++] = textio::RecordBreak{};
  };
  record("0", "****************************");
  record(" ", "*     材料の種類一覧表　　 *");
  record(" ", "****************************");
  for (const MaterialEntry& entry : materialCatalogue)
    for (std::string_view row : entry.screenRows)
      if (!row.empty()) record(" ", row);
  record(" ", "****************************");
  return items;
}

}  // namespace detail

// The catalogue screen: nineteen records and, from its final record break, an empty
// twentieth.
inline constexpr auto catalogueLayout = detail::buildCatalogueLayout();

inline constexpr textio::LayoutItem materialPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{" 番号（1･･･11）を選択: "}, textio::HoldLine{}};
inline constexpr textio::LayoutItem materialChangePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{" 番号 (1･･･11) を選択: "}, textio::HoldLine{}};

inline constexpr textio::LayoutItem materialHeadLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{6}, textio::TextItem{"材    質:"}};

// The entry with this number, or none.
const MaterialEntry* findMaterial(std::int32_t number);
// The coefficient of a material number 1..11.
float coefficientOf(std::int32_t number);
// The coefficient as the catalogue screen shows it: "12.2E-06", "15to18E-06".
std::string_view coefficientText(const MaterialEntry& entry);
// The head record, then the name record of material 1..11 (none for other numbers),
// on the channel that the channel number names.
void writeMaterialLine(std::int32_t channelNumber, std::int32_t number);

}  // namespace calc

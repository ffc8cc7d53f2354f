// The eleven materials: their catalogue screen, the prompts that choose one, the
// coefficient lookup and the report's material line.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "codec/cp932_text.h"
#include "records/channel.h"
#include "records/records.h"

namespace calc {

// The report's record of a material's name: in the field after twenty columns.
constexpr std::array<textio::LayoutItem, 3> materialNameLayoutOf(std::string_view name) {
  return {textio::TextItem{" "}, textio::SkipItem{20}, textio::TextItem{name}};
}

struct MaterialEntry {
  std::int32_t number;
  std::array<std::string_view, 2> screenRows;  // a second row may be empty
  std::string_view reportName;
  float coefficient;                  // per degree C
  std::string_view coefficientText;   // as the screen rows show it: "12.2E-06", "15to18E-06"
  std::array<textio::LayoutItem, 3> materialNameLayout;

  constexpr MaterialEntry(std::int32_t entryNumber, std::string_view firstRow,
                          std::string_view secondRow, std::string_view name, float value,
                          std::string_view valueText)
      : number(entryNumber),
        screenRows{firstRow, secondRow},
        reportName(name),
        coefficient(value),
        coefficientText(valueText),
        materialNameLayout(materialNameLayoutOf(name)) {}
};

// The coefficients are the single-precision values nearest to the decimals shown.
// Materials 10 and 11 show a range on the screen and calculate with its upper end.
using MaterialCatalogue = std::array<MaterialEntry, 11>;

inline constexpr MaterialCatalogue materialCatalogue = {{
    {1, textio::cp932<u8"*  1･･･鋼　板( 12.2E-06 )  *">, "", textio::cp932<u8"鋼  板(SPCC)">, 12.2E-06f, "12.2E-06"},
    {2, textio::cp932<u8"*  2･･･SUS304( 17.3E-06 )  *">, "", "SUS304", 17.3E-06f, "17.3E-06"},
    {3, textio::cp932<u8"*  3･･･SUS316( 16.0E-06 )  *">, "", "SUS316", 16.0E-06f, "16.0E-06"},
    {4, textio::cp932<u8"*  4･･･SUS410(  9.9E-06 )  *">, "", "SUS410", 9.9E-06f, "9.9E-06"},
    {5, textio::cp932<u8"*  5･･･SUS430( 10.4E-06 )  *">, "", "SUS430", 10.4E-06f, "10.4E-06"},
    {6, textio::cp932<u8"*  6･･･KORVEX( 12.2E-06 )  *">, "", textio::cp932<u8"コルベクス">, 12.2E-06f, "12.2E-06"},
    {7, textio::cp932<u8"*  7･･･ｱﾙﾐﾆｳﾑ( 23.8E-06 )  *">, "*      (A5052P)            *", textio::cp932<u8"ｱﾙﾐﾆｳﾑ(A5052P)">,
     23.8E-06f, "23.8E-06"},
    {8, textio::cp932<u8"*  8･･･銅　板( 16.8E-06 )  *">, "*      (C1220P)            *", textio::cp932<u8"銅板(C1220P)">,
     16.8E-06f, "16.8E-06"},
    {9, textio::cp932<u8"*  9･･･チタン(  8.4E-06 )  *">, "", textio::cp932<u8"チタン">, 8.4E-06f, "8.4E-06"},
    {10, textio::cp932<u8"* 10･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *">, "*      (BT-Q) 22to24E-06   *",
     textio::cp932<u8"ベルターム・コートパネル(BT-Q)">, 24.0E-06f, "22to24E-06"},
    {11, textio::cp932<u8"* 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *">, "*      (BT-QN)15to18E-06   *",
     textio::cp932<u8"ベルターム・コートパネル(BT-QN)">, 18.0E-06f, "15to18E-06"},
}};

namespace detail {

// Whether one of the entry's screen rows shows its coefficient text whole: between a
// blank or a bracket and a blank.
// The search compares by index: g++ cannot fold string_view::find's pointer test in
// a constant expression when the address sanitizer is on.
constexpr bool showsCoefficientText(const MaterialEntry& entry) {
  const std::string_view text = entry.coefficientText;
  return std::ranges::any_of(entry.screenRows, [text](std::string_view row) {
    for (std::size_t at = 1; at + text.size() < row.size(); ++at) {
      if (row.substr(at, text.size()) != text) continue;
      const char before = row[at - 1];
      if ((before == ' ' || before == '(' || before == ')') && row[at + text.size()] == ' ')
        return true;
    }
    return false;
  });
}

constexpr bool everyCoefficientTextShown() {
  return std::ranges::all_of(materialCatalogue, [](const MaterialEntry& entry) {
    return !entry.coefficientText.empty() && showsCoefficientText(entry);
  });
}
static_assert(everyCoefficientTextShown(), "a catalogue row shows another coefficient than its entry's text");

inline constexpr std::size_t catalogueRecords = 19;  // and an empty twentieth

// The text of catalogue record r: the frame and title, then the entries' screen
// rows in number order.
constexpr std::string_view catalogueRecordText(std::size_t r) {
  constexpr std::string_view frame = "****************************";
  if (r == 0 || r == 2 || r == catalogueRecords - 1) return frame;
  if (r == 1) return textio::cp932<u8"*     材料の種類一覧表　　 *">;
  std::size_t row = 3;
  for (const MaterialEntry& entry : materialCatalogue)
    for (std::string_view text : entry.screenRows)
      if (!text.empty() && row++ == r) return text;
  return {};
}

// Item i of the catalogue screen: each record is its carriage control, one skipped
// column, its text and a record break. (Each item is made whole, not assigned, so
// that every compiler can build the table while compiling.)
constexpr textio::LayoutItem catalogueItem(std::size_t i) {
  switch (i % 4) {
    case 0:
      return textio::TextItem{i == 0 ? "0" : " "};
    case 1:
      return textio::SkipItem{1};
    case 2:
      return textio::TextItem{catalogueRecordText(i / 4)};
  }
  return textio::RecordBreak{};
}

template <std::size_t... I>
constexpr std::array<textio::LayoutItem, sizeof...(I)> buildCatalogueLayout(
    std::index_sequence<I...>) {
  return {{catalogueItem(I)...}};
}

}  // namespace detail

// The catalogue screen: nineteen records and, from its final record break, an empty
// twentieth.
inline constexpr auto catalogueLayout =
    detail::buildCatalogueLayout(std::make_index_sequence<detail::catalogueRecords * 4>{});

// The first choice of a material has full-width brackets, the change of material
// half-width ones with spaces: the two prompts are meant to differ so.
inline constexpr textio::LayoutItem materialPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号（1･･･11）を選択: ">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem materialChangePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号 (1･･･11) を選択: ">}, textio::HoldLine{}};

inline constexpr textio::LayoutItem materialHeadLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{6}, textio::TextItem{textio::cp932<u8"材    質:">}};

// The entry with this number, or none.
const MaterialEntry* findMaterial(std::int32_t number);
// The coefficient of a material number 1..11.
float coefficientOf(std::int32_t number);
// The coefficient as the catalogue screen shows it: "12.2E-06", "15to18E-06".
constexpr std::string_view coefficientText(const MaterialEntry& entry) { return entry.coefficientText; }
// The head record, then the name record of material 1..11 (none for other numbers),
// on the channel that the channel number names.
void writeMaterialLine(textio::ChannelNumber channelNumber, std::int32_t number);
// The head record, then the name record of the name unless it is empty.
void writeMaterialLine(textio::ChannelNumber channelNumber, std::string_view name);

}  // namespace calc

// The materials: their numbers and coefficients, the catalogue that a set of texts
// makes of them (their rows on the catalogue screen and their names in the report),
// and the catalogue screen built from those rows.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <utility>

#include "records/records.h"

namespace calc {

// What a material is in any language: its number, its coefficient, and the
// coefficient's text as the catalogue shows it.
struct MaterialFacts {
  std::int32_t number;
  float coefficient;                 // per degree C
  std::string_view coefficientText;  // "12.2E-06", "15to18E-06"
};

// The coefficients are the single-precision values nearest to the decimals shown.
// Materials 10 and 11 show a range on the screen and calculate with its upper end.
inline constexpr MaterialFacts materialFacts[] = {
    {1, 12.2E-06f, "12.2E-06"},  {2, 17.3E-06f, "17.3E-06"},  {3, 16.0E-06f, "16.0E-06"},
    {4, 9.9E-06f, "9.9E-06"},    {5, 10.4E-06f, "10.4E-06"},  {6, 12.2E-06f, "12.2E-06"},
    {7, 23.8E-06f, "23.8E-06"},  {8, 16.8E-06f, "16.8E-06"},  {9, 8.4E-06f, "8.4E-06"},
    {10, 24.0E-06f, "22to24E-06"}, {11, 18.0E-06f, "15to18E-06"},
};

// The number of materials: they are numbered 1 to lastMaterial, in order.
inline constexpr std::size_t materialCount = std::size(materialFacts);
inline constexpr auto lastMaterial = static_cast<std::int32_t>(materialCount);

namespace detail {
constexpr bool numberedInOrder() {
  for (std::size_t i = 0; i < materialCount; ++i)
    if (materialFacts[i].number != static_cast<std::int32_t>(i + 1)) return false;
  return true;
}
static_assert(numberedInOrder(), "the materials are not numbered 1, 2, ... in order");
}  // namespace detail

// A material as one set of texts shows it, in Shift-JIS.
struct MaterialText {
  std::array<std::string_view, 2> screenRows;  // a second row may be empty
  std::string_view reportName;
};

// The report's record of a material's name: in the field after twenty columns.
constexpr std::array<textio::LayoutItem, 3> materialNameLayoutOf(std::string_view name) {
  return {textio::TextItem{" "}, textio::SkipItem{20}, textio::TextItem{name}};
}

// A material's facts and its texts together.
struct MaterialEntry {
  std::int32_t number;
  std::array<std::string_view, 2> screenRows;  // a second row may be empty
  std::string_view reportName;
  float coefficient;                  // per degree C
  std::string_view coefficientText;   // as the screen rows show it: "12.2E-06", "15to18E-06"

  constexpr MaterialEntry(const MaterialFacts& facts, const MaterialText& text)
      : number(facts.number),
        screenRows(text.screenRows),
        reportName(text.reportName),
        coefficient(facts.coefficient),
        coefficientText(facts.coefficientText) {}
};

// One text for each material, in number order, and the catalogue they make.
using MaterialTexts = std::array<MaterialText, materialCount>;
using MaterialCatalogue = std::array<MaterialEntry, materialCount>;

constexpr MaterialCatalogue catalogueOf(const MaterialTexts& texts) {
  return [&texts]<std::size_t... I>(std::index_sequence<I...>) {
    return MaterialCatalogue{{MaterialEntry(materialFacts[I], texts[I])...}};
  }(std::make_index_sequence<materialCount>{});
}

// The entry with this number in the catalogue, or none.
constexpr const MaterialEntry* findMaterial(std::span<const MaterialEntry, materialCount> catalogue,
                                            std::int32_t number) {
  if (number < 1 || number > lastMaterial) return nullptr;
  return &catalogue[static_cast<std::size_t>(number - 1)];
}
// The coefficient of a material number 1..lastMaterial; 0 for other numbers.
float coefficientOf(std::int32_t number);
// The coefficient as the catalogue screen shows it: "12.2E-06", "15to18E-06".
constexpr std::string_view coefficientText(const MaterialEntry& entry) { return entry.coefficientText; }

namespace detail {

// Whether text[at..] is lead followed by the decimal digits of value, and no more
// digits. Compares by index: g++ cannot fold string_view::find's pointer test in a
// constant expression when the address sanitizer is on.
constexpr bool statesAt(std::string_view text, std::size_t at, std::string_view lead,
                        std::uint64_t value) {
  if (text.size() - at < lead.size() || text.substr(at, lead.size()) != lead) return false;
  std::uint64_t given = 0;
  std::size_t digits = 0;
  for (at += lead.size(); at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
    given = given * 10 + static_cast<std::uint64_t>(text[at] - '0');
  return digits > 0 && given == value;
}

// Whether one of the entry's screen rows shows its coefficient text whole: between a
// blank or a bracket and a blank.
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

}  // namespace detail

// Whether every entry has a name and shows its own coefficient on its screen rows.
constexpr bool everyCoefficientTextShown(const MaterialCatalogue& catalogue) {
  return std::ranges::all_of(catalogue, [](const MaterialEntry& entry) {
    return !entry.reportName.empty() && !entry.coefficientText.empty() &&
           detail::showsCoefficientText(entry);
  });
}

// Whether a prompt names the numbers that it takes: lead (the text before the first
// number, "1" and its dots) followed by lastMaterial.
constexpr bool statesMaterialRange(textio::Layout prompt, std::string_view lead) {
  // By reference, not get_if: the undefined-behaviour sanitizer's check of a pointer
  // is not a constant expression to g++.
  return std::ranges::any_of(prompt, [lead](const textio::LayoutItem& item) {
    if (!std::holds_alternative<textio::TextItem>(item)) return false;
    const std::string_view text = std::get<textio::TextItem>(item).text;
    for (std::size_t at = 0; at < text.size(); ++at)
      if (detail::statesAt(text, at, lead, materialCount)) return true;
    return false;
  });
}

// The catalogue screen's own records: the frame above and below, and the title.
struct CatalogueFrame {
  std::string_view frame;
  std::string_view title;
};

// The catalogue screen's records: frame, title, frame, the entries' screen rows in
// number order, frame. Its layout ends with a record break: an empty record follows.
constexpr std::size_t catalogueRecordsOf(const MaterialCatalogue& catalogue) {
  std::size_t records = 4;
  for (const MaterialEntry& entry : catalogue)
    for (std::string_view row : entry.screenRows) records += row.empty() ? 0 : 1;
  return records;
}

namespace detail {

constexpr std::string_view catalogueRecordText(const CatalogueFrame& frame,
                                               const MaterialCatalogue& catalogue, std::size_t r) {
  if (r == 0 || r == 2 || r == catalogueRecordsOf(catalogue) - 1) return frame.frame;
  if (r == 1) return frame.title;
  std::size_t row = 3;
  for (const MaterialEntry& entry : catalogue)
    for (std::string_view text : entry.screenRows)
      if (!text.empty() && row++ == r) return text;
  return {};
}

// Item i of the catalogue screen: each record is its carriage control, one skipped
// column, its text and a record break. (Each item is made whole, not assigned, so
// that every compiler can build the table while compiling.)
constexpr textio::LayoutItem catalogueItem(const CatalogueFrame& frame,
                                           const MaterialCatalogue& catalogue, std::size_t i) {
  switch (i % 4) {
    case 0:
      return textio::TextItem{i == 0 ? "0" : " "};
    case 1:
      return textio::SkipItem{1};
    case 2:
      return textio::TextItem{catalogueRecordText(frame, catalogue, i / 4)};
  }
  return textio::RecordBreak{};
}

}  // namespace detail

// The catalogue screen's layout; Records is catalogueRecordsOf(catalogue).
template <std::size_t Records>
constexpr std::array<textio::LayoutItem, Records * 4> catalogueLayoutOf(
    const CatalogueFrame& frame, const MaterialCatalogue& catalogue) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<textio::LayoutItem, Records * 4>{
        {detail::catalogueItem(frame, catalogue, I)...}};
  }(std::make_index_sequence<Records * 4>{});
}

}  // namespace calc

// The seam of the calculator's texts: every text that a person reads from it (the
// dialogue's screens and questions, the catalogue's rows and screen, the report's
// labels) is reached through one Texts, chosen in program_texts.h and handed to the
// dialogue and to the report writers. A set of texts is one file that fills a Texts
// with constant layouts, made into their bytes while compiling, and records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "calc/catalogue.h"
#include "records/records.h"

namespace calc {

struct Texts {
  // The dialogue: its banner, the print question, the input error message, the
  // questions of the three quantities, the menus after the report and of the changes.
  // Prompts hold their line: the answer is typed right behind them.
  textio::PreparedLayout bannerLayout;
  textio::FreeFormRecord printQuestionText;
  textio::PreparedLayout printOptionsPrompt;
  textio::FreeFormRecord inputErrorText;
  textio::PreparedLayout baseTemperaturePrompt;
  textio::PreparedLayout baseLengthPrompt;
  textio::PreparedLayout maxTemperaturePrompt;
  textio::PreparedLayout afterMenuLayout;
  textio::PreparedLayout afterMenuPrompt;
  textio::PreparedLayout changeMenuLayout;
  textio::PreparedLayout changeMenuPrompt;
  // The catalogue: its entries, its screen, and the prompts that choose a material
  // first and as a change.
  std::span<const MaterialEntry, materialCount> catalogue;
  textio::PreparedLayout catalogueLayout;
  textio::PreparedLayout materialPrompt;
  textio::PreparedLayout materialChangePrompt;
  // The report: the paper message before a printed one, the header, the head of the
  // material line, the conditions (values: baseTemperature, baseLength) and the
  // results (values: maxTemperature, hotLength, elongation).
  textio::FreeFormRecord paperMessageText;
  textio::PreparedLayout reportHeaderLayout;
  textio::PreparedLayout materialHeadLayout;
  textio::PreparedLayout conditionsLayout;
  textio::PreparedLayout resultsLayout;

  // Every layout above, and every free-form record: for whatever must see all the
  // texts, such as the check of their encoding. A member added above goes here too.
  static constexpr std::array<textio::PreparedLayout Texts::*, 16> preparedLayoutMembers() {
    return {&Texts::bannerLayout,       &Texts::printOptionsPrompt,   &Texts::baseTemperaturePrompt,
            &Texts::baseLengthPrompt,   &Texts::maxTemperaturePrompt, &Texts::afterMenuLayout,
            &Texts::afterMenuPrompt,    &Texts::changeMenuLayout,     &Texts::changeMenuPrompt,
            &Texts::catalogueLayout,    &Texts::materialPrompt,       &Texts::materialChangePrompt,
            &Texts::reportHeaderLayout, &Texts::materialHeadLayout,   &Texts::conditionsLayout,
            &Texts::resultsLayout};
  }
  constexpr std::array<const textio::PreparedLayout*, 16> preparedLayouts() const {
    std::array<const textio::PreparedLayout*, 16> prepared{};
    for (std::size_t i = 0; i < prepared.size(); ++i)
      prepared[i] = &(this->*preparedLayoutMembers()[i]);
    return prepared;
  }
  constexpr std::array<textio::Layout, 16> layouts() const {
    std::array<textio::Layout, 16> items{};
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = preparedLayouts()[i]->items;
    return items;
  }
  // The same texts as the program writes them. A prepared layout is written from its
  // forms alone: the items it was made from are left out, and with them their tables,
  // which a running program would otherwise relocate at every start.
  constexpr Texts asWritten() const {
    Texts written = *this;
    for (textio::PreparedLayout Texts::*layout : preparedLayoutMembers())
      (written.*layout).items = {};
    return written;
  }
  constexpr std::array<textio::FreeFormRecord, 3> records() const {
    return {printQuestionText, inputErrorText, paperMessageText};
  }

  // The catalogue's entry with this number, or none.
  constexpr const MaterialEntry* material(std::int32_t number) const {
    return findMaterial(catalogue, number);
  }
};

// Whether the layouts that take values have the fields the report gives them.
constexpr bool takesTheReportsValues(const Texts& texts) {
  return texts.conditionsLayout.valueCount == 2 && texts.resultsLayout.valueCount == 3 &&
         texts.materialHeadLayout.valueCount == 0 && texts.reportHeaderLayout.valueCount == 0;
}

}  // namespace calc

// The seam of the calculator's texts: every text that a person reads from it (the
// dialogue's screens and questions, the catalogue's rows and screen, the report's
// labels) is reached through one Texts, chosen in program_texts.h and handed to the
// dialogue and to the report writers. A set of texts is one file that fills a Texts
// with constant layouts and records.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "calc/catalogue.h"
#include "records/records.h"

namespace calc {

struct Texts {
  // The dialogue: its banner, the print question, the input error message, the
  // questions of the three quantities, the menus after the report and of the changes.
  // Prompts hold their line: the answer is typed right behind them.
  textio::Layout bannerLayout;
  textio::FreeFormRecord printQuestionText;
  textio::Layout printOptionsPrompt;
  textio::FreeFormRecord inputErrorText;
  textio::Layout baseTemperaturePrompt;
  textio::Layout baseLengthPrompt;
  textio::Layout maxTemperaturePrompt;
  textio::Layout afterMenuLayout;
  textio::Layout afterMenuPrompt;
  textio::Layout changeMenuLayout;
  textio::Layout changeMenuPrompt;
  // The catalogue: its entries, its screen, and the prompts that choose a material
  // first and as a change.
  std::span<const MaterialEntry, materialCount> catalogue;
  textio::Layout catalogueLayout;
  textio::Layout materialPrompt;
  textio::Layout materialChangePrompt;
  // The report: the paper message before a printed one, the header, the head of the
  // material line, the conditions (values: baseTemperature, baseLength) and the
  // results (values: maxTemperature, hotLength, elongation).
  textio::FreeFormRecord paperMessageText;
  textio::Layout reportHeaderLayout;
  textio::Layout materialHeadLayout;
  textio::Layout conditionsLayout;
  textio::Layout resultsLayout;

  // Every layout above, and every free-form record: for whatever must see all the
  // texts, such as the check of their encoding. A member added above goes here too.
  constexpr std::array<textio::Layout, 16> layouts() const {
    return {bannerLayout,     printOptionsPrompt,   baseTemperaturePrompt, baseLengthPrompt,
            maxTemperaturePrompt, afterMenuLayout,  afterMenuPrompt,       changeMenuLayout,
            changeMenuPrompt, catalogueLayout,      materialPrompt,        materialChangePrompt,
            reportHeaderLayout, materialHeadLayout, conditionsLayout,      resultsLayout};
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
  return textio::valueFieldCount(texts.conditionsLayout) == 2 &&
         textio::valueFieldCount(texts.resultsLayout) == 3 &&
         textio::valueFieldCount(texts.materialHeadLayout) == 0 &&
         textio::valueFieldCount(texts.reportHeaderLayout) == 0;
}

}  // namespace calc

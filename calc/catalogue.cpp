#include "calc/catalogue.h"

#include "textio/channel.h"

namespace calc {

const MaterialEntry* findMaterial(std::int32_t number) {
  for (const MaterialEntry& entry : materialCatalogue)
    if (entry.number == number) return &entry;
  return nullptr;
}

float coefficientOf(std::int32_t number) {
  const MaterialEntry* entry = findMaterial(number);
  return entry != nullptr ? entry->coefficient : 0.0f;
}

std::string_view coefficientText(const MaterialEntry& entry) {
  constexpr std::string_view exponent = "E-06";
  for (std::string_view row : entry.screenRows) {
    std::size_t end = row.find(exponent);
    if (end == std::string_view::npos) continue;
    std::size_t start = end;
    while (start > 0 && std::string_view("0123456789.to").find(row[start - 1]) != std::string_view::npos)
      --start;
    return row.substr(start, end + exponent.size() - start);
  }
  return {};
}

void writeMaterialLine(std::int32_t channelNumber, std::int32_t number) {
  textio::writeLayout(textio::channelNamed(channelNumber), materialHeadLayout);
  if (const MaterialEntry* entry = findMaterial(number))
    textio::writeLayout(textio::channelNamed(channelNumber), entry->materialNameLayout);
}

}  // namespace calc

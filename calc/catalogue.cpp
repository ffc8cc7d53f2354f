#include "calc/catalogue.h"

#include "records/channel.h"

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

void writeMaterialLine(textio::ChannelNumber channelNumber, std::int32_t number) {
  const MaterialEntry* entry = findMaterial(number);
  writeMaterialLine(channelNumber, entry != nullptr ? entry->reportName : std::string_view());
}

void writeMaterialLine(textio::ChannelNumber channelNumber, std::string_view name) {
  textio::writeLayout(textio::channelNamed(channelNumber), materialHeadLayout);
  if (!name.empty())
    textio::writeLayout(textio::channelNamed(channelNumber), materialNameLayoutOf(name));
}

}  // namespace calc

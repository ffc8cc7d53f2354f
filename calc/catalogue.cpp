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
  textio::writeLayout(textio::channelNamed(channelNumber), materialHeadLayout);
  if (const MaterialEntry* entry = findMaterial(number))
    textio::writeLayout(textio::channelNamed(channelNumber), entry->materialNameLayout);
}

}  // namespace calc

/*
 * Writes the report of one calculation to the printer or the console, as printChoice says.
 * writeReport readies the channel, takes the name, conditions and results from the state, hands
 * them to writeReportRecords and then releases the channel. The records go out in a fixed order:
 * header, material, conditions, results. The state is only read, so computeExpansion must have
 * filled in the results before.
 */
#include "calc/report.h"

#include "calc/catalogue.h"
#include "calc/screen.h"
#include "records/channel.h"
#include "records/pause.h"
#include "records/records.h"

namespace calc {

void writeMaterialLine(const Texts& texts, textio::ChannelNumber channelNumber,
                       std::string_view name) {
  textio::writeLayout(textio::channelNamed(channelNumber), texts.materialHeadLayout);
  // An empty name, which a null entry also leads to, leaves the label without a second record.
  if (!name.empty())
    textio::writeLayout(textio::channelNamed(channelNumber), materialNameLayoutOf(name));
}

void writeMaterialLine(const Texts& texts, textio::ChannelNumber channelNumber,
                       std::int32_t number) {
  const MaterialEntry* entry = texts.material(number);
  writeMaterialLine(texts, channelNumber, entry != nullptr ? entry->reportName : std::string_view());
}

void writeReportRecords(const Texts& texts, textio::ChannelNumber channelNumber,
                        std::string_view materialName, const ExpansionConditions& conditions,
                        const ExpansionResults& results) {
  textio::Channel& channel = textio::channelNamed(channelNumber);
  textio::writeLayout(channel, texts.reportHeaderLayout);
  writeMaterialLine(texts, channelNumber, materialName);
  // The order must be that of the layout's real fields: temperature, then length.
  const float conditionValues[] = {conditions.baseTemperature, conditions.baseLength};
  textio::writeLayout(channel, texts.conditionsLayout, conditionValues);
  const float resultValues[] = {conditions.maxTemperature, results.hotLength, results.elongation};
  textio::writeLayout(channel, texts.resultsLayout, resultValues);
}

void writeReport(const Texts& texts, const CalcState& state) {
  const textio::ChannelNumber reportChannel =
      state.printChoice == 1 ? textio::ChannelNumber::printer : textio::ChannelNumber::console;
  if (reportChannel == textio::ChannelNumber::printer) {
    textio::connectPrinter(reportChannel);
    writeBlankLine();
    textio::writeFreeForm(textio::console, texts.paperMessageText);
    // Waits for the paper to be set before the first record goes out.
    textio::pause();
  } else {
    clearScreen();
  }
  const MaterialEntry* material = texts.material(state.materialNo);
  writeReportRecords(texts, reportChannel,
                     material != nullptr ? material->reportName : std::string_view(),
                     conditionsOf(state), resultsOf(state));
  textio::releaseChannel(reportChannel);
  // Holds the report on the screen, because the menu that follows clears it.
  if (state.printChoice == 2) {
    writeBlankLine();
    textio::pause();
  }
}

}  // namespace calc

#include "calc/report.h"

#include "calc/catalogue.h"
#include "calc/screen.h"
#include "records/channel.h"
#include "records/pause.h"

namespace calc {

void writeReportRecords(textio::ChannelNumber channelNumber, std::string_view materialName,
                        const ExpansionConditions& conditions, const ExpansionResults& results) {
  textio::Channel& channel = textio::channelNamed(channelNumber);
  textio::writeLayout(channel, reportHeaderLayout);
  writeMaterialLine(channelNumber, materialName);
  const float conditionValues[] = {conditions.baseTemperature, conditions.baseLength};
  textio::writeLayout(channel, conditionsLayout, conditionValues);
  const float resultValues[] = {conditions.maxTemperature, results.hotLength, results.elongation};
  textio::writeLayout(channel, resultsLayout, resultValues);
}

void writeReport(const CalcState& state) {
  const textio::ChannelNumber reportChannel =
      state.printChoice == 1 ? textio::ChannelNumber::printer : textio::ChannelNumber::console;
  if (reportChannel == textio::ChannelNumber::printer) {
    textio::connectPrinter(reportChannel);
    writeBlankLine();
    textio::writeFreeForm(textio::console, paperMessageText);
    textio::pause();
  } else {
    clearScreen();
  }
  const MaterialEntry* material = findMaterial(state.materialNo);
  writeReportRecords(reportChannel, material != nullptr ? material->reportName : std::string_view(),
                     conditionsOf(state), resultsOf(state));
  textio::releaseChannel(reportChannel);
  if (state.printChoice == 2) {
    writeBlankLine();
    textio::pause();
  }
}

}  // namespace calc

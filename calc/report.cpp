#include "calc/report.h"

#include "calc/catalogue.h"
#include "calc/screen.h"
#include "records/channel.h"
#include "records/pause.h"

namespace calc {

void writeReportRecords(textio::ChannelNumber channelNumber, const CalcState& state) {
  textio::Channel& channel = textio::channelNamed(channelNumber);
  textio::writeLayout(channel, reportHeaderLayout);
  writeMaterialLine(channelNumber, state.materialNo);
  const float conditions[] = {state.baseTemperature, state.baseLength};
  textio::writeLayout(channel, conditionsLayout, conditions);
  const float results[] = {state.maxTemperature, state.hotLength, state.elongation};
  textio::writeLayout(channel, resultsLayout, results);
}

void writeReport(CalcState& state) {
  if (state.printChoice == 1) {
    state.reportChannel = textio::ChannelNumber::printer;
    textio::connectPrinter(state.reportChannel);
    writeBlankLine();
    textio::writeFreeForm(textio::console, paperMessageText);
    textio::pause();
  } else {
    state.reportChannel = textio::ChannelNumber::console;
    clearScreen();
  }
  writeReportRecords(state.reportChannel, state);
  textio::releaseChannel(state.reportChannel);
  if (state.printChoice == 2) {
    writeBlankLine();
    textio::pause();
  }
}

}  // namespace calc

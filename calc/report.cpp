#include "calc/report.h"

#include "calc/catalogue.h"
#include "textio/pause_printer.h"

namespace calc {

void writeReport(CalcState& state) {
  if (state.printChoice == 1) {
    state.reportChannel = textio::printerChannelNumber;
    textio::connectPrinter(state.reportChannel);
    writeBlankLine();
    textio::writeFreeForm(textio::console, paperMessageText);
    textio::pause();
  } else {
    state.reportChannel = 0;
    clearScreen();
  }
  textio::Channel& channel = textio::channelNamed(state.reportChannel);
  textio::writeLayout(channel, reportHeaderLayout);
  writeMaterialLine(state.reportChannel, state.materialNo);
  const float conditions[] = {state.baseTemperature, state.baseLength};
  textio::writeLayout(channel, conditionsLayout, conditions);
  const float results[] = {state.maxTemperature, state.hotLength, state.elongation};
  textio::writeLayout(channel, resultsLayout, results);
  textio::releaseChannel(state.reportChannel);
  if (state.printChoice == 2) {
    writeBlankLine();
    textio::pause();
  }
}

}  // namespace calc

#include "calc/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/calculation.h"
#include "calc/catalogue.h"
#include "calc/program_texts.h"
#include "records/channel.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/transcripts.h"

namespace {

// The thirteen records of the first worked example, as their bytes reach a channel
// whose line is not open.
const std::string reportRecords = e2e::reportRecords(e2e::firstExample).substr(2);

const std::string pauseText = e2e::pauseText + "\r\n";

class Report : public testing_support::ConsoleTest {
 protected:
  calc::CalcState firstExample(int printChoice) {
    calc::CalcState state{};
    state.printChoice = printChoice;
    state.baseTemperature = 20;
    state.baseLength = 10000;
    state.materialNo = 1;
    state.coefficient = calc::coefficientOf(1);
    state.maxTemperature = 80;
    calc::computeExpansion(state);
    return state;
  }
};

// The records alone: no clear screen, no paper message, no pause, and the channel
// left as the records leave it.
TEST_F(Report, RecordsAloneOnEitherChannel) {
  const calc::CalcState state = firstExample(2);
  const std::string_view name = calc::findMaterial(1)->reportName;
  calc::writeReportRecords(calc::programTexts, textio::ChannelNumber::console, name,
                           calc::conditionsOf(state), calc::resultsOf(state));
  EXPECT_BYTES(reportRecords, standardOutputBytes());
  EXPECT_TRUE(textio::console.lineOpen);

  startConsole(false, false);
  textio::connectPrinter(textio::ChannelNumber::printer);
  calc::writeReportRecords(calc::programTexts, textio::ChannelNumber::printer, name,
                           calc::conditionsOf(state), calc::resultsOf(state));
  textio::releaseChannel(textio::ChannelNumber::printer);
  EXPECT_BYTES("", standardOutputBytes());
  EXPECT_EQ(std::vector<std::string>{reportRecords + "\r\n"}, fake.printJobs());
}

TEST_F(Report, OnTheScreenFollowedByABlankLineAndThePause) {
  startSharedConsole();
  fake.addInput("\n");  // Enter at the pause
  calc::writeReport(calc::programTexts, firstExample(2));
  // The console's line is closed: the clear-screen record has no advance, and the
  // first header record moves one line down.
  EXPECT_BYTES("\x1b[2J\r\n" + reportRecords + "\r\n\r\n" + pauseText, standardOutputBytes());
  EXPECT_BYTES("", printerBytes());
  EXPECT_TRUE(fake.printJobs().empty());
}

TEST_F(Report, ToThePrinterAfterThePaperMessage) {
  fake.addInput("\n\n");  // Enter at each pause
  const calc::CalcState state = firstExample(1);
  calc::writeReport(calc::programTexts, state);
  calc::writeReport(calc::programTexts, state);  // a second report carries on below the first
  const std::string paper = "\r\n" + e2e::paperMessageText + "\r\n" + pauseText;
  EXPECT_BYTES(paper + "\r\n" + paper, standardOutputBytes());
  ASSERT_EQ(fake.printJobs().size(), 2u);
  EXPECT_BYTES(reportRecords + "\r\n", fake.printJobs()[0]);
  EXPECT_BYTES(reportRecords + "\r\n", fake.printJobs()[1]);
  EXPECT_FALSE(textio::printerConnected());
}

}  // namespace

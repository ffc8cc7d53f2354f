#include "records/channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/program_end.h"
#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::ConsoleTest;
using textio::LayoutItem;
using textio::TextItem;

constexpr LayoutItem lineRecord[] = {TextItem{" "}, TextItem{"line"}};
constexpr LayoutItem heldPrompt[] = {TextItem{" "}, TextItem{" Q: "}, textio::HoldLine{}};
constexpr LayoutItem reportLayout[] = {TextItem{" "}, TextItem{"first"}, textio::RecordBreak{},
                                       TextItem{"0"}, TextItem{"second"}};

using PrinterTest = ConsoleTest;

TEST_F(PrinterTest, ChannelNumbers) {
  EXPECT_FALSE(textio::printerConnected());
  EXPECT_EQ(&textio::console, &textio::channelNamed(textio::ChannelNumber::printer));
  EXPECT_EQ(&textio::console, &textio::channelNamed(textio::ChannelNumber::console));
  textio::connectPrinter(textio::ChannelNumber::printer);
  EXPECT_TRUE(textio::printerConnected());
  textio::Channel& printer = textio::channelNamed(textio::ChannelNumber::printer);
  EXPECT_NE(&textio::console, &printer);
  EXPECT_EQ(textio::standardPrinter, printer.handle);
  EXPECT_EQ(&textio::console, &textio::channelNamed(textio::ChannelNumber::console));
  textio::releaseChannel(textio::ChannelNumber::printer);
  EXPECT_FALSE(textio::printerConnected());
  EXPECT_EQ(&textio::console, &textio::channelNamed(textio::ChannelNumber::printer));
}

TEST_F(PrinterTest, ConnectingClosesTheConsoleLineAndWritesNothing) {
  textio::writeLayout(textio::console, lineRecord);
  textio::connectPrinter(textio::ChannelNumber::printer);
  EXPECT_BYTES("line\r\n", standardOutputBytes());
  EXPECT_FALSE(textio::console.lineOpen);
  EXPECT_BYTES("", printerBytes());
  EXPECT_TRUE(fake.printJobs().empty());
}

TEST_F(PrinterTest, ReportsArePrintedWithoutLeadingAdvanceOrFormFeed) {
  for (int report = 0; report < 2; ++report) {
    textio::connectPrinter(textio::ChannelNumber::printer);
    textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), reportLayout);
    textio::releaseChannel(textio::ChannelNumber::printer);
  }
  const std::string job = "first\r\n\r\nsecond\r\n";
  EXPECT_EQ((std::vector<std::string>{job, job}), fake.printJobs());
  // Each job is written whole, in one call, before it is ended.
  EXPECT_EQ((std::vector<std::string>{job, job}), fake.writeCalls(textio::standardPrinter));
  EXPECT_BYTES("", standardOutputBytes());
  const std::vector<std::string>& events = fake.events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ("write 4: " + job, events[events.size() - 2]);
  EXPECT_EQ("endPrintJob", events.back());
}

TEST_F(PrinterTest, FirstRecordBeginningWithZeroGetsOneLineEnd) {
  constexpr LayoutItem zeroFirst[] = {TextItem{"0"}, TextItem{"top"}};
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), zeroFirst);
  textio::releaseChannel(textio::ChannelNumber::printer);
  EXPECT_BYTES("\r\ntop\r\n", printerBytes());
}

TEST_F(PrinterTest, ConnectionThatWroteNothingPrintsNothing) {
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::releaseChannel(textio::ChannelNumber::printer);
  EXPECT_BYTES("", printerBytes());
  for (const std::string& job : fake.printJobs()) EXPECT_BYTES("", job);
}

TEST_F(PrinterTest, ReleasingTheConsoleEndsItsLine) {
  textio::writeLayout(textio::console, lineRecord);
  textio::releaseChannel(textio::ChannelNumber::console);
  EXPECT_FALSE(textio::console.lineOpen);
  textio::writeLayout(textio::console, lineRecord);
  textio::releaseChannel(textio::ChannelNumber::printer);  // not connected: the console
  textio::releaseChannel(textio::ChannelNumber::console);                              // nothing owed
  EXPECT_BYTES("line\r\nline\r\n", standardOutputBytes());
  EXPECT_BYTES("", printerBytes());
  EXPECT_TRUE(fake.printJobs().empty());
}

// A job that the spooler or the printer stream did not take is told on standard
// error, and its text follows, so that nothing is lost: at a terminal as the job's
// own bytes (which the presentation shows as it shows the rest), elsewhere in UTF-8.
// At a terminal the notice then waits for one typed line; from a file nothing is read.
TEST_F(PrinterTest, JobsNotTakenAreToldWithTheirText) {
  // "表 ｱ" and a record with carriage control '0'.
  constexpr LayoutItem japaneseRecord[] = {TextItem{" "}, TextItem{"\x95\x5C \xB1"},
                                           textio::RecordBreak{}, TextItem{"0"}, TextItem{"end"}};
  const std::string jobBytes = "\x95\x5C \xB1\r\n\r\nend\r\n";
  using Kind = textio::PrintJobOutcome::Kind;
  struct Row {
    textio::PrintJobOutcome outcome;
    std::string notice;
  };
  const Row rows[] = {
      {{Kind::Printed, 0}, ""},
      {{Kind::NoPrinter, 0},
       "PRN: no printer: descriptor 4 is not open and lp could not be started; report not "
       "printed\r\n"},
      {{Kind::ExitStatus, 3}, "PRN: lp ended with status 3; report not printed\r\n"},
      {{Kind::Signal, 9}, "PRN: lp ended with signal 9; report not printed\r\n"},
      {{Kind::TimedOut, 30},
       "PRN: lp did not end within 30 seconds; the report may not be printed\r\n"},
      {{Kind::StreamClosed, 0}, "PRN: the printer stream was closed; report not printed\r\n"},
      // Printed as text after the platform's own notice: no text of it here, but the
      // notice waits all the same.
      {{Kind::Printed, 0, true}, ""},
  };
  for (const Row& row : rows) {
    for (bool terminal : {false, true}) {
      SCOPED_TRACE(row.notice + (terminal ? " at a terminal" : " from a file"));
      startConsole(terminal, terminal);
      fake.setTerminal(textio::standardError, terminal);
      fake.addPrintJobOutcome(row.outcome);
      fake.addInput("typed on\n");
      textio::connectPrinter(textio::ChannelNumber::printer);
      textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), japaneseRecord);
      textio::releaseChannel(textio::ChannelNumber::printer);
      ASSERT_EQ(std::vector<std::string>{jobBytes}, fake.printJobs());
      const bool told = !row.notice.empty();
      const bool waits = (told || row.outcome.laidOutAsText) && terminal;
      // Shift-JIS, as every byte the program writes (presented at a terminal).
      const std::string text = told ? jobBytes : "";
      EXPECT_BYTES(row.notice + text + (waits ? "Press Enter to continue." : ""),
                   standardErrorBytes());
      EXPECT_EQ(waits ? 1u : 0u, fake.readCount());
    }
  }
}

// One call starts the whole text layer afresh, whatever it was left holding.
// The text that follows a notice is that job's own, not what an earlier job or
// one that the end of the program completes left.
TEST_F(PrinterTest, EachNoticeShowsItsOwnJob) {
  fake.addPrintJobOutcome({});
  fake.addPrintJobOutcome({textio::PrintJobOutcome::Kind::ExitStatus, 1});
  fake.addPrintJobOutcome({textio::PrintJobOutcome::Kind::Signal, 15});
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  textio::releaseChannel(textio::ChannelNumber::printer);  // printed
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), reportLayout);
  textio::releaseChannel(textio::ChannelNumber::printer);
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  EXPECT_EQ(0, endStatus([] { textio::endProgram(0); }));
  EXPECT_BYTES("PRN: lp ended with status 1; report not printed\r\nfirst\r\n\r\nsecond\r\n"
               "PRN: lp ended with signal 15; report not printed\r\nline\r\n",
               standardErrorBytes());
}

TEST_F(PrinterTest, SetUpConsoleResetsEveryChannel) {
  textio::writeLayout(textio::console, heldPrompt);
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  textio::consoleInputSide().inputCount = 5;

  startConsole(true, true);
  EXPECT_FALSE(textio::splitConsole);
  EXPECT_FALSE(textio::printerConnected());
  EXPECT_EQ(&textio::console, &textio::consoleInputSide());
  startConsole(false, true);
  EXPECT_TRUE(textio::splitConsole);
  for (textio::Channel* channel :
       {&textio::console, &textio::consoleInputSide(),
        &textio::channelNamed(textio::ChannelNumber::printer)}) {
    EXPECT_FALSE(channel->lineOpen);
    EXPECT_FALSE(channel->lineHeld);
    EXPECT_EQ(0u, channel->inputCount);
    EXPECT_EQ(0u, channel->recordLength);
  }
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  textio::releaseChannel(textio::ChannelNumber::printer);
  EXPECT_EQ(std::vector<std::string>{"line\r\n"}, fake.printJobs());
}

}  // namespace

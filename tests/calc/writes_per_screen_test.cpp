// A whole dialogue at a UTF-8 terminal, the presentation over the fake as main sets
// it up: each screen goes out in one write of standard output, whole, before the
// read that waits for its answer, and a printed report in one write of its own.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calc/dialogue.h"
#include "door/terminal_presentation.h"
#include "records/channel.h"
#include "records/output.h"
#include "tests/support/bytes.h"
#include "tests/support/fake_platform.h"
#include "tests/support/transcripts.h"

namespace {

using testing_support::FakePlatform;
using testing_support::ProgramEnded;
using namespace e2e::utf8;
using e2e::crlf;
using e2e::pauseText;
using e2e::stopText;

const std::string clearAndHome = "\x1b[2J\x1b[H";

// One stretch between two reads of standard input: the line that the first of them
// took, and what standard output and the printer stream got until the next read, or
// until the end (empty: no write at all).
struct Wait {
  std::string answer;
  std::string screen;
  std::string printed;
};

TEST(WritesPerScreen, EachScreenIsOneWriteBeforeItsRead) {
  const e2e::ReportValues at90{testing_support::utf8(u8"鋼  板(SPCC)"), "20.00", "10000.00",
                               "90.00", "10008.54", "8.54"};
  const e2e::ReportValues sus304{testing_support::utf8(u8"SUS304"), "20.00",
                                 "10000.00", "80.00", "10010.38", "10.38"};
  const std::string report = crlf + crlf + pauseText + crlf;
  const std::string afterMenu = crlf + clearAndHome + afterMenuRecords + crlf + afterMenuPrompt;
  const std::string paperAndPause = crlf + paperMessageText + crlf + pauseText + crlf;
  // The whole session: a calculation on the screen, a change of the material, a new
  // calculation printed, a change of the maximum temperature printed too, the stop.
  const std::vector<Wait> session = {
      {"", clearAndHome + bannerRecords + crlf + printQuestionText + crlf + printOptionsPrompt, ""},
      {"2\n", crlf + baseTemperaturePrompt, ""},
      {"20\n", crlf + baseLengthPrompt, ""},
      {"10000\n", clearAndHome + catalogueRecords + crlf + materialPrompt, ""},
      {"1\n", crlf + maxTemperaturePrompt, ""},
      {"80\n", clearAndHome + e2e::utf8::reportRecords(e2e::firstExample) + report, ""},
      {"\n", afterMenu, ""},
      {"1\n", clearAndHome + changeMenuRecords + crlf + changeMenuPrompt, ""},
      {"3\n", clearAndHome + catalogueRecords + crlf + materialChangePrompt, ""},
      {"2\n", clearAndHome + e2e::utf8::reportRecords(sus304) + report, ""},
      {"\n", afterMenu, ""},
      {"2\n", clearAndHome + bannerRecords + crlf + printQuestionText + crlf + printOptionsPrompt,
       ""},
      {"1\n", crlf + baseTemperaturePrompt, ""},
      {"20\n", crlf + baseLengthPrompt, ""},
      {"10000\n", clearAndHome + catalogueRecords + crlf + materialPrompt, ""},
      {"1\n", crlf + maxTemperaturePrompt, ""},
      {"80\n", paperAndPause, ""},
      {"\n", afterMenu, e2e::printedReport(e2e::firstExample)},
      {"1\n", clearAndHome + changeMenuRecords + crlf + changeMenuPrompt, ""},
      {"4\n", crlf + maxTemperaturePrompt, ""},
      {"90\n", paperAndPause, ""},
      {"\n", afterMenu, e2e::printedReport(at90)},
      {"3\n", stopText + crlf, ""},
  };

  FakePlatform fake;
  for (int handle : {0, 1, 2}) fake.setTerminal(handle, true);
  for (std::size_t wait = 1; wait < session.size(); ++wait) fake.addInput(session[wait].answer);
  textio::TerminalPresentation presentation(fake, true);
  textio::usePlatform(presentation);
  textio::setUpConsole();
  int status = -1;
  try {
    calc::runDialogue();
  } catch (const ProgramEnded& ended) {
    status = ended.status;
  }
  EXPECT_EQ(0, status);

  // The writes between two reads of standard input, and after the last one: at most
  // one on each handle, and what it held.
  std::vector<Wait> seen;
  std::vector<std::string> screenWrites, printerWrites;
  auto endWait = [&] {
    const std::size_t wait = seen.size();
    const std::string answer = wait < session.size() ? session[wait].answer : "(none)";
    const std::string after = "after \"" + testing_support::escapeBytes(answer) + "\"";
    EXPECT_LE(screenWrites.size(), 1u) << "writes of standard output " << after;
    EXPECT_LE(printerWrites.size(), 1u) << "writes of the printer " << after;
    seen.push_back({answer, screenWrites.empty() ? "" : screenWrites[0],
                    printerWrites.empty() ? "" : printerWrites[0]});
    screenWrites.clear();
    printerWrites.clear();
  };
  const std::string screen = "write 1: ", printer = "write 4: ";
  for (const std::string& event : fake.events()) {
    if (event.starts_with(screen)) {
      screenWrites.push_back(event.substr(screen.size()));
    } else if (event.starts_with(printer)) {
      printerWrites.push_back(event.substr(printer.size()));
    } else if (event.starts_with("read 0 ")) {
      endWait();
    } else if (event == "endPrintJob") {
      // The report is out before its job ends.
      EXPECT_EQ(1u, printerWrites.size()) << "at the end of print job";
    } else if (event != "exit 0") {
      ADD_FAILURE() << "unexpected: " << testing_support::escapeBytes(event);
    }
  }
  endWait();

  ASSERT_EQ(session.size(), seen.size());
  for (std::size_t wait = 0; wait < session.size(); ++wait) {
    SCOPED_TRACE("after the answer \"" + testing_support::escapeBytes(session[wait].answer) +
                 "\" (wait " + std::to_string(wait) + ")");
    EXPECT_BYTES(session[wait].screen, seen[wait].screen);
    EXPECT_BYTES(session[wait].printed, seen[wait].printed);
  }
}

}  // namespace

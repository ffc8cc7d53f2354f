// The program at a terminal, typed at as a user would: standard input and standard
// output share one console line, and the terminal echoes the typing (a line typed
// with Enter echoes as its text and LF).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

const std::string endOfInput = "\x04";  // Ctrl-D on an empty line: a read of 0 bytes

// The output up to the n-th clear screen (counted from 1), or all of it.
std::string beforeClear(const std::string& output, int n) {
  std::size_t at = 0;
  for (int found = 0; (at = output.find(clearScreen, at)) != std::string::npos; ++at) {
    if (++found == n) return output.substr(0, at);
  }
  return output;
}

// A screen of a Shift-JIS terminal: its lines as a UTF-8 one shows them, in the
// console's bytes.
std::string shiftJisScreen(const std::vector<std::string>& utf8Lines) {
  return shiftJis(utf8::screenLines(utf8Lines));
}

std::vector<std::string> withBanner(const std::vector<std::string>& following) {
  return utf8::concatenated(utf8::bannerLines, following);
}

const std::vector<TerminalStep> firstExampleSteps = {
    {printOptionsPrompt, "2\n"},   {baseTemperaturePrompt, "20\n"}, {baseLengthPrompt, "10000\n"},
    {materialPrompt, "1\n"},       {maxTemperaturePrompt, "80\n"},  {pauseText + crlf, "\n"},
    {afterMenuPrompt, "3\n"},
};

// A held prompt writes no line end before the read: the echo of the answer follows
// the prompt directly, and the next record begins with its own line end.
TEST(TerminalRun, FirstScreenShowsTheBannerAndTheTypedAnswers) {
  TerminalResult result = runAtTerminal({{printOptionsPrompt, "2\n"},
                                         {baseTemperaturePrompt, "20\n"},
                                         {baseLengthPrompt, "10000\n"},
                                         {materialPrompt, endOfInput}});
  // The screen just before the Enter after 10000 has it cleared for the catalogue.
  const std::string firstScreen = beforeClear(result.output, 2);
  EXPECT_BYTES(shiftJisScreen(withBanner({utf8::printOptionsPrompt + "2", "",
                                           utf8::baseTemperaturePrompt + "20", "",
                                           utf8::baseLengthPrompt + "10000"})),
               screenOf(firstScreen));
  std::size_t firstPrompt = firstScreen.find(printOptionsPrompt);
  ASSERT_NE(std::string::npos, firstPrompt);
  EXPECT_BYTES(printOptionsPrompt + "2\n" + crlf + baseTemperaturePrompt + "20\n" + crlf +
                   baseLengthPrompt + "10000\n",
               firstScreen.substr(firstPrompt));
  EXPECT_BYTES("\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n", result.errorOutput);
  EXPECT_EQ(1, result.exitStatus);
}

// The report screen as the pause leaves it; then the typed menu answer closed the
// console's line, so the stop writes its text alone.
TEST(TerminalRun, ReportScreenOfTheFirstExampleAndTheStop) {
  TerminalResult result = runAtTerminal(firstExampleSteps);
  EXPECT_BYTES(shiftJisScreen(utf8::reportLines(firstExample)),
               screenOf(beforeClear(result.output, 4)));
  std::size_t lastPrompt = result.output.rfind(afterMenuPrompt);
  ASSERT_NE(std::string::npos, lastPrompt);
  EXPECT_BYTES("3\n" + stopText + crlf,
               result.output.substr(lastPrompt + afterMenuPrompt.size()));
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

// At the keyboard an unreadable answer to the print question, and the end of input
// there, bring the message and the question again; the user types on.
TEST(TerminalRun, PrintQuestionAsksAgainAfterAnUnreadableAnswer) {
  struct Row {
    const char* name;
    std::string typed;
    std::vector<std::string> screen;
  };
  const std::vector<Row> rows = {
      // The echoed Enter ends the answer's line, and the message's record begins
      // with a line end of its own: an empty line between.
      {"letter", "x\n",
       withBanner({utf8::printOptionsPrompt + "x", "", utf8::inputErrorText,
                   utf8::printQuestionText, utf8::printOptionsPrompt + "2", "",
                   utf8::baseTemperaturePrompt})},
      // Ctrl-D echoes nothing: the message stands on the line below the prompt.
      {"end of input", endOfInput,
       withBanner({utf8::printOptionsPrompt, utf8::inputErrorText, utf8::printQuestionText,
                   utf8::printOptionsPrompt + "2", "", utf8::baseTemperaturePrompt})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalResult result = runAtTerminal({{printOptionsPrompt, row.typed},
                                           {inputErrorText, ""},
                                           {printOptionsPrompt, "2\n"},
                                           {baseTemperaturePrompt, endOfInput}});
    EXPECT_BYTES(shiftJisScreen(row.screen), screenOf(result.output));
    EXPECT_BYTES("\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n",
                 result.errorOutput);
    EXPECT_EQ(1, result.exitStatus);
  }
}

}  // namespace
}  // namespace e2e

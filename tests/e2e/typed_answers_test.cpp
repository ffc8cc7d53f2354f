// Answers typed at a terminal, key by key, as a person types them: one that cannot be
// taken as it was typed is asked again, a long line never answers two questions, and
// a terminal that another program left out of canonical mode is typed at as any
// other, and gets its settings back at every end.

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

using testing_support::shiftJis;
using testing_support::utf8;

const std::string endOfInput = "\x04";  // Ctrl-D on an empty line

// A terminal of either kind: UTF-8, or one that gets and gives the Shift-JIS bytes.
struct Locale {
  const char* name;
  bool utf8;
};
const Locale locales[] = {{"C.UTF-8", true}, {"ja_JP.SJIS", false}};

std::string in(const Locale& locale, const std::string& utf8Text) {
  return locale.utf8 ? utf8Text : shiftJis(utf8Text);
}

// The output up to its second clear screen: the first screen's bytes.
std::string firstScreen(const std::string& output) {
  const std::size_t first = output.find(clearScreen);
  const std::size_t second = output.find(clearScreen, first + 1);
  return output.substr(0, second);
}

TerminalOptions typedKeyByKey(const Locale& locale) {
  TerminalOptions options;
  options.environment = {{"LC_ALL", locale.name}};
  options.keyByKey = true;
  return options;
}

TEST(TypedAnswers, AnswerNotTakenIsAskedAgain) {
  struct Row {
    const char* name;
    bool atTheLength;   // else at the reference temperature
    std::string typed;  // UTF-8, before its Enter
  };
  const std::vector<Row> rows = {
      {"full-width digits", false, utf8(u8"２０")},
      {"a unit after the number", true, "10000mm"},
      {"a thousands comma", true, "10,000"},
      {"a blank inside the number", false, "20 5"},
      {"a letter", false, "x"},
      {"131 bytes", true, std::string(131, '1')},
      // Its last 18 bytes would be the next answer if they were left in the terminal.
      {"150 bytes", false, std::string(150, '2')},
  };
  for (const Locale& locale : locales) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(locale.name) + ": " + row.name);
      const std::string temperature = in(locale, utf8::baseTemperaturePrompt);
      const std::string length = in(locale, utf8::baseLengthPrompt);
      const std::string again = in(locale, utf8::inputErrorText) + crlf;
      std::vector<TerminalStep> steps = {{in(locale, utf8::printOptionsPrompt), "2\n"}};
      std::vector<std::string> lines =
          utf8::concatenated(utf8::bannerLines, {utf8::printOptionsPrompt + "2", ""});
      if (row.atTheLength) {
        steps.push_back({temperature, "20\n"});
        steps.push_back({length, in(locale, row.typed) + "\n"});
        steps.push_back({again + length, "10000\n"});
        steps.push_back({in(locale, utf8::materialPrompt), endOfInput});
        for (const std::string& line :
             {utf8::baseTemperaturePrompt + "20", std::string(), utf8::baseLengthPrompt + row.typed,
              std::string(), utf8::inputErrorText, utf8::baseLengthPrompt + "10000"})
          lines.push_back(line);
      } else {
        steps.push_back({temperature, in(locale, row.typed) + "\n"});
        steps.push_back({again + temperature, "20\n"});
        steps.push_back({length, endOfInput});
        for (const std::string& line :
             {utf8::baseTemperaturePrompt + row.typed, std::string(), utf8::inputErrorText,
              utf8::baseTemperaturePrompt + "20", std::string(), utf8::baseLengthPrompt})
          lines.push_back(line);
      }
      TerminalResult result = runAtTerminal(steps, typedKeyByKey(locale));
      ASSERT_FALSE(result.timedOut);
      EXPECT_BYTES(in(locale, utf8::screenLines(lines)), screenOf(firstScreen(result.output)));
      EXPECT_BYTES("\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n", result.errorOutput);
      EXPECT_EQ(1, result.exitStatus);
    }
  }
}

// A line typed at the pause whose Shift-JIS form is longer than 128 bytes is not run:
// the pause says so and asks again. One of 128 bytes is run.
TEST(TypedAnswers, PauseLineLongerThan128BytesIsNotRun) {
  const std::string tooLong = "Pause - the line is longer than 128 bytes; it was not run.";
  for (const Locale& locale : locales) {
    SCOPED_TRACE(locale.name);
    TemporaryDirectory directory;
    // 128 bytes in all: the command, then a comment that fills the line.
    const std::string command = ": > ran; #";
    const std::string line128 = command + std::string(128 - command.size(), 'x');
    // 129 bytes in Shift-JIS, more in UTF-8: a full-width character counts two.
    const std::string line129 = ": > cut; #" + std::string(117, 'x') + utf8(u8"表");
    std::vector<TerminalStep> steps = stepsToThePause(locale.utf8 ? utf8Prompts : cp932Prompts, "2");
    steps.push_back({pauseText + crlf, in(locale, line129) + "\n"});
    steps.push_back({tooLong + crlf + pauseText + crlf, line128 + "\n"});
    steps.push_back({in(locale, utf8::afterMenuPrompt), "3\n"});
    TerminalOptions options = typedKeyByKey(locale);
    options.environment.push_back({"PATH", "/usr/bin:/bin"});
    options.workingDirectory = directory.path();
    TerminalResult result = runAtTerminal(steps, options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_TRUE(directory.readFile("ran").empty() &&
                access((directory.path() + "/ran").c_str(), F_OK) == 0)
        << "the line of 128 bytes was not run";
    EXPECT_NE(0, access((directory.path() + "/cut").c_str(), F_OK)) << "the long line was run";
  }
}

// A terminal left out of canonical mode (stty -icanon, or stty raw) by another
// program: typed key by key, with Enter as CR, every answer is still one line, and the
// settings found are given back at the stop, at Ctrl-C and Ctrl-\, and when SIGTERM
// or SIGHUP ends the program.
TEST(TypedAnswers, TerminalOutOfCanonicalModeIsTypedAtLineByLine) {
  using Discipline = TerminalOptions::LineDiscipline;
  struct End {
    const char* name;
    std::string atThePause;  // after the report; then the stop, if the program is still there
    int signal;              // 0: the stop's status 0
  };
  const End ends[] = {
      {"the stop", "\r", 0},
      {"Ctrl-C", "\x03", SIGINT},
      {"Ctrl-\\", "\x1c", SIGQUIT},
      {"SIGTERM", "kill -TERM $PPID\r", SIGTERM},
      {"SIGHUP", "kill -HUP $PPID\r", SIGHUP},
  };
  for (Discipline discipline : {Discipline::NonCanonical, Discipline::Raw}) {
    for (const End& end : ends) {
      SCOPED_TRACE(std::string(discipline == Discipline::Raw ? "raw" : "-icanon") + ", " + end.name);
      const Locale& locale = locales[0];
      std::vector<TerminalStep> steps = {
          {utf8::printOptionsPrompt, "2\r"},    {utf8::baseTemperaturePrompt, "20\r"},
          {utf8::baseLengthPrompt, "10000\r"},  {utf8::materialPrompt, "1\r"},
          {utf8::maxTemperaturePrompt, "80\r"}, {pauseText, end.atThePause},
      };
      if (end.signal == 0) steps.push_back({utf8::afterMenuPrompt, "3\r"});
      TerminalOptions options = typedKeyByKey(locale);
      options.environment.push_back({"PATH", "/usr/bin:/bin"});
      options.lineDiscipline = discipline;
      TerminalResult result = runAtTerminal(steps, options);
      ASSERT_FALSE(result.timedOut);
      // The report is that of the answers as typed, down to the pause's text.
      const std::size_t report =
          result.output.find(clearScreen, result.output.find(utf8::maxTemperaturePrompt));
      const std::size_t pause = result.output.find(pauseText, report);
      ASSERT_NE(std::string::npos, pause);
      EXPECT_BYTES(utf8::screenLines(utf8::reportLines(firstExample)),
                   screenOf(result.output.substr(report, pause + pauseText.size() - report)));
      if (end.signal == 0) {
        EXPECT_EQ(0, result.exitStatus);
      } else {
        EXPECT_TRUE(result.signaled);
        EXPECT_EQ(end.signal, result.signal);
      }
      ASSERT_TRUE(result.settingsAtEnd.has_value());
      const termios& settings = *result.settingsAtEnd;
      EXPECT_EQ(0u, settings.c_lflag & ICANON) << "canonical mode left on";
      if (discipline == Discipline::Raw) {
        EXPECT_EQ(0u, settings.c_lflag & (ECHO | ISIG)) << "echo or signals left on";
        EXPECT_EQ(0u, settings.c_iflag & ICRNL) << "CR to NL left on";
        EXPECT_EQ(0u, settings.c_oflag & OPOST) << "output processing left on";
      }
    }
  }
}

}  // namespace
}  // namespace e2e

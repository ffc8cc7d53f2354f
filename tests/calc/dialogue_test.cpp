#include "calc/dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/dialogue_run.h"
#include "tests/support/console_test.h"
#include "tests/support/shift_jis.h"
#include "tests/support/transcripts.h"

namespace {

using testing_support::ConsoleTest;
using testing_support::operator""_sjis;

class Dialogue : public ConsoleTest {
 protected:
  int run() { return testing_support::runDialogueOn(fake).status; }
};

const std::string endOfInputReport = "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n";

TEST_F(Dialogue, PrintQuestionAtTheEndOfAFileEndsTheProgram) {
  fake.addInput("x\n");  // an unreadable answer first: asked again
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES(endOfInputReport, standardErrorBytes());
  const std::string stdoutBytes = standardOutputBytes();
  EXPECT_NE(stdoutBytes.find(e2e::inputErrorText), std::string::npos);
}

TEST_F(Dialogue, PrintQuestionAtTheEndOfTypedInputAsksAgain) {
  startSharedConsole();
  fake.addEndOfInput();  // Ctrl-D at the keyboard
  fake.addInput("2\n");
  fake.addEndOfInput();  // Ctrl-D at the reference temperature ends the program
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES(endOfInputReport, standardErrorBytes());
  // The failed read left the prompt's line open: the message begins with a line
  // advance (below the echo of a typed answer, that makes an empty line), and the
  // question follows.
  const std::string out = standardOutputBytes();
  EXPECT_NE(out.find(": \r\n" + e2e::inputErrorText + "\r\n" + e2e::printQuestionText),
            std::string::npos)
      << testing_support::escapeBytes(out);
}

TEST_F(Dialogue, FailedReadAtThePrintQuestionEndsTheProgram) {
  fake.addReadFailure(EIO);
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES("\r\nrun-time error F6500: READ(CON)\r\n- read error on standard input\r\n",
               standardErrorBytes());
}

// At a terminal an answer that is not taken as typed gets the input error message and
// its question's prompt again, and the dialogue goes on as if it had not been typed.
TEST_F(Dialogue, TypedAnswerNotTakenIsAskedAgain) {
  // The answers of the first example, the pause's empty line and the stop.
  const std::vector<std::string> answers = {"2", "20", "10000", "1", "80", "", "3"};
  const std::string prompts[] = {e2e::printOptionsPrompt, e2e::baseTemperaturePrompt,
                                 e2e::baseLengthPrompt,   e2e::materialPrompt,
                                 e2e::maxTemperaturePrompt};
  auto typeAnswers = [&](const std::vector<std::string>& lines) {
    startSharedConsole();
    for (const std::string& line : lines) fake.addInput(line + "\n");
    EXPECT_EQ(run(), 0);
    return standardOutputBytes();
  };
  const std::string clean = typeAnswers(answers);
  struct Row {
    const char* name;
    std::size_t question;  // index in answers
    std::string typed;
  };
  const Row rows[] = {
      {"a letter", 1, "x"},
      {"full-width digits", 1, u8"２０"_sjis},
      {"a unit after the number", 2, "10000mm"},
      {"a comma", 2, "10,000"},
      {"a comma after the number", 1, "20,"},
      {"a blank inside the number", 1, "20 5"},
      {"a tab inside the number", 2, "1\t0"},
      {"digits beyond the field", 2, "12345678901"},
      {"a line of 131 bytes", 1, std::string(131, '1')},
      {"a line of 131 blanks", 2, std::string(131, ' ')},
      {"a second decimal point", 4, ".."},
      {"beyond single precision", 4, "1e39"},
      {"a letter at the print question", 0, "x"},
      {"a third byte at the print question", 0, "2 2"},
      {"a letter at the material", 3, "x"},
      {"beyond the material's field", 3, "123"},
      {"a radix mark", 3, "##"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> lines = answers;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(row.question), row.typed);
    std::string expected = clean;
    const std::string& prompt = prompts[row.question];
    const std::size_t at = expected.find(prompt) + prompt.size();
    // The print question is asked again whole, the others by their prompt alone.
    expected.insert(at, "\r\n" + e2e::inputErrorText + "\r\n" +
                            (row.question == 0 ? e2e::printQuestionText + "\r\n" : "") + prompt);
    EXPECT_BYTES(expected, typeAnswers(lines));
  }
  // Blanks and tabs around the number are taken, and an empty line is 0 as before.
  EXPECT_BYTES(clean, typeAnswers({" 2", "\t20 ", "  10000\t", "1 ", " 80", "", "3"}));
}

// Whatever the input, the dialogue ends (the input is finite) through one of its
// three ends, and never through anything else.
TEST_F(Dialogue, AnyInputEndsTheProgramCleanly) {
  std::mt19937 random(20261220);
  const std::string pieces[] = {"1", "2", "3", "4", "11", "12", "0", "-1", "20", "1E30", "-1E30",
                                "x", "#", "1#", "##", ",", ".", "..", "1e39", " ", "\t",
                                "\x1a", std::string(1, '\0'), "\r", u8"ﾍﾞ"_sjis, u8"表"_sjis,
                                "99999999999"};
  for (int attempt = 0; attempt < 400; ++attempt) {
    startConsole(attempt % 3 == 0, attempt % 2 == 0);
    std::string input;
    int lines = 1 + static_cast<int>(random() % 40);
    for (int line = 0; line < lines; ++line) {
      int parts = static_cast<int>(random() % 3);
      for (int part = 0; part < parts; ++part) input += pieces[random() % std::size(pieces)];
      if (random() % 50 == 0) input += std::string(random() % 300, 'a');
      input += random() % 4 == 0 ? "\r\n" : "\n";
    }
    fake.addInput(input);
    fake.addReadFailure(EIO);  // a keyboard never ends: a hung-up one fails
    int status = run();
    EXPECT_TRUE(status == 0 || status == 1 || status == 132) << status;
  }
}

}  // namespace

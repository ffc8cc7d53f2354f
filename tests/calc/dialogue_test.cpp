#include "calc/dialogue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <string>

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
  fake.addInput("x\n");  // the reference temperature: the program ends here
  EXPECT_EQ(run(), 1);
  EXPECT_BYTES("\r\nrun-time error F6103: READ(CON)\r\n- invalid real number\r\n",
               standardErrorBytes());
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

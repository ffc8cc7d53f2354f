// Input from a file or a pipe is read in blocks of 132 bytes. A block that ends in
// Ctrl-Z or NUL gives those bytes back, so that an ended file stays ended; when more
// input follows, the next read returns them followed by the rest, and they start the
// next line. Each input here has the 0x1A or NUL as the 132nd byte, behind an answer
// padded with blanks (a field takes only its own columns, and the rest of the line is
// skipped up to its end).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

using testing_support::utf8;

constexpr std::size_t blockSize = 132;
const std::string controlZ = "\x1a";

// head padded with blanks to one byte short of a block, then the byte.
std::string blockEndingIn(const std::string& head, char byte) {
  EXPECT_LT(head.size(), blockSize);
  return head + std::string(blockSize - 1 - head.size(), ' ') + byte;
}

TEST(MovedBackBytes, StartTheNextLine) {
  const std::string firstPass =
      opening + redirectedQuestions + redirectedShownReport(firstExample) + afterMenuAfterPause;
  const ReportValues second{utf8(u8"ｱﾙﾐﾆｳﾑ(A5052P)"), "20.00", "5000.00", "60.00", "5004.76", "4.76"};
  const std::string secondAnswers = "2\n20\n5000\n7\n60\n\n3\n";
  struct Row {
    const char* name;
    std::string input;
    std::string output;
    std::string errors;
    int status;
  };
  const std::vector<Row> rows = {
      // The block ends behind the maximum temperature: the pause's line is the byte
      // alone, too short to be run.
      {"Ctrl-Z before a pause", blockEndingIn("2\n20\n10000\n1\n80", controlZ[0]) + "\n3\n",
       firstPass + redirectedStop, "", 0},
      {"NUL before a pause", blockEndingIn("2\n20\n10000\n1\n80", '\0') + "\n3\n",
       firstPass + redirectedStop, "", 0},
      // The fake interpreter shows what it got: the byte leads the line.
      {"Ctrl-Z before a pause command",
       blockEndingIn("2\n20\n10000\n1\n80", controlZ[0]) + "dir\n3\n",
       opening + redirectedQuestions + redirectedShownReport(firstExample) + "[/c][" + controlZ +
           "dir]\r\n" + afterMenuAfterPause + redirectedStop,
       "", 0},
      // The block ends behind the pause's blank line: Ctrl-Z and 3 make no integer.
      {"Ctrl-Z before the after-report menu's answer",
       blockEndingIn("2\n20\n10000\n1\n80\n", controlZ[0]) + "3\n3\n", firstPass + crlf,
       "\r\nrun-time error F6101: READ(CON)\r\n- invalid character in integer\r\n", 1},
      // The block ends behind the answer 2, a new calculation. The print question
      // takes the NUL as an unreadable answer and asks again; the rest of that line
      // is an empty answer, so it asks once more.
      {"NUL before the print question",
       blockEndingIn("2\n20\n10000\n1\n80\n\n2", '\0') + "\n" + secondAnswers,
       firstPass + " " + opening + " " + inputErrorText + crlf + printQuestionText + crlf +
           printOptionsPrompt + " " + printQuestionText + crlf + printOptionsPrompt +
           redirectedQuestions + redirectedShownReport(second) + afterMenuAfterPause +
           redirectedStop,
       "", 0},
  };
  for (const Row& row : rows) {
    for (InputKind kind : {InputKind::File, InputKind::Pipe}) {
      SCOPED_TRACE(std::string(row.name) + (kind == InputKind::File ? ", file" : ", pipe"));
      TemporaryDirectory directory;
      RunOptions options(row.input, kind);
      options.environment = {
          {"COMSPEC",
           directory.writeFile("interpreter", "#!/bin/sh\nprintf '[%s]' \"$@\"\nprintf '\\r\\n'\n",
                               true)}};
      RunResult result = runProgram(options);
      EXPECT_BYTES(row.output, result.output);
      EXPECT_BYTES(row.errors, result.errorOutput);
      EXPECT_EQ(row.status, result.exitStatus);
    }
  }
}

}  // namespace
}  // namespace e2e

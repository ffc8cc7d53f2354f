/*
 * Checks what is written and which exit status results when the program ends: a normal stop, an
 * end with a status, a reported run-time or math failure, and a checked store that fails. The
 * ending calls run inside endStatus, which hands the exit status back to the test, so the captured
 * output can be compared afterwards. The tables restart the console for each row, because the
 * output is compared whole and must not hold bytes of the row before. What recurs in the expected
 * texts is the held line end: a record goes out without its own, and the end of the program
 * supplies it.
 */
#include "textio/program_end.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/fake_platform.h"
#include "textio/channel.h"
#include "textio/field_input.h"
#include "textio/floating_point.h"
#include "textio/records.h"

namespace {

using testing_support::ConsoleTest;
using textio::LayoutItem;
using textio::TextItem;

const std::string stopText = "Stop - Program terminated.\r\n";

// The leading blank is carriage control and does not reach the output: the prompt is expected as "
// choice: " with one blank, and lineRecord as "line". HoldLine keeps the line open for the answer.
constexpr LayoutItem menuPrompt[] = {TextItem{" "}, TextItem{" choice: "}, textio::HoldLine{}};
constexpr LayoutItem lineRecord[] = {TextItem{" "}, TextItem{"line"}};

using ProgramEndTest = ConsoleTest;

// The menu prompt, the answer 3, and the stop.
TEST_F(ProgramEndTest, StopAfterAnAnswer) {
  struct Row {
    const char* name;
    bool inputTerminal, outputTerminal;
    std::string afterPrompt;
  };
  const Row rows[] = {
      // The answer ended the line.
      {"shared console", true, true, stopText},
      // The prompt's line is still open: ended before the text and at the end.
      {"input from a file", false, true, "\r\n" + stopText + "\r\n"},
      {"output to a file", true, false, "\r\n" + stopText + "\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(row.inputTerminal, row.outputTerminal);
    textio::writeLayout(textio::console, menuPrompt);
    fake.addInput("3\n");
    std::int32_t choice = 0;
    // An assertion that leaves the test, since the stop is only meaningful after an answer was
    // read.
    ASSERT_EQ(0, textio::readField(textio::IntField{2}, choice, textio::OnFailure::EndProgram));
    EXPECT_EQ(0, endStatus([] { textio::stop(); }));
    EXPECT_BYTES(" choice: " + row.afterPrompt, standardOutputBytes());
    EXPECT_BYTES("", standardErrorBytes());
  }
}

// Both channels have an open line when the end comes. The printer's line end has to come before
// endPrintJob, or the job would lack it, and the console is finished only after that. Status 5
// shows that the given number is passed on.
TEST_F(ProgramEndTest, EndClosesThePrinterBeforeTheConsole) {
  textio::connectPrinter(textio::printerChannelNumber);
  textio::writeLayout(textio::channelNamed(textio::printerChannelNumber), lineRecord);
  textio::writeLayout(textio::console, lineRecord);
  EXPECT_EQ(5, endStatus([] { textio::endProgram(5); }));
  const std::vector<std::string> expected = {"write 4: line", "write 1: line", "write 4: \r\n",
                                             "endPrintJob", "write 1: \r\n", "exit 5"};
  EXPECT_EQ(expected, fake.events());
  EXPECT_EQ(std::vector<std::string>{"line\r\n"}, fake.printJobs());
}

// No record was written, so there is no open line to end and the exit is the sole event.
TEST_F(ProgramEndTest, EndWithNothingOwedWritesNothing) {
  EXPECT_EQ(0, endStatus([] { textio::endProgram(0); }));
  EXPECT_EQ(std::vector<std::string>{"exit 0"}, fake.events());
}

TEST_F(ProgramEndTest, RunTimeFailureReports) {
  using enum textio::StatementWord;
  struct Row {
    int number;
    textio::StatementWord word;
    const char* channel;
    std::string report;
  };
  const Row rows[] = {
      {6501, Read, "CON", "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n"},
      {6422, Write, "PRN", "\r\nrun-time error F6422: WRITE(PRN)\r\n- device full\r\n"},
      {6700, Open, "PRN", "\r\nrun-time error F6700: OPEN(PRN)\r\n- no memory for the printer\r\n"},
      {6421, Close, "CON", "\r\nrun-time error F6421: CLOSE(CON)\r\n- access denied\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    startConsole(false, false);
    // Leaves a line open on the console, so that the report must also end it: "line" gains its
    // line end on standard output, while the report goes to standard error.
    textio::writeLayout(textio::console, lineRecord);
    EXPECT_EQ(1, endStatus([&] {
                textio::reportRunTimeFailure(row.number, row.word, row.channel);
              }));
    EXPECT_BYTES(row.report, standardErrorBytes());
    EXPECT_BYTES("line\r\n", standardOutputBytes());
  }
}

// The exit status is 128 plus the condition and the message number 6100 plus it: condition 4 gives
// 132 and M6104. Condition 9 has no text of its own, yet its report keeps the blank after the
// colon.
TEST_F(ProgramEndTest, MathFailureReports) {
  struct Row {
    int condition;
    int status;
    std::string report;
  };
  const Row rows[] = {
      {1, 129, "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"},
      {2, 130, "\r\nrun-time error M6102: MATH\r\n- floating-point error: denormal\r\n"},
      {3, 131, "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n"},
      {4, 132, "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"},
      {5, 133, "\r\nrun-time error M6105: MATH\r\n- floating-point error: underflow\r\n"},
      {6, 134, "\r\nrun-time error M6106: MATH\r\n- floating-point error: inexact\r\n"},
      {7, 135, "\r\nrun-time error M6107: MATH\r\n- floating-point error: unemulated\r\n"},
      {8, 136, "\r\nrun-time error M6108: MATH\r\n- floating-point error: square root\r\n"},
      {9, 137, "\r\nrun-time error M6109: MATH\r\n- floating-point error: \r\n"},
      {10, 138,
       "\r\nrun-time error M6110: MATH\r\n- floating-point error: stack overflow\r\n"},
      {11, 139,
       "\r\nrun-time error M6111: MATH\r\n- floating-point error: stack underflow\r\n"},
      {12, 140,
       "\r\nrun-time error M6112: MATH\r\n- floating-point error: explicitly generated\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.condition);
    startConsole(false, false);
    EXPECT_EQ(row.status, endStatus([&] { textio::reportMathFailure(row.condition); }));
    EXPECT_BYTES(row.report, standardErrorBytes());
  }
}

// Operands come in through volatiles, so that nothing is folded at compile time.
volatile long double big = 3.0e38L;
// Ten times big is 3.0e39, beyond the largest single (about 3.4e38) but well inside a long double,
// so the overflow arises only in the store. tiny lies below the smallest normal single, about
// 1.2e-38.
volatile long double ten = 10.0L;
volatile long double zero = 0.0L;
volatile long double tiny = 1.0e-40L;
volatile long double third = 1.0L / 3.0L;

TEST_F(ProgramEndTest, CheckedStores) {
  struct Row {
    const char* name;
    // A function instead of a value, so that the arithmetic runs after beginCheckedArithmetic and
    // not while the table is built.
    long double (*compute)();
    int status;  // -1: the store returns
    std::string report;
  };
  const Row rows[] = {
      {"overflow on the store", [] { return big * ten; }, 132,
       "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n"},
      {"division by zero", [] { return ten / zero; }, 131,
       "\r\nrun-time error M6103: MATH\r\n- floating-point error: divide by 0\r\n"},
      {"invalid operation", [] { return zero / zero; }, 129,
       "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"},
      {"largest finite", [] { return big; }, -1, ""},
      {"underflow is quiet", [] { return tiny * ten / ten; }, -1, ""},
      {"rounded", [] { return third * ten; }, -1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    textio::setUpFloatingPoint();
    textio::beginCheckedArithmetic();
    // Dividing by zero raises its condition here, and converting the resulting infinity to single
    // raises none. Status 131 therefore depends on storeSingle also seeing conditions left by the
    // arithmetic before it.
    const long double working = row.compute();
    if (row.status < 0) {
      const float stored = textio::storeSingle(working);
      // Compared as bits, so that the stored value must match the plain conversion exactly,
      // including the sign of a zero.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(working)),
                std::bit_cast<std::uint32_t>(stored));
      EXPECT_BYTES("", standardErrorBytes());
    } else {
      EXPECT_EQ(row.status, endStatus([&] { textio::storeSingle(working); }));
      EXPECT_BYTES(row.report, standardErrorBytes());
    }
  }
}

}  // namespace

/*
 * Checks the ways a program can end: a stop, a plain end with a status, run-time and math
 * failures, exhausted memory and a store of a value that does not fit. A case brings the console
 * or printer into some line state, runs the ending inside endStatus to obtain the exit status, and
 * compares the output, the report or the order of platform calls. Whatever line is open when the
 * ending comes is closed by it, so the statements run beforehand decide part of the expected
 * bytes. The last test feeds working values to textio::storeSingle, which either returns the
 * rounded single or ends the program.
 */
#include "records/program_end.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "records/channel.h"
#include "records/field_input.h"
#include "records/floating_point.h"
#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::ConsoleTest;
using textio::LayoutItem;
using textio::TextItem;

const std::string stopText = "Stop - Program terminated.\r\n";

constexpr LayoutItem menuPrompt[] = {TextItem{" "}, TextItem{" choice: "}, textio::HoldLine{}};
constexpr LayoutItem lineRecord[] = {TextItem{" "}, TextItem{"line"}};

using ProgramEndTest = ConsoleTest;

// The menu prompt, the answer 3, and the stop.
TEST_F(ProgramEndTest, StopAfterAnAnswer) {
  struct Row {
    const char* name;
    bool inputTerminal, outputTerminal;
    // All that follows " choice: " on standard output, line ends included, so that a missing or
    // doubled CR LF shows.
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
    // The expected bytes rest on a completed read: a failed one would leave the shared console's
    // line open and the stop would then write a line end first.
    ASSERT_EQ(0, textio::readField(textio::IntField{2}, choice, textio::OnFailure::EndProgram));
    EXPECT_EQ(0, endStatus([] { textio::stop(); }));
    EXPECT_BYTES(" choice: " + row.afterPrompt, standardOutputBytes());
    EXPECT_BYTES("", standardErrorBytes());
  }
}

// The printer's owed line end has to go out before endPrintJob, or the job would hold "line"
// without it. The console's line is closed after that, and the exit comes last. In the events, 4
// is the printer's handle and 1 is standard output.
TEST_F(ProgramEndTest, EndClosesThePrinterBeforeTheConsole) {
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  textio::writeLayout(textio::console, lineRecord);
  EXPECT_EQ(5, endStatus([] { textio::endProgram(5); }));
  const std::vector<std::string> expected = {"write 4: line", "write 1: line", "write 4: \r\n",
                                             "endPrintJob", "write 1: \r\n", "exit 5"};
  EXPECT_EQ(expected, fake.events());
  EXPECT_EQ(std::vector<std::string>{"line\r\n"}, fake.printJobs());
}

// On a new console no line is open and no printer is connected, which leaves the exit as the only
// platform call.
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
  // The number alone selects the last line of the report; the statement word and the channel name
  // only fill the line above it. The exit status is 1 for all of these numbers.
  const Row rows[] = {
      {6501, Read, "CON", "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n"},
      {6422, Write, "PRN", "\r\nrun-time error F6422: WRITE(PRN)\r\n- device full\r\n"},
      {6700, Open, "PRN", "\r\nrun-time error F6700: OPEN(PRN)\r\n- no memory for the printer\r\n"},
      {6421, Close, "CON", "\r\nrun-time error F6421: CLOSE(CON)\r\n- access denied\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    startConsole(false, false);
    // Leaves a line open, so the CR LF expected behind "line" shows that a failing end also closes
    // the console's line.
    textio::writeLayout(textio::console, lineRecord);
    EXPECT_EQ(1, endStatus([&] {
                textio::reportRunTimeFailure(row.number, row.word, row.channel);
              }));
    EXPECT_BYTES(row.report, standardErrorBytes());
    EXPECT_BYTES("line\r\n", standardOutputBytes());
  }
}

// Out of memory, the program ends with failure 6700 in the statement that was
// running; a print job that cannot be completed either is given up.
TEST_F(ProgramEndTest, OutOfMemoryNamesTheRunningStatement) {
  const std::string noMemory = "- no memory for the printer\r\n";
  // Before any statement: the first, the console's first record.
  startConsole(false, false);
  EXPECT_EQ(1, endStatus([] { textio::reportOutOfMemory(); }));
  EXPECT_BYTES("\r\nrun-time error F6700: WRITE(CON)\r\n" + noMemory, standardErrorBytes());

  startConsole(false, false);
  std::int32_t answer = 0;
  fake.addInput("1\n");
  // The read has already returned when memory runs out, yet the report names READ(CON): a
  // statement stays the running one until another takes its place.
  textio::readField(textio::IntField{2}, answer, textio::OnFailure::EndProgram);
  EXPECT_EQ(1, endStatus([] { textio::reportOutOfMemory(); }));
  EXPECT_BYTES("\r\nrun-time error F6700: READ(CON)\r\n" + noMemory, standardErrorBytes());

  // A record on the printer; then the job's release finds no memory either.
  startConsole(false, false);
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  // Set only now, because connecting the printer and writing the record must still succeed for
  // WRITE(PRN) to be the running statement.
  fake.setPrintJobsFindNoMemory(true);
  EXPECT_EQ(1, endStatus([] { textio::reportOutOfMemory(); }));
  EXPECT_BYTES("\r\nrun-time error F6700: WRITE(PRN)\r\n" + noMemory, standardErrorBytes());
  // The job is given up and the printer disconnected, and the second shortage adds no report of
  // its own.
  EXPECT_FALSE(textio::printerConnected());

  // The release itself finds none.
  startConsole(false, false);
  textio::connectPrinter(textio::ChannelNumber::printer);
  textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), lineRecord);
  fake.setPrintJobsFindNoMemory(true);
  EXPECT_EQ(1, endStatus([] {
              // The release lets std::bad_alloc out to its caller. By then it has made itself the
              // running statement, so the report says CLOSE(PRN) and no longer WRITE(PRN).
              try {
                textio::releaseChannel(textio::ChannelNumber::printer);
              } catch (const std::bad_alloc&) {
                textio::reportOutOfMemory();
              }
            }));
  EXPECT_BYTES("\r\nrun-time error F6700: CLOSE(PRN)\r\n" + noMemory, standardErrorBytes());
  // Switched off so that the fixture's own clean-up does not meet the shortage.
  fake.setPrintJobsFindNoMemory(false);
}

// Both numbers derive from the condition: the exit status is 128 plus it and the message number
// 6100 plus it, so 4 gives 132 and M6104. Condition 9 has no text, and its report ends right after
// the colon and blank.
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

// The working value as the calculation builds it, from single-precision operands.
textio::Extended from(float x) { return textio::Extended(x); }
const float infinity = std::numeric_limits<float>::infinity();

// A failure raised while calculating shows at the store and not before: the products and
// differences in the table are built without ending the program. An operand that was infinite or a
// quiet NaN from the start passes through, since no operation produced it.
TEST_F(ProgramEndTest, CheckedStores) {
  struct Row {
    const char* name;
    textio::Extended working;
    // No exit status is negative, so -1 can mark the rows in which the store comes back.
    int status;         // -1: the store returns
    std::string report;  // or the stored bits
    // Compared as bits because a NaN is unequal even to itself; the bits also show that the quiet
    // NaN keeps its low bit.
    std::uint32_t stored;
  };
  const std::string overflow = "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";
  const std::string invalid = "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n";
  // 3.0e38 times 10 is 3.0e39, above the largest single of about 3.4028e38, and so overflows.
  // Singles near that limit lie about 2.03e31 apart; adding 1.0e31 is less than half a step and
  // rounds back to the largest. 1.0e-40 times 1.0e-3 is 1.0e-43, about 71.4 times the smallest
  // subnormal, which rounds to 71 or 0x47. The single nearest to a third, times 3, is a little
  // above 1 and rounds to exactly 1.
  const Row rows[] = {
      {"overflow on the store", from(3.0e38f) * from(10.0f), 132, overflow, 0},
      {"overflow of a negative", from(-3.0e38f) * from(10.0f), 132, overflow, 0},
      {"overflow carried through a later step", from(3.0e38f) * from(10.0f) - from(1.0f), 132,
       overflow, 0},
      {"infinity minus infinity", from(infinity) - from(infinity), 129, invalid, 0},
      {"zero times infinity", from(0.0f) * from(infinity), 129, invalid, 0},
      {"invalid before overflow", (from(infinity) - from(infinity)) * from(3.0e38f), 129, invalid,
       0},
      {"a signalling operand", from(std::bit_cast<float>(0x7F800001u)) + from(1.0f), 129, invalid,
       0},
      {"largest finite", from(std::numeric_limits<float>::max()), -1, "", 0x7F7FFFFFu},
      {"rounds down to the largest finite",
       from(std::numeric_limits<float>::max()) + from(1.0e31f), -1, "", 0x7F7FFFFFu},
      {"an infinity operand is no overflow", from(infinity) * from(2.0f), -1, "", 0x7F800000u},
      {"a quiet NaN operand is no failure", from(std::bit_cast<float>(0x7FC00001u)) * from(2.0f),
       -1, "", 0x7FC00001u},
      {"underflow is quiet", from(1.0e-40f) * from(1.0e-3f), -1, "", 0x00000047u},
      {"rounded to nearest", from(1.0f / 3.0f) * from(3.0f), -1, "", 0x3F800000u},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    if (row.status < 0) {
      const float stored = textio::storeSingle(row.working);
      EXPECT_EQ(row.stored, std::bit_cast<std::uint32_t>(stored));
      EXPECT_BYTES("", standardErrorBytes());
    } else {
      EXPECT_EQ(row.status, endStatus([&] { textio::storeSingle(row.working); }));
      EXPECT_BYTES(row.report, standardErrorBytes());
    }
  }
}

}  // namespace

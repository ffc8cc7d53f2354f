/*
 * Checks how textio::readField takes bytes from standard input, cuts one field out of a line,
 * converts it and reports the outcome. Input is scripted into the fake console before a statement
 * runs, and the tests then compare the status, the target, the reads made or the bytes written. A
 * status of 0 means a value, -1 the end of input, and a four-digit number a failure. Unread bytes
 * and the state of the console line pass from one statement to the next, so the table tests start
 * the console afresh for each row.
 */
#include "records/field_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/shift_jis.h"

namespace {

using testing_support::ConsoleTest;
using testing_support::operator""_sjis;
using textio::IntField;
using textio::LayoutItem;
using textio::RealField;
using textio::TextItem;

// Two bytes wide, so "123" is read as 12 and "005" as 0, its 5 never being reached. The real field
// below takes ten, so "12345678901" is read as 1234567890, whose nearest single is 1234567936.
constexpr IntField choiceField{2};
constexpr RealField realField{10, 0};
constexpr LayoutItem heldPrompt[] = {TextItem{" "}, TextItem{" Q: "}, textio::HoldLine{}};
constexpr LayoutItem nextRecord[] = {TextItem{" "}, TextItem{"next"}};

// Starting values that no row expects as a result, so a target still holding one shows that the
// statement did not write to it.
constexpr std::int32_t untouchedChoice = 77;
constexpr float untouchedReal = 7.75f;

class FieldInputTest : public ConsoleTest {
 protected:
  // Reads one answer typed at the keyboard (a shared console) on a fresh console.
  int typeChoice(const std::string& line, std::int32_t& target) {
    // Starting afresh keeps a row from meeting unread bytes or an open line that the row before it
    // left.
    startSharedConsole();
    fake.addInput(line + "\n");
    target = untouchedChoice;
    return textio::readField(choiceField, target, textio::OnFailure::ReturnStatus);
  }
  int typeReal(const std::string& line, float& target) {
    startSharedConsole();
    fake.addInput(line + "\n");
    target = untouchedReal;
    return textio::readField(realField, target, textio::OnFailure::ReturnStatus);
  }
};

TEST_F(FieldInputTest, IntegerAnswers) {
  struct Row {
    std::string answer;
    int status;
    std::int32_t value;  // when status is 0
  };
  // A comma ends the field early, so ",5" is an empty field and gives 0, as blanks and a lone sign
  // do. A # with no radix before it means 16, so "#B" is 11, while "1#" names radix 1, below the
  // least allowed, 2. The full-width digit takes two bytes in Shift-JIS, fills the field and is
  // refused as an invalid character.
  const Row rows[] = {
      {"1", 0, 1},     {"01", 0, 1},    {"+1", 0, 1},    {" 1", 0, 1},     {"1 ", 0, 1},
      {"\t1", 0, 1},   {"12", 0, 12},   {"123", 0, 12},  {"-1", 0, -1},    {"-", 0, 0},
      {"+", 0, 0},     {"", 0, 0},      {"  ", 0, 0},    {"0", 0, 0},      {"00", 0, 0},
      {"  5", 0, 0},   {"005", 0, 0},   {",5", 0, 0},    {"1,2", 0, 1},    {"#B", 0, 11},
      {"#b", 0, 11},   {"#", 0, 0},     {"9#", 0, 0},    {"x", 6101, 0},   {"1x", 6101, 0},
      {"1.", 6101, 0}, {"1-", 6101, 0}, {u8"１"_sjis, 6101, 0}, {"#G", 6101, 0},  {"##", 6302, 0},
      {"1#", 6303, 0}, {"\r5", 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("answer \"" + testing_support::escapeBytes(row.answer) + "\"");
    // Left without a value here because typeChoice sets it to untouchedChoice before reading.
    std::int32_t target;
    EXPECT_EQ(row.status, typeChoice(row.answer, target));
    EXPECT_EQ(row.status == 0 ? row.value : untouchedChoice, target);
  }
}

TEST_F(FieldInputTest, RealAnswers) {
  struct Row {
    std::string answer;
    int status;
    float value;  // compared bit for bit when status is 0
  };
  // A blank between digits is passed over, so "2 0" is 20. A sign after digits starts the exponent
  // without a letter: "15-1" is 15 times 10 to the power -1, which is 1.5. The two E32 rows fill
  // the ten bytes exactly and lie on either side of the largest single, about 3.4028235e38. A zero
  // text gives +0 even after a minus sign, whereas "-1E-50" is too small for a single and becomes
  // -0.
  const Row rows[] = {
      {"20", 0, 20.0f},
      {"20.", 0, 20.0f},
      {"20.0", 0, 20.0f},
      {"+20", 0, 20.0f},
      {"2 0", 0, 20.0f},
      {"-12.5", 0, -12.5f},
      {".5", 0, 0.5f},
      {"0.5", 0, 0.5f},
      {"1.5E3", 0, 1500.0f},
      {"1.5e3", 0, 1500.0f},
      {"1.5D3", 0, 1500.0f},
      {"1.5d3", 0, 1500.0f},
      {"1.5+3", 0, 1500.0f},
      {"15-1", 0, 1.5f},
      {"", 0, 0.0f},
      {".", 0, 0.0f},
      {"-", 0, 0.0f},
      {"0", 0, 0.0f},
      {"-0.0", 0, 0.0f},
      {"E5", 0, 0.0f},
      {"1,000", 0, 1.0f},
      {"12345678901", 0, 1234567936.0f},
      {"20.3", 0, 20.3f},
      {"1E38", 0, static_cast<float>(1e38)},
      {"3402823E32", 0, static_cast<float>(3.402823e38)},
      {"3402824E32", 6104, 0},
      {"1E39", 6104, 0},
      {"-1E39", 6104, 0},
      {"1E-40", 0, static_cast<float>(1e-40)},
      {"1E-50", 0, 0.0f},
      {"-1E-50", 0, -0.0f},
      {"abc", 6103, 0},
      {"1E", 6103, 0},
      {"1E+", 6103, 0},
      {"1+", 6103, 0},
      {"1..2", 6103, 0},
      {"1.5X", 6103, 0},
      {"1+2+3", 6103, 0},
      {u8"２０"_sjis, 6103, 0},
      {"..", 6102, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("answer \"" + row.answer + "\"");
    float target;
    EXPECT_EQ(row.status, typeReal(row.answer, target));
    const float expected = row.status == 0 ? row.value : untouchedReal;
    // Comparing bits tells -0.0 from 0.0, which a comparison with == would take as equal.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(expected), std::bit_cast<std::uint32_t>(target))
        << "got " << target;
  }
}

// Block rules, with standard input a file unless the row says otherwise.
TEST_F(FieldInputTest, BlockRules) {
  struct Row {
    const char* name;
    bool terminal;
    std::vector<std::string> reads;  // one read step each
    std::vector<int> statuses;       // of successive statements
    std::vector<std::int32_t> values;
  };
  // With CR LF this line comes to 132 bytes, the whole of what one read asks for. A line of 131
  // bytes and a bare LF also comes to 132 but is refused with 6407, so the limit is on the text
  // and not on the block.
  const std::string typed130(130, '1');
  const Row rows[] = {
      {"trailing Ctrl-Z and NUL come back", false, {std::string("5\n\x1A\0", 4)}, {0, -1, -1},
       {5}},
      {"a last line without its line end", false, {"42"}, {0, -1}, {42}},
      {"a read of 0 bytes", false, {"3\n", ""}, {0, -1}, {3}},
      {"Ctrl-Z before the line end", true, {"5\x1A\r\n", "6\n"}, {-1, 0}, {6}},
      {"Ctrl-Z alone before CR LF", false, {"\x1A\r\n"}, {-1}, {}},
      {"a typed line of 130 bytes", true, {typed130 + "\n"}, {0}, {11}},
      {"a typed line of 130 bytes and CR LF", true, {typed130 + "\r\n"}, {0}, {11}},
      {"a typed line of 131 bytes", true, {typed130 + "1\n", "4\n"}, {6407, 0}, {4}},
      {"a typed line longer than the buffer", true, {std::string(200, '2') + "\n"}, {6407},
       {}},
      {"a long line from a file", false, {"12" + std::string(198, 'x') + "\n34\n"}, {0, 0},
       {12, 34}},
      {"the rest of a typed line is dropped", true, {"12345\n7\n"}, {0, -1}, {12}},
      {"the rest of a line from a file is skipped", false, {"12345\n7\n"}, {0, 0}, {12, 7}},
      {"one block for several statements", false, {"1\n2,\n 3 \n"}, {0, 0, 0}, {1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(row.terminal, true);
    // An empty step scripts a read that returns 0 bytes, which is how a file reports its end.
    for (const std::string& step : row.reads) {
      if (step.empty()) fake.addEndOfInput();
      else fake.addInput(step);
    }
    std::vector<int> statuses;
    std::vector<std::int32_t> values;
    for (std::size_t i = 0; i < row.statuses.size(); ++i) {
      std::int32_t target = untouchedChoice;
      statuses.push_back(textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
      // Only completed statements add a value, so a row lists fewer values than statuses when a
      // statement fails or meets the end of input.
      if (statuses.back() == 0) values.push_back(target);
    }
    EXPECT_EQ(row.statuses, statuses);
    EXPECT_EQ(row.values, values);
  }
}

TEST_F(FieldInputTest, TrailingCtrlZAndNulAreGivenBack) {
  fake.addInput(std::string("5\n\x1A\0", 4));
  std::int32_t target = 0;
  EXPECT_EQ(0, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  EXPECT_EQ(5, target);
  // The length is given because the NUL would otherwise end the string after Ctrl-Z.
  EXPECT_BYTES(std::string("\x1A\0", 2), textio::movedBackInput());
  // The next read meets them again; a block of only such bytes is the end of input.
  const std::size_t readsBefore = fake.readCount();
  EXPECT_EQ(-1, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  // Exactly one more read shows that the bytes given back are fetched from the input again, not
  // kept in the buffer.
  EXPECT_EQ(readsBefore + 1, fake.readCount());
  EXPECT_EQ(-1, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  EXPECT_EQ(5, target);
}

TEST_F(FieldInputTest, ReadsAskForAtMost132Bytes) {
  fake.addInput("1\n");
  std::int32_t target = 0;
  ASSERT_EQ(0, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  // Descriptor 0 and a count of 132, which leaves room for 130 bytes of text and CR LF.
  EXPECT_EQ("read 0 132", fake.events().at(0));
}

TEST_F(FieldInputTest, FailedReadIsFailure6500) {
  fake.addReadFailure(EIO);
  std::int32_t target = untouchedChoice;
  EXPECT_EQ(6500, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  // The read fails before there is a field to convert, so the target keeps its value.
  EXPECT_EQ(untouchedChoice, target);
}

// From a file, skipping to the line end can still fail after the target is written.
TEST_F(FieldInputTest, FailureWhileSkippingToTheLineEnd) {
  // 2 + 130 bytes fill one read of 132 with no line end among them, so skipping the rest of the
  // line needs a second read, and that one fails. Status 6500 therefore does not promise an
  // unchanged target.
  fake.addInput("12" + std::string(130, 'x'));
  fake.addReadFailure(EIO);
  std::int32_t target = untouchedChoice;
  EXPECT_EQ(6500, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
  EXPECT_EQ(12, target);
}

TEST_F(FieldInputTest, LineStateAfterAStatement) {
  struct Row {
    const char* name;
    bool terminals;
    std::string answer;
    int status;
    bool lineOpenAfter;
    std::string shown;  // on standard output, prompt and next record
  };
  // In a shared console the Enter that completes an answer also ends the prompt's line, so "next"
  // follows with no line end written; after a failure the line still counts as open and CR LF
  // comes first. In a split console the typed line end never reaches the output: the prompt stays
  // held and the next record continues it, its leading blank shown as text.
  const Row rows[] = {
      {"completed, shared", true, "1\n", 0, false, " Q: next"},
      {"failed, shared", true, "x\n", 6101, true, " Q: \r\nnext"},
      {"completed, split", false, "1\n", 0, true, " Q:  next"},
      {"failed, split", false, "x\n", 6101, true, " Q:  next"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(row.terminals, row.terminals);
    textio::writeLayout(textio::console, heldPrompt);
    fake.addInput(row.answer);
    std::int32_t target = 0;
    EXPECT_EQ(row.status, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
    EXPECT_EQ(row.lineOpenAfter, textio::console.lineOpen);
    // The hold is gone in a shared console even when the statement failed; only the open line
    // differs there.
    EXPECT_EQ(!row.terminals, textio::console.lineHeld);
    textio::writeLayout(textio::console, nextRecord);
    EXPECT_BYTES(row.shown, standardOutputBytes());
  }
}

// After a failure the rest of the line is dropped in a shared console and read by
// the next statement in a split one.
TEST_F(FieldInputTest, RestOfAFailedLine) {
  struct Row {
    bool terminals;
    std::int32_t next;
  };
  for (const Row& row : {Row{true, 7}, Row{false, 12}}) {
    SCOPED_TRACE(row.terminals ? "shared" : "split");
    startConsole(row.terminals, row.terminals);
    // The field takes "xx" and fails, leaving "12" on the line. A split console reads that 12
    // next, while a shared one drops it and goes on to the 7.
    fake.addInput("xx12\n");
    fake.addInput("7\n");
    std::int32_t target = 0;
    EXPECT_EQ(6101, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
    EXPECT_EQ(0, textio::readField(choiceField, target, textio::OnFailure::ReturnStatus));
    EXPECT_EQ(row.next, target);
  }
}

TEST_F(FieldInputTest, UnaskedFailuresEndTheProgram) {
  struct Row {
    std::string input;  // empty: the input has ended
    bool realAnswer;
    std::string report;
  };
  // The end of input, which is status -1 when the caller asks for a status, is reported here as
  // F6501. The last row has 140 bytes, more than a read of 132 can hold, and no line end.
  const Row rows[] = {
      {"", false, "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n"},
      {"x\n", false, "\r\nrun-time error F6101: READ(CON)\r\n- invalid character in integer\r\n"},
      {"abc\n", true, "\r\nrun-time error F6103: READ(CON)\r\n- invalid real number\r\n"},
      {"1E39\n", true, "\r\nrun-time error F6104: READ(CON)\r\n- real number out of range\r\n"},
      {"..\n", true, "\r\nrun-time error F6102: READ(CON)\r\n- decimal point without digits\r\n"},
      {"##\n", false, "\r\nrun-time error F6302: READ(CON)\r\n- more than one # in integer\r\n"},
      {"1#\n", false, "\r\nrun-time error F6303: READ(CON)\r\n- radix not in 2 to 36\r\n"},
      {std::string(140, '1'), false,
       "\r\nrun-time error F6407: READ(CON)\r\n- input line too long\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("input \"" + row.input.substr(0, 10) + "\"");
    startSharedConsole();
    textio::writeLayout(textio::console, heldPrompt);
    // With nothing scripted, the statement finds the input at its end.
    if (!row.input.empty()) fake.addInput(row.input);
    std::int32_t choice = untouchedChoice;
    float real = untouchedReal;
    EXPECT_EQ(1, endStatus([&] {
                if (row.realAnswer) textio::readField(realField, real, textio::OnFailure::EndProgram);
                else textio::readField(choiceField, choice, textio::OnFailure::EndProgram);
              }));
    EXPECT_BYTES(row.report, standardErrorBytes());
    // The prompt's line is still open and is closed at the end of the program.
    EXPECT_BYTES(" Q: \r\n", standardOutputBytes());
    // Each row reads into just one of the two targets, but neither may change, since the program
    // ends before a value is stored.
    EXPECT_EQ(untouchedChoice, choice);
    EXPECT_EQ(untouchedReal, real);
  }
}

TEST_F(FieldInputTest, ReadFailureEndsTheProgram) {
  fake.addReadFailure(EIO);
  std::int32_t target = 0;
  // The same failed read that gives status 6500 under ReturnStatus ends the program with status 1
  // here, and the report carries the number as F6500.
  EXPECT_EQ(1, endStatus([&] { textio::readField(choiceField, target, textio::OnFailure::EndProgram); }));
  EXPECT_BYTES("\r\nrun-time error F6500: READ(CON)\r\n- read error on standard input\r\n",
               standardErrorBytes());
}

}  // namespace

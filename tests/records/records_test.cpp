/*
 * Writes records to the console and the printer and compares the bytes, the number of platform
 * writes and the line state left behind. Two flags in textio::console carry that state from one
 * statement to the next: lineOpen asks for a line advance before the next record, and lineHeld
 * makes the next record continue the line instead. Records are collected and go out together at a
 * wait, such as a read or the program's end, so a refused write is met there and not in the
 * statement that wrote it. Tests that set the flags by hand do so after startConsole, which begins
 * a new console with the line closed.
 */
#include "records/records.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "records/channel.h"
#include "records/field_input.h"
#include "records/program_end.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::ConsoleTest;
using textio::console;
using textio::HoldLine;
using textio::LayoutItem;
using textio::RecordBreak;
using textio::SkipItem;
using textio::TextItem;

// Each layout opens with its carriage byte: a blank advances one line, a 0 one line more. HoldLine
// leaves the line to be continued by whatever is written next.
constexpr LayoutItem heldPrompt[] = {TextItem{" "}, TextItem{" Q: "}, HoldLine{}};
constexpr LayoutItem nextRecord[] = {TextItem{" "}, TextItem{"next"}};
constexpr LayoutItem zeroRecord[] = {TextItem{"0"}, TextItem{"zero"}};

// The items are views and own no bytes, so the strings behind them must live until the call is
// over.
void writeFree(std::vector<std::string_view> items) {
  textio::writeFreeForm(console, items);
}

using RecordsTest = ConsoleTest;

// The advance stands in front of a record and not behind it. A blank writes CR LF only if a line
// is open; a 0 adds one more in either case, so it gives one on a closed line and two on an open
// one.
TEST_F(RecordsTest, CarriageControlDecidesTheAdvanceBytes) {
  constexpr LayoutItem blankRecord[] = {TextItem{" "}, TextItem{"abc"}};
  constexpr LayoutItem digitRecord[] = {TextItem{"0"}, TextItem{"abc"}};
  struct Row {
    textio::Layout layout;
    bool lineOpen;
    std::string expected;
  };
  const Row rows[] = {
      {blankRecord, false, "abc"},
      {blankRecord, true, "\r\nabc"},
      {digitRecord, false, "\r\nabc"},
      {digitRecord, true, "\r\n\r\nabc"},
  };
  for (const Row& row : rows) {
    // Reading the carriage byte for the trace needs a TextItem in first place; std::get throws for
    // any other kind.
    SCOPED_TRACE(testing::Message() << "lineOpen " << row.lineOpen << ", record "
                                    << std::get<TextItem>(row.layout[0]).text);
    startConsole(false, false);
    console.lineOpen = row.lineOpen;
    textio::writeLayout(console, row.layout);
    EXPECT_BYTES(row.expected, standardOutputBytes());
    // Advance and text leave in a single platform write.
    EXPECT_EQ(1u, fake.writeCalls(textio::standardOutput).size());
    EXPECT_TRUE(console.lineOpen);
    EXPECT_FALSE(console.lineHeld);
  }
}

// Continuing a held line writes no advance, and the carriage byte turns into ordinary text. " Q: "
// and the blank of the next record give two blanks before "next", and the 0 of the last record is
// shown instead of adding a line.
TEST_F(RecordsTest, HeldRecordIsContinuedWithTheCarriageByteShown) {
  textio::writeLayout(console, heldPrompt);
  EXPECT_TRUE(console.lineHeld);
  textio::writeLayout(console, nextRecord);
  textio::writeLayout(console, heldPrompt);
  textio::writeLayout(console, zeroRecord);
  EXPECT_BYTES(" Q:  next\r\n Q: 0zero", standardOutputBytes());
  EXPECT_TRUE(console.lineOpen);
  EXPECT_FALSE(console.lineHeld);
}

// A skip is only owed until text follows it. The 3 blanks come out with "ab", while the 5 before
// the break and the 2 at the end meet no text and are never written.
TEST_F(RecordsTest, BlanksOwedAtTheEndOfARecordAreDropped) {
  constexpr LayoutItem layout[] = {TextItem{" "}, SkipItem{3}, TextItem{"ab"}, SkipItem{5},
                                   RecordBreak{}, TextItem{" "}, TextItem{"cd"}, SkipItem{2}};
  textio::writeLayout(console, layout);
  EXPECT_BYTES("   ab\r\ncd", standardOutputBytes());
}

// A record break always starts another record, even with nothing behind it. "ab" and a break make
// two records, so the next one lands two line ends further on. A layout of skips alone is one
// empty record: on a new console it writes nothing but opens the line.
TEST_F(RecordsTest, EmptyRecordsShowAsEmptyLines) {
  constexpr LayoutItem endsWithBreak[] = {TextItem{" "}, TextItem{"ab"}, RecordBreak{}};
  constexpr LayoutItem twoBreaks[] = {TextItem{" "}, TextItem{"ab"}, RecordBreak{},
                                      RecordBreak{}, TextItem{" "}, TextItem{"cd"}};
  constexpr LayoutItem onlySkips[] = {SkipItem{4}};
  struct Row {
    const char* name;
    textio::Layout layout;
    std::string expected;
  };
  const Row rows[] = {
      // The empty record's line end comes with the next record.
      {"ending in a record break", endsWithBreak, "ab\r\n\r\nnext"},
      {"two record breaks in a row", twoBreaks, "ab\r\n\r\ncd\r\nnext"},
      {"nothing but owed blanks", onlySkips, "\r\nnext"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    textio::writeLayout(console, row.layout);
    textio::writeLayout(console, nextRecord);
    EXPECT_BYTES(row.expected, standardOutputBytes());
  }
}

// The 79 bytes are counted over the whole record and not per item, so 40 and 39 bytes fill it just
// as one item of 79 does. 160 bytes split into 79, 79 and 2. A record that is filled exactly ends
// at once, which is why its CR LF appears although no text follows.
TEST_F(RecordsTest, FreeFormItemsRunOnSeventyNineBytesToARecord) {
  const std::string a79(79, 'a');
  const std::string a80(80, 'a');
  const std::string b160(160, 'b');
  struct Row {
    const char* name;
    std::vector<std::string_view> items;
    std::vector<std::string> pieces;  // the record pieces, in one write at the next wait
  };
  const Row rows[] = {
      {"escape and [2J as two items", {"\x1B", "[2J"}, {"\x1B[2J"}},
      {"an empty item writes nothing", {"ab", "", "cd"}, {"abcd"}},
      {"78 bytes", {std::string_view(a79).substr(1)}, {a79.substr(1)}},
      // Exactly the room: the record ends and an empty one follows.
      {"79 bytes", {a79}, {a79, "\r\n"}},
      {"80 bytes", {a80}, {a79, "\r\na"}},
      {"40 and 39 bytes", {std::string_view(a79).substr(0, 40), std::string_view(a79).substr(40)},
       {a79, "\r\n"}},
      {"160 bytes", {b160}, {std::string(79, 'b'), "\r\n" + std::string(79, 'b'),
                                              "\r\nbb"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    writeFree(row.items);
    std::string all;
    for (const std::string& piece : row.pieces) all += piece;
    // A vector of one string also proves that there was only one write, however many records the
    // text filled.
    EXPECT_EQ(std::vector<std::string>{all}, fake.writeCalls(textio::standardOutput));
    EXPECT_TRUE(console.lineOpen);
  }
}

// The first empty statement writes nothing on a new console but opens the line. The second then
// advances once, and "x" advances once more, which gives two line ends.
TEST_F(RecordsTest, EmptyFreeFormStatementIsAnEmptyLine) {
  writeFree({});
  EXPECT_BYTES("", standardOutputBytes());
  EXPECT_TRUE(console.lineOpen);
  writeFree({});
  writeFree({"x"});
  EXPECT_BYTES("\r\n\r\nx", standardOutputBytes());
}

// The carriage byte takes a place in the first piece although it is not shown, which leaves 131
// bytes for text there and 132 in later pieces. The advance bytes are not counted. 300 text bytes
// therefore split into 131, 132 and 37, and 263 fill two pieces exactly with no empty third.
TEST_F(RecordsTest, LongRecordsGoOutInPiecesOf132Bytes) {
  struct Row {
    const char* name;
    char carriage;
    bool lineOpen;
    bool lineHeld;
    std::size_t textLength;                   // bytes behind the carriage byte
    std::vector<std::size_t> textPerPiece;    // text bytes in each piece
    std::string advance;                      // bytes in front of the first piece
  };
  const Row rows[] = {
      {"132 bytes in all", ' ', true, false, 131, {131}, "\r\n"},
      {"133 bytes in all", ' ', true, false, 132, {131, 1}, "\r\n"},
      {"301 bytes after a 0", '0', false, false, 300, {131, 132, 37}, "\r\n"},
      {"264 bytes in all", '0', true, false, 263, {131, 132}, "\r\n\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    console.lineOpen = row.lineOpen;
    std::string text;
    // The alphabet repeats every 26 bytes, which divides neither 131 nor 132, so lost or repeated
    // pieces change the bytes and not just the length.
    for (std::size_t i = 0; i < row.textLength; ++i) text += static_cast<char>('a' + i % 26);
    const std::string carriage(1, row.carriage);
    const LayoutItem layout[] = {TextItem{carriage}, TextItem{text}};
    textio::writeLayout(console, layout);

    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (std::size_t length : row.textPerPiece) {
      pieces.push_back(text.substr(from, length));
      from += length;
    }
    // The advance belongs to the first piece, so a failure there can also cut the CR LF.
    pieces.front() = row.advance + pieces.front();
    std::string all;
    for (const std::string& piece : pieces) all += piece;
    EXPECT_EQ(std::vector<std::string>{all}, fake.writeCalls(textio::standardOutput));
    EXPECT_TRUE(console.lineOpen);
    EXPECT_FALSE(console.lineHeld);

    // The pieces show where a write fails: the rest of the piece it falls in is
    // dropped, and the next piece goes out.
    for (std::size_t piece = 0; piece < pieces.size(); ++piece) {
      SCOPED_TRACE(testing::Message() << "a failure in piece " << piece);
      startConsole(false, false);
      console.lineOpen = row.lineOpen;
      std::size_t before = 0;
      for (std::size_t i = 0; i < piece; ++i) before += pieces[i].size();
      // The first call gets one byte into the chosen piece and the second call fails. For 133
      // bytes and piece 0, "\r" goes out, the rest of that piece is lost, and the single text byte
      // of the next piece, a "b", still follows.
      fake.shortWrites(textio::standardOutput, before + 1);
      fake.failOneWrite(textio::standardOutput, EIO, 1);
      textio::writeLayout(console, layout);
      std::string expected = all.substr(0, before + 1);
      for (std::size_t i = piece + 1; i < pieces.size(); ++i) expected += pieces[i];
      EXPECT_BYTES(expected, standardOutputBytes());
    }
  }
}

// A skip longer than the record buffer goes out in pieces as a long text does: the
// pieces show where a failed write drops the rest of one.
TEST_F(RecordsTest, LongSkipsGoOutInPiecesOf132Bytes) {
  constexpr LayoutItem layout[] = {TextItem{" "}, SkipItem{300}, TextItem{"x"}};
  // 300 blanks behind the carriage byte split as a text would: 131, 132, and 37 with the "x"
  // behind them.
  const std::string pieces[] = {std::string(131, ' '), std::string(132, ' '),
                                std::string(37, ' ') + "x"};
  startConsole(false, false);
  textio::writeLayout(console, layout);
  EXPECT_BYTES(pieces[0] + pieces[1] + pieces[2], standardOutputBytes());
  struct Row {
    std::size_t before;  // bytes written before the failing write
    std::string expected;
  };
  // One byte more than the count gets through before the failure. In the last row that is the
  // first blank of the third piece, and the "x" is lost with the rest of it.
  const Row rows[] = {
      {0, " " + pieces[1] + pieces[2]},
      {131, pieces[0] + " " + pieces[2]},
      {263, pieces[0] + pieces[1] + " "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "a failure after " << row.before << " bytes");
    startConsole(false, false);
    fake.shortWrites(textio::standardOutput, row.before + 1);
    fake.failOneWrite(textio::standardOutput, EIO, 1);
    textio::writeLayout(console, layout);
    EXPECT_BYTES(row.expected, standardOutputBytes());
  }
}

// The carriage byte and 199 text bytes exceed the 132 of one piece, so this covers a held line
// continued by a record in pieces: the 0 is shown once, at the front, and no advance comes
// between.
TEST_F(RecordsTest, LongRecordOnAHeldLineKeepsItsCarriageByte) {
  textio::writeLayout(console, heldPrompt);
  const std::string text(199, 'x');
  const LayoutItem layout[] = {TextItem{"0"}, TextItem{text}};
  textio::writeLayout(console, layout);
  const std::vector<std::string> expected = {" Q: 0" + text};
  EXPECT_EQ(expected, fake.writeCalls(textio::standardOutput));
}

// A record break makes the following text item a carriage byte again, so one layout can space its
// records differently.
constexpr LayoutItem bannerLayout[] = {TextItem{"0"}, TextItem{"*  banner  *"}, RecordBreak{},
                                       TextItem{" "}, TextItem{"*  second  *"}};

TEST_F(RecordsTest, StartOfARunOnTheConsole) {
  struct Row {
    const char* name;
    bool inputTerminal, outputTerminal;
    std::string expected;
  };
  const std::string common =
      "\x1B[2J"                        // clear screen: no advance on a new console
      "\r\n\r\n*  banner  *"           // a 0 record after an open line
      "\r\n*  second  *"
      "\r\n Question?"                 // free-form: the text's own blank follows
      "\r\n Q: ";                      // the held prompt
  const Row rows[] = {
      // The answer ended the line: the empty statement writes nothing.
      {"shared console", true, true, common + "\r\nnext"},
      // Input leaves the output line held: the empty record continues it.
      {"input from a file", false, true, common + " \r\nnext"},
      {"output to a file", true, false, common + " \r\nnext"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(row.inputTerminal, row.outputTerminal);
    fake.addInput("1\n");
    writeFree({"\x1B", "[2J"});
    textio::writeLayout(console, bannerLayout);
    writeFree({" Question?"});
    textio::writeLayout(console, heldPrompt);
    std::int32_t answer = 0;
    ASSERT_EQ(0, textio::readField(textio::IntField{2}, answer, textio::OnFailure::EndProgram));
    EXPECT_EQ(1, answer);
    // Shows which line state the answer left. On a closed line the empty record writes nothing; on
    // a held one it continues the prompt and its carriage blank becomes visible.
    writeFree({});
    textio::writeLayout(console, nextRecord);
    EXPECT_BYTES(row.expected, standardOutputBytes());
    // Everything up to the held prompt goes out in one write before the read waits.
    const std::vector<std::string>& events = fake.events();
    // An ASSERT, because the two lines below index the events. Their order matters too: a prompt
    // written after the read would leave the user waiting at an empty screen.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ("write 1: " + common, events[0]);
    EXPECT_EQ("read 0 132", events[1]);
  }
}

// A statement that gives a layout more or fewer values than it has fields is a fault
// of its caller: nothing is written and the process stops.
TEST_F(RecordsTest, ValuesMustMatchTheLayoutsFields) {
  constexpr LayoutItem twoFields[] = {TextItem{" "}, textio::RealField{6, 2},
                                      textio::RealField{6, 2}};
  static_assert(textio::valueFieldCount(twoFields) == 2);
  // The layout has two value fields, so one value, three values and none at all must each be
  // refused. The carriage text takes no value.
  const float one[] = {1.0f};
  const float three[] = {1.0f, 2.0f, 3.0f};
  // The child starts afresh by exec rather than sharing the parent's memory: the
  // shared style hangs under qemu-user, where the cross builds run their tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(textio::writeLayout(textio::console, twoFields, one), "");
  EXPECT_DEATH(textio::writeLayout(textio::console, twoFields, three), "");
  EXPECT_DEATH(textio::writeLayout(textio::console, twoFields), "");
  EXPECT_BYTES("", standardOutputBytes());
}

TEST_F(RecordsTest, RefusedRecordWriteEndsTheProgram) {
  struct Row {
    const char* name;
    int handle;
    int error;
    std::string report;
  };
  // Several errors share one report: a full device and an exceeded quota give F6422, while denied
  // access, a bad handle and a missing permission give F6421. The channel supplies only the name
  // in parentheses.
  const Row rows[] = {
      {"console full", textio::standardOutput, ENOSPC,
       "\r\nrun-time error F6422: WRITE(CON)\r\n- device full\r\n"},
      {"console over quota", textio::standardOutput, EDQUOT,
       "\r\nrun-time error F6422: WRITE(CON)\r\n- device full\r\n"},
      {"console access denied", textio::standardOutput, EACCES,
       "\r\nrun-time error F6421: WRITE(CON)\r\n- access denied\r\n"},
      {"console bad handle", textio::standardOutput, EBADF,
       "\r\nrun-time error F6421: WRITE(CON)\r\n- access denied\r\n"},
      {"printer full", textio::standardPrinter, ENOSPC,
       "\r\nrun-time error F6422: WRITE(PRN)\r\n- device full\r\n"},
      {"printer not permitted", textio::standardPrinter, EPERM,
       "\r\nrun-time error F6421: WRITE(PRN)\r\n- access denied\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    textio::Channel* channel = &console;
    if (row.handle == textio::standardPrinter) {
      textio::connectPrinter(textio::ChannelNumber::printer);
      channel = &textio::channelNamed(textio::ChannelNumber::printer);
    }
    fake.failWrites(row.handle, row.error);
    EXPECT_EQ(1, endStatus([&] {
                textio::writeLayout(*channel, nextRecord);
                // The record is merely collected before this call. It makes the platform write, so
                // the refusal comes up inside endStatus.
                textio::writeCollectedOutput();
              }));
    EXPECT_BYTES(row.report, standardErrorBytes());
  }
}

// A record's failed write is found at the wait that writes it, whichever wait that
// is, and ends the program there as it would have at the record: nothing collected
// after the record is written, the report is the record's, and the line state is
// the one the record met.
TEST_F(RecordsTest, RefusedRecordWriteIsReportedAtTheWaitThatFindsIt) {
  constexpr LayoutItem promptLayout[] = {TextItem{" "}, TextItem{"Q: "}, HoldLine{}};
  struct Row {
    const char* name;
    std::function<void()> wait;
  };
  const Row rows[] = {
      {"a read", [] {
         std::int32_t answer = 0;
         textio::readField(textio::IntField{2}, answer, textio::OnFailure::EndProgram);
       }},
      {"the program's end", [] { textio::endProgram(0); }},
      {"standard error", [] { textio::writeAll(textio::standardError, "x"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    fake.addInput("1\n");
    // The first record is out before the fault; the second record fails.
    textio::writeLayout(console, nextRecord);
    textio::writeCollectedOutput();
    // Closes the line without writing anything, unlike closeLine, so the events still hold just
    // the first record.
    textio::endInput(console);  // the line ended: the failing record meets it closed
    fake.failWrites(textio::standardOutput, ENOSPC);
    EXPECT_EQ(1, endStatus([&] {
                textio::writeLayout(console, zeroRecord);
                // Leaves the line open and held. The later end must not go by that state, or it
                // would write a line end for a prompt that never went out.
                textio::writeLayout(console, promptLayout);
                row.wait();
              }));
    EXPECT_BYTES("\r\nrun-time error F6422: WRITE(CON)\r\n- device full\r\n",
                 standardErrorBytes());
    // No read after the failed write, and the end writes no line end: the line was
    // closed when the failing record came.
    std::vector<std::string> tail;
    // The report's writes to standard error are left out, as they were compared above; what
    // remains must be the good record, the one failed write and the exit.
    for (const std::string& event : fake.events())
      if (!event.starts_with("write 2")) tail.push_back(event);
    const std::vector<std::string> expected = {
        "write 1: next", "write 1 failed " + std::to_string(ENOSPC), "exit 1"};
    EXPECT_EQ(expected, tail);
  }
}

// An error that means neither a full device nor denied access drops the bytes and lets the program
// go on. The line state moves as if they had been written.
TEST_F(RecordsTest, OtherWriteErrorsAreIgnored) {
  fake.failWrites(textio::standardOutput, EIO);
  textio::writeLayout(console, nextRecord);
  textio::writeLayout(console, zeroRecord);
  EXPECT_BYTES("", standardOutputBytes());
  EXPECT_BYTES("", standardErrorBytes());
  EXPECT_TRUE(console.lineOpen);
}

TEST_F(RecordsTest, LineStateEvents) {
  struct Row {
    const char* name;
    bool terminals;  // shared console when true
    bool lineOpen, lineHeld;
    std::function<void()> event;
    bool lineOpenAfter, lineHeldAfter;
    std::string bytes;
  };
  auto input = [this](const std::string& line, bool succeeds) {
    // Captures the line and the expected result by value, for the returned function runs long
    // after the arguments of the outer one are gone.
    return [this, line, succeeds] {
      fake.addInput(line);
      std::int32_t target = 0;
      EXPECT_EQ(succeeds, textio::readField(textio::IntField{2}, target, textio::OnFailure::ReturnStatus) == 0);
    };
  };
  // The input side is looked up when the event runs, because the table is built before
  // startConsole decides whether input and output share a console.
  auto begin = [] { textio::beginInput(textio::consoleInputSide()); };
  auto end = [] { textio::endInput(textio::consoleInputSide()); };
  auto breakLine = [] { textio::breakLine(console); };
  auto closeLine = [] { textio::closeLine(console); };
  auto record = [] { textio::writeLayout(console, nextRecord); };
  auto held = [] { textio::writeLayout(console, heldPrompt); };
  // A completed input is beginInput followed by endInput and leaves the line closed; a failed one
  // stops after beginInput, so an open line stays open but is no longer held. A split console
  // keeps both flags through either. breakLine writes the line end and changes no flag, while
  // closeLine clears lineOpen and leaves lineHeld.
  const Row rows[] = {
      {"record", true, false, true, record, true, false, " next"},
      {"held record", true, true, false, held, true, true, "\r\n Q: "},
      {"beginInput on an open line", true, true, false, begin, true, false, "\r\n"},
      {"beginInput on a held line", true, true, true, begin, true, false, ""},
      {"beginInput on a closed line", true, false, false, begin, false, false, ""},
      {"endInput", true, true, false, end, false, false, ""},
      {"completed input", true, true, true, input("1\n", true), false, false, ""},
      {"failed input", true, true, true, input("x\n", false), true, false, ""},
      {"failed input on an open line", true, true, false, input("x\n", false), true, false,
       "\r\n"},
      {"input in a split console", false, true, true, input("1\n", true), true, true, ""},
      {"failed input in a split console", false, true, false, input("x\n", false), true, false,
       ""},
      {"breakLine", true, true, true, breakLine, true, true, "\r\n"},
      {"breakLine on a closed line", true, false, false, breakLine, false, false, ""},
      {"closeLine", true, true, true, closeLine, false, true, "\r\n"},
      {"closeLine on a closed line", true, false, false, closeLine, false, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(row.terminals, row.terminals);
    // Set after startConsole, which would overwrite them, and before the event, whose effect
    // depends on them.
    console.lineOpen = row.lineOpen;
    console.lineHeld = row.lineHeld;
    row.event();
    EXPECT_EQ(row.lineOpenAfter, console.lineOpen);
    EXPECT_EQ(row.lineHeldAfter, console.lineHeld);
    EXPECT_BYTES(row.bytes, standardOutputBytes());
  }
}

}  // namespace

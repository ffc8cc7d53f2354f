/*
 * Runs the pause and its command start against a scripted platform and checks the bytes shown, the
 * command lines started and the number of reads. A case starts a console, queues what the input
 * gives, calls textio::pause and then looks at what the fake recorded. Keyboard and file input
 * follow different rules for long lines, failed reads and the end of input, so they are tested
 * apart. The last test calls textio::runCommand directly and follows the search for an
 * interpreter. The line state in textio::console is shared with the record writer, so it decides
 * how the question starts.
 */
#include "records/pause.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "records/field_input.h"
#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::ConsoleTest;
using testing_support::StartCall;
using textio::LayoutItem;
using textio::StartOutcome;
using textio::TextItem;

const std::string pauseText =
    "Pause - Please enter a blank line (to continue) or a DOS command.\r\n";

// The first item is the carriage byte, which steers the line advance and is not shown on a fresh
// line: this prompt shows as " Q: " and leaves its line held.
constexpr LayoutItem heldPrompt[] = {TextItem{" "}, TextItem{" Q: "}, textio::HoldLine{}};
constexpr LayoutItem lineRecord[] = {TextItem{" "}, TextItem{"line"}};

const std::string interpreter = "/sys/cmd";

class PauseTest : public ConsoleTest {
 protected:
  // A console whose command interpreter, named by COMSPEC, always starts.
  void startWithInterpreter(bool inputTerminal) {
    // Has to come first: the tables call this once a row, and counts such as one read per row hold
    // only because a new console begins with an empty record of calls.
    startConsole(inputTerminal, true);
    fake.setEnvironment("COMSPEC", interpreter);
    fake.setStartOutcome(interpreter, StartOutcome::Finished);
  }
  // The command lines the pause ran.
  std::vector<std::string> commandsRun() const {
    std::vector<std::string> lines;
    for (const StartCall& call : fake.starts()) {
      EXPECT_EQ(interpreter, call.program);
      EXPECT_EQ(2u, call.arguments.size());
      // EXPECT_EQ reports a wrong count but goes on, so this guard keeps the indexing below inside
      // the vector.
      if (call.arguments.size() == 2) {
        EXPECT_EQ("/c", call.arguments[0]);
        lines.push_back(call.arguments[1]);
      }
    }
    return lines;
  }
};

TEST_F(PauseTest, TextStartsOnALineOfItsOwn) {
  struct Row {
    const char* name;
    textio::Layout before;  // empty: nothing written before the pause
    std::string shown;
  };
  const Row rows[] = {
      {"new console", {}, pauseText},
      {"after a record", lineRecord, "line\r\n" + pauseText},
      {"after a held prompt", heldPrompt, " Q: \r\n" + pauseText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startWithInterpreter(true);
    fake.addInput("\n");
    if (!row.before.empty()) textio::writeLayout(textio::console, row.before);
    // The pause ends an open line without clearing the flag, and its own CR LF does not clear it
    // either. True therefore stays true after a record, and false stays false on a new console.
    const bool lineOpen = textio::console.lineOpen;
    textio::pause();
    EXPECT_BYTES(row.shown, standardOutputBytes());
    EXPECT_EQ(lineOpen, textio::console.lineOpen);
  }
}

// Since the line still counts as open after the pause, the next record puts its CR LF in front
// although the question already ended its line, and an empty line shows between them.
TEST_F(PauseTest, NextRecordBeginsWithItsLineAdvance) {
  startWithInterpreter(true);
  fake.addInput("\n");
  textio::writeLayout(textio::console, lineRecord);
  textio::pause();
  textio::writeLayout(textio::console, lineRecord);
  EXPECT_BYTES("line\r\n" + pauseText + "\r\nline", standardOutputBytes());
}

// Blanks, tabs and the line end are cut from the right only, and what is left runs if it has at
// least two bytes. "x  " shrinks to one byte and counts as blank, while "  x" keeps its leading
// blanks, has three bytes and runs.
TEST_F(PauseTest, LinesTypedAtTheKeyboard) {
  struct Row {
    std::string typed;  // empty: the read gives 0 bytes
    std::vector<std::string> run;
  };
  const Row rows[] = {
      {"\n", {}},
      {"\r\n", {}},
      {"   \n", {}},
      {"\t\t\n", {}},
      {"x  \n", {}},
      {"x\r\n", {}},
      {"", {}},
      {"dir   \n", {"dir"}},
      {"dir\r\n", {"dir"}},
      {"dir \t\r\n", {"dir"}},
      {"  x\n", {"  x"}},
      {"ab\n", {"ab"}},
      {"\tcopy a b\n", {"\tcopy a b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("typed \"" + testing_support::escapeBytes(row.typed) + "\"");
    startWithInterpreter(true);
    // At a terminal a read of 0 bytes answers like an empty line and the program goes on; from a
    // file the same read ends the program.
    if (row.typed.empty()) fake.addEndOfInput();
    else fake.addInput(row.typed);
    textio::pause();
    EXPECT_EQ(row.run, commandsRun());
    EXPECT_BYTES(pauseText, standardOutputBytes());  // written once, whatever was typed
    EXPECT_EQ(1u, fake.readCount());
  }
}

// The limit counts the line without its end. 128 bytes with CR LF make 130 and still fit in one
// read of 131; 129 bytes and LF also make 130, so that line's end is seen at once and the very
// next read answers the repeated question.
TEST_F(PauseTest, KeyboardLineLongerThan128BytesIsNotRun) {
  const std::string tooLong = "Pause - the line is longer than 128 bytes; it was not run.\r\n";
  struct Row {
    const char* name;
    std::vector<std::string> reads;  // what the terminal gives, read by read
    std::vector<std::string> run;
    std::string console;
  };
  const std::string a128(128, 'a');
  const std::string a129(129, 'a');
  const std::string a131(131, 'a');
  const std::vector<Row> rows = {
      {"128 bytes", {a128 + "\n"}, {a128}, pauseText},
      {"128 bytes and CR LF", {a128 + "\r\n"}, {a128}, pauseText},
      {"129 bytes", {a129 + "\n", "dir\n"}, {"dir"}, pauseText + tooLong + pauseText},
      // A read takes 131 bytes; the rest of the line comes in reads of its own and
      // is dropped, so that it never answers the next question.
      {"a long line", {a131, std::string(69, 'b') + "\n", "\n"}, {},
       pauseText + tooLong + pauseText},
      {"ended by Ctrl-D", {a131, "bbb", "\n"}, {}, pauseText + tooLong + pauseText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startWithInterpreter(true);
    // One addInput is one read here, for the fake does not join steps. That is how "bbb" arrives
    // as a short read without a line end, which closes the long line.
    for (const std::string& read : row.reads) fake.addInput(read);
    textio::pause();
    EXPECT_EQ(row.run, commandsRun());
    EXPECT_BYTES(row.console, standardOutputBytes());
    // Equal counts show that the whole script was consumed and that no further read was made.
    EXPECT_EQ(row.reads.size(), fake.readCount());
  }
}

TEST_F(PauseTest, FailedKeyboardReadIsAnEmptyLine) {
  startWithInterpreter(true);
  fake.addReadFailure(EIO);
  textio::pause();
  EXPECT_TRUE(fake.starts().empty());
  EXPECT_BYTES("", standardErrorBytes());
}

// Unlike a typed line, a long line from a file is cut to 128 bytes and run, without a message or a
// second question.
TEST_F(PauseTest, LinesFromAFile) {
  const std::string longLine = "echo " + std::string(195, 'b');  // 200 bytes
  struct Row {
    const char* name;
    std::string input;
    std::vector<std::string> run;
  };
  // In the double-byte rows, 0x95 leads and 0x5C trails. After 127 single bytes the pair takes
  // places 128 and 129, so the cut falls back to 127; after 126 it takes 127 and 128 and stays. In
  // the last row places 127 and 128 are one pair, 0x95 0x95, which only counting from the start
  // can tell from a lead byte at 128.
  const Row rows[] = {
      {"a line of 200 bytes", longLine + "\n7\n", {longLine.substr(0, 128)}},
      {"a line ending in CR LF", "dir  \r\n7\n", {"dir"}},
      // The byte after a CR belongs to the line end, whatever it is.
      {"a line ending in CR alone", "dir\rX7\n", {"dir"}},
      {"an empty line", "\n7\n", {}},
      {"a last line without its line end", "dir", {"dir"}},
      // The cut keeps a double-byte character whole, counted from the line's start.
      {"the cut splits a character", std::string(127, 'a') + "\x95\x5C" + "zz\n7\n",
       {std::string(127, 'a')}},
      {"the cut after a character", std::string(126, 'a') + "\x95\x5C" + "zz\n7\n",
       {std::string(126, 'a') + "\x95\x5C"}},
      {"a lead byte at the cut whose next byte cannot trail", std::string(127, 'a') + "\x95\x0Bz\n7\n",
       {std::string(127, 'a') + "\x95"}},
      {"characters up to the cut", "\x95\x5C" + std::string(125, 'a') + "\x95\x5C" + "\n7\n",
       {"\x95\x5C" + std::string(125, 'a')}},
      {"a trail byte that is a lead byte too", std::string(126, 'a') + "\x95\x95\x95\x5C\n7\n",
       {std::string(126, 'a') + "\x95\x95"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startWithInterpreter(false);
    fake.addInput(row.input);
    textio::pause();
    EXPECT_EQ(row.run, commandsRun());
    // Reading 7 from the next line proves that the pause took exactly one line, including the part
    // behind the cut. The row without a second line has nothing to read.
    if (row.input.find("7\n") != std::string::npos) {
      std::int32_t answer = 0;
      EXPECT_EQ(0, textio::readField(textio::IntField{2}, answer, textio::OnFailure::ReturnStatus));
      EXPECT_EQ(7, answer);
    }
  }
}

TEST_F(PauseTest, EndedFileEndsTheProgram) {
  struct Row {
    const char* name;
    bool readFails;
    std::string report;
  };
  const Row rows[] = {
      {"end of input", false, "\r\nrun-time error F6501: WRITE(CON)\r\n- end of input\r\n"},
      {"read error", true,
       "\r\nrun-time error F6500: WRITE(CON)\r\n- read error on standard input\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startWithInterpreter(false);
    // With nothing queued the fake gives an end of input, so the other row needs no step.
    if (row.readFails) fake.addReadFailure(EIO);
    EXPECT_EQ(1, endStatus([] { textio::pause(); }));
    EXPECT_BYTES(row.report, standardErrorBytes());
    EXPECT_TRUE(fake.starts().empty());
  }
}

using CommandTest = ConsoleTest;

// A COMSPEC with a slash is tried as it stands, one without is looked up along PATH. Then
// command.com is tried along PATH, and /bin/sh last. NotFound and AccessDenied move the search on;
// Finished and Failed stop it, so a command that may have run is not run again.
TEST_F(CommandTest, InterpreterOrder) {
  using enum StartOutcome;
  struct Row {
    const char* name;
    const char* comspec;  // null: not set
    const char* path;     // null: not set
    std::vector<std::pair<std::string, StartOutcome>> outcomes;
    std::vector<std::string> started;
  };
  const Row rows[] = {
      {"COMSPEC starts", "/x/cmd", "/p1:/p2", {{"/x/cmd", Finished}}, {"/x/cmd"}},
      {"COMSPEC fails otherwise", "/x/cmd", "/p1", {{"/x/cmd", Failed}}, {"/x/cmd"}},
      {"along PATH",
       "/x/cmd",
       "/p1:/p2:/p3",
       {{"/x/cmd", NotFound}, {"/p1/command.com", AccessDenied}, {"/p2/command.com", Finished}},
       {"/x/cmd", "/p1/command.com", "/p2/command.com"}},
      {"no COMSPEC", nullptr, "/p1", {{"/p1/command.com", Finished}}, {"/p1/command.com"}},
      {"an empty entry is the current directory", nullptr, "/p1::/p2", {},
       {"/p1/command.com", "./command.com", "/p2/command.com", "/bin/sh"}},
      {"COMSPEC without a slash goes along PATH", "cmd", "/p1:/p2", {{"/p2/cmd", Finished}},
       {"/p1/cmd", "/p2/cmd"}},
      {"empty COMSPEC", "", "/p1", {}, {"/p1/command.com", "/bin/sh"}},
      {"unset PATH: the default search path", "cmd", nullptr, {},
       {"/bin/cmd", "/usr/bin/cmd", "/bin/command.com", "/usr/bin/command.com", "/bin/sh"}},
      {"nothing found", "/x/cmd", "/p1:/p2", {},
       {"/x/cmd", "/p1/command.com", "/p2/command.com", "/bin/sh"}},
      {"PATH dirs denied", nullptr, "/p1", {{"/p1/command.com", AccessDenied}},
       {"/p1/command.com", "/bin/sh"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    startConsole(true, true);
    // Null leaves the variable unset, while "" sets it to nothing; both then go straight to
    // command.com.
    if (row.comspec) fake.setEnvironment("COMSPEC", row.comspec);
    if (row.path) fake.setEnvironment("PATH", row.path);
    for (const auto& [program, outcome] : row.outcomes) fake.setStartOutcome(program, outcome);
    textio::runCommand("dir a");
    std::vector<std::string> started;
    for (const StartCall& call : fake.starts()) {
      started.push_back(call.program);
      // The shell takes its own option form, and "--" ends the options so that a command beginning
      // with a dash is still read as the command.
      const std::vector<std::string> arguments =
          call.program == "/bin/sh" ? std::vector<std::string>{"-c", "--", "dir a"}
                                    : std::vector<std::string>{"/c", "dir a"};
      EXPECT_EQ(arguments, call.arguments);
    }
    EXPECT_EQ(row.started, started);
  }
}

}  // namespace

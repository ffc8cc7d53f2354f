// The programs the calculator starts: the command typed at a pause, and lp for a
// report. A typed Ctrl-C or Ctrl-\ is for the command that runs, not for the
// calculator, and the command gets SIGINT and SIGQUIT as the calculator got them;
// without PATH the search takes the system's default path, never the current
// directory; a line that starts with '-' is a command for the shell.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

// Once the command has ended, the calculator takes the interrupt again.
TEST(StartedProgram, InterruptAtTheKeyboardEndsThePauseCommandOnly) {
  const std::string stop = afterMenuPrompt + "3\n" + stopText + crlf;
  struct Row {
    const char* name;
    std::string key;         // typed while the command runs
    std::string menuAnswer;  // typed at the after-report menu
    int signal;              // that ended the calculator; 0: it stopped with status 0
  };
  const std::vector<Row> rows = {
      {"Ctrl-C", "\x03", "3\n", 0},
      {"Ctrl-\\", "\x1c", "3\n", 0},
      {"Ctrl-C, then Ctrl-C at the menu", "\x03", "\x03", SIGINT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    // Longer than the run's time limit: only the interrupt lets the dialogue go on.
    const std::string interpreter =
        directory.writeFile("interpreter",
                            "#!/bin/sh\necho started\n/bin/sleep 30\necho finished > '" +
                                directory.path() + "/finished'\n",
                            true);
    std::vector<TerminalStep> steps = stepsToThePause(cp932Prompts, "2");
    steps.push_back({pauseText + crlf, "wait\n"});
    steps.push_back({"started\n", row.key});
    steps.push_back({afterMenuPrompt, row.menuAnswer});
    TerminalOptions options;
    options.environment = {{"COMSPEC", interpreter}};
    TerminalResult result = runAtTerminal(steps, options);
    // A row whose awaited text never came has used up the whole time limit; the
    // rest would only do the same.
    ASSERT_FALSE(result.timedOut);
    EXPECT_BYTES("", directory.readFile("finished"));
    if (row.signal != 0) {
      EXPECT_TRUE(result.signaled);
      EXPECT_EQ(row.signal, result.signal);
      continue;
    }
    EXPECT_FALSE(result.signaled) << "signal " << result.signal;
    EXPECT_EQ(0, result.exitStatus);
    ASSERT_GE(result.output.size(), stop.size());
    EXPECT_BYTES(stop, result.output.substr(result.output.size() - stop.size()));
  }
}

// The command typed at a pause gets SIGINT and SIGQUIT as the calculator was started
// with them: at their defaults, or ignored when a parent (a script's `trap '' INT
// QUIT`) left them so, as system(3) does; nothing else ignored or blocked. With
// SIGCHLD ignored by the parent the pause still waits for the command, whose output
// comes before the after-report menu although it sleeps first.
TEST(StartedProgram, CommandGetsTheInterruptsAsTheCalculatorGotThem) {
  struct Row {
    const char* name;
    std::vector<int> ignored;  // at the calculator's start
    const char* commandIgnores;  // the command's mask of ignored signals, in hex
  };
  const std::vector<Row> rows = {
      {"none ignored", {}, "0000000000000000"},
      {"SIGINT and SIGQUIT ignored", {SIGINT, SIGQUIT}, "0000000000000006"},
      {"SIGQUIT ignored", {SIGQUIT}, "0000000000000004"},
      {"SIGCHLD ignored", {SIGCHLD}, "0000000000000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    const std::string interpreter = directory.writeFile(
        "interpreter",
        // Only the standard signals, 1 to 31: those from 32 up are the C library's
        // own, which no test can set, and a parent may have left them ignored.
        "#!/bin/sh\n/bin/sleep 0.3\n"
        "while read -r name value; do case $name in SigBlk:|SigIgn:)\n"
        "  printf '%s\\t%016x\\n' \"$name\" $((0x$value & 0x7fffffff));; esac\n"
        "done < /proc/self/status\n",
        true);
    RunOptions options(firstExampleAnswers + "show\n3\n");
    options.environment = {{"COMSPEC", interpreter}};
    options.ignoredSignals = row.ignored;
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                     "SigBlk:\t0000000000000000\nSigIgn:\t" + row.commandIgnores + "\n" +
                     afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// With no interpreter of the DOS kind the line goes to /bin/sh, after "--": a line
// that starts with '-' is a command (here one found along PATH), not an option.
TEST(StartedProgram, LineThatStartsWithADashIsACommandForTheShell) {
  TemporaryDirectory directory;
  directory.writeFile("-x", "#!/bin/sh\nprintf '[-x ran with %s]\\r\\n' \"$*\"\n", true);
  RunOptions options(firstExampleAnswers + "-x one\n3\n");
  options.environment = {{"PATH", directory.path()}};
  RunResult result = runProgram(options);
  EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                   "[-x ran with one]\r\n" + afterMenuAfterPause + redirectedStop,
               result.output);
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

// Whether an executable lp is on the system's default search path, which the
// program takes when PATH is unset.
bool systemHasLp() {
  std::string path(256, '\0');
  path.resize(confstr(_CS_PATH, path.data(), path.size()) - 1);
  for (std::size_t from = 0;;) {
    std::size_t colon = path.find(':', from);
    std::string directory = path.substr(from, colon - from);
    if (access((directory + "/lp").c_str(), X_OK) == 0) return true;
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

// A command.com and an lp in the working directory, each leaving a mark when run; no
// PATH at all. The pause's line goes to the POSIX shell, and the report to whatever
// lp the default path holds (none on a machine without a spooler).
TEST(StartedProgram, WithoutPathNothingInTheCurrentDirectoryIsStarted) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
  };
  const std::vector<Row> rows = {
      {"no COMSPEC", {}},
      {"COMSPEC a bare name", {{"COMSPEC", "command.com"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    for (const char* name : {"command.com", "lp"}) {
      directory.writeFile(name,
                          "#!/bin/sh\n/bin/cat > /dev/null\necho ran > '" + directory.path() + "/" +
                              name + " ran'\n",
                          true);
    }
    RunOptions options("1\n20\n10000\n1\n80\nprintf '[sh]\\r\\n'\n3\n");
    options.withoutPath = true;
    options.workingDirectory = directory.path();
    options.environment = row.environment;
    // A spooler of the system, if there is one, finds no scheduler and prints nothing.
    options.environment.push_back({"CUPS_SERVER", directory.path() + "/no-scheduler"});
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + crlf + " " + crlf + paperMessageText + crlf +
                     pauseText + crlf + "[sh]\r\n" + afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_BYTES("", directory.readFile("command.com ran"));
    EXPECT_BYTES("", directory.readFile("lp ran"));
    if (!systemHasLp()) {
      EXPECT_BYTES(
          "PRN: no printer: descriptor 4 is not open and lp could not be started; report not "
          "printed\r\n" +
              printedReport(firstExample),
          result.errorOutput);
    }
    EXPECT_EQ(0, result.exitStatus);
  }
}

}  // namespace
}  // namespace e2e

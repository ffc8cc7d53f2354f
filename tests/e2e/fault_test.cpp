// The built program when what it is connected to misbehaves: input that is not there
// yet or fails, output that is taken slowly, a terminal that hangs up, a spooler that
// ends badly or never, command interpreters that cannot be run, a huge search path
// and environment, and a standard error that cannot be written.

#include <signal.h>
#include <sys/types.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "calc/dialogue.h"
#include "door/posix_platform.h"
#include "door/terminal_presentation.h"
#include "records/channel.h"
#include "records/output.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

using testing_support::utf8;

const std::string readErrorReport =
    "\r\nrun-time error F6500: READ(CON)\r\n- read error on standard input\r\n";
const std::string endOfInputReport = "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n";
// At the pause the report names the statement of the pause text's output.
const std::string readErrorAtThePauseReport =
    "\r\nrun-time error F6500: WRITE(CON)\r\n- read error on standard input\r\n";

// The first example shown, then the stop: the whole console of a redirected run of
// firstExampleAnswers, the blank line for the pause and 3.
const std::string firstExampleConsole = opening + redirectedQuestions +
                                        redirectedShownReport(firstExample) + afterMenuAfterPause +
                                        redirectedStop;

// Connecting the printer ends the console's open line; the blank line then still
// continues the held prompt (its carriage-control blank); the paper message and the
// pause follow.
const std::string redirectedPaperMessage =
    crlf + " " + crlf + paperMessageText + crlf + pauseText + crlf;

// The prompts of a first pass with each one's answer, in order.
struct Answer {
  std::string prompt;
  std::string line;
};
const std::vector<Answer> firstExampleDialogue = {
    {printOptionsPrompt, "2\n"}, {baseTemperaturePrompt, "20\n"}, {baseLengthPrompt, "10000\n"},
    {materialPrompt, "1\n"},     {maxTemperaturePrompt, "80\n"},  {pauseText + crlf, "\n"},
    {afterMenuPrompt, "3\n"},
};

std::string answersOf(const std::vector<Answer>& dialogue) {
  std::string answers;
  for (const Answer& answer : dialogue) answers += answer.line;
  return answers;
}

// A parent that left standard input non-blocking, and nothing typed yet: each read
// finds EAGAIN. The program waits for the bytes in poll, so the session comes out as
// with the bytes all there at once, and the waiting costs next to no CPU time beyond
// what that run takes (a program retrying the read at once would use about all of it).
TEST(FaultInput, WaitsForAnEmptyNonBlockingInputWithoutSpinning) {
  const std::string answers = answersOf(firstExampleDialogue);
  std::vector<InputHold> eachAnswerLate;
  std::size_t offset = 0;
  for (const Answer& answer : firstExampleDialogue) {
    eachAnswerLate.push_back({offset, answer.prompt, 250});
    offset += answer.line.size();
  }
  struct Row {
    const char* name;
    std::vector<InputHold> holds;
  };
  const std::vector<Row> rows = {
      {"everything at once", {}},
      {"everything 1.5 s after the first prompt", {{0, printOptionsPrompt, 1500}}},
      // "2\n2", then "0\n..." a second later: the read for the line's rest waits too.
      {"a line cut by a 1 s wait", {{3, printOptionsPrompt, 1000}}},
      {"each answer 0.25 s after its prompt", eachAnswerLate},
  };
  // The CPU time of the first run, whose input is all there at once: the program's
  // own work, which a build with the sanitizers makes large. A run whose input is
  // held back 1 s or more spends about as much: a read that spun would spend the wait.
  double atOnceCpuSeconds = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunOptions options(answers, InputKind::Pipe);
    options.inputNonBlocking = true;
    options.inputHolds = row.holds;
    RunResult result = runProgram(options);
    EXPECT_BYTES(firstExampleConsole, result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
    if (atOnceCpuSeconds < 0) atOnceCpuSeconds = result.cpuSeconds;
    EXPECT_LT(result.cpuSeconds, atOnceCpuSeconds + 0.3)
        << "CPU seconds, against " << atOnceCpuSeconds << " where the input is there at once";
  }
}

// Standard output and descriptor 4 non-blocking, on pipes that are read slowly and
// get far more than a pipe holds: 1,001 printed reports and the dialogue around
// them, over 400 KiB on each, which take over a second to be read. A write that
// meets a full pipe waits in poll and goes on where it stopped: every byte comes, in
// order, the same as the session gives into files, and the waiting costs next to no
// CPU time beyond what the same session takes into files.
TEST(FaultOutput, NonBlockingPipesReadSlowlyGetEveryByteInOrder) {
  std::string answers = "1\n20\n10000\n1\n80\n\n";
  for (int change = 0; change < 1000; ++change)
    answers += "1\n4\n" + std::to_string(81 + change % 200) + "\n\n";
  answers += "3\n";

  RunOptions intoFiles(answers);
  intoFiles.outputFile = true;
  intoFiles.printerFile = true;
  RunResult reference = runProgram(intoFiles);
  ASSERT_EQ(0, reference.exitStatus);
  ASSERT_GT(reference.output.size(), 64u * 1024u);
  ASSERT_GT(reference.printed.size(), 64u * 1024u);
  // The printed bytes are the reports, the first and the last among them.
  ASSERT_EQ(0u, reference.printed.find(printedReport(firstExample)));
  const ReportValues last{utf8(u8"鋼  板(SPCC)"), "20.00", "10000.00", "280.00", "10031.72", "31.72"};
  const std::string lastReport = printedReport(last);
  ASSERT_GE(reference.printed.size(), lastReport.size());
  EXPECT_BYTES(lastReport, reference.printed.substr(reference.printed.size() - lastReport.size()));

  RunOptions intoPipes(answers);
  intoPipes.printerPipe = true;
  intoPipes.outputsNonBlocking = true;
  intoPipes.readSlowly = true;
  RunResult result = runProgram(intoPipes);
  EXPECT_BYTES(reference.output, result.output);
  EXPECT_BYTES(reference.printed, result.printed);
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
  EXPECT_LT(result.cpuSeconds, reference.cpuSeconds + 0.3);
}

// Standard input that gives a read error: a directory (EISDIR) at once, or a socket
// whose other end resets the connection once the dialogue has come to a prompt
// (ECONNRESET). Each kind of prompt ends the program with the read failure and
// status 1; the console's open line is ended as at an end of input. (A directory
// can give no answers, so it reaches only the print question.)
TEST(FaultInput, ReadErrorAtEachKindOfPromptEndsTheProgram) {
  const std::string toBaseTemperature = opening + " " + crlf + baseTemperaturePrompt;
  const std::string toMaterial = toBaseTemperature + " " + crlf + baseLengthPrompt + " " +
                                 clearScreen + catalogueRecords + crlf + materialPrompt;
  const std::string toPause = opening + redirectedQuestions + redirectedShownReport(firstExample);
  const std::string toAfterMenu = toPause + afterMenuAfterPause;
  struct Row {
    const char* name;
    InputKind kind;
    std::string answers;
    std::string failsAfter;  // for the socket
    std::string output;
    std::string errors;
  };
  const std::vector<Row> rows = {
      {"directory at the print question", InputKind::Directory, "", "", opening + crlf,
       readErrorReport},
      {"reset at the print question", InputKind::FailingSocket, "", printOptionsPrompt,
       opening + crlf, readErrorReport},
      {"reset at the base temperature", InputKind::FailingSocket, "2\n", baseTemperaturePrompt,
       toBaseTemperature + crlf, readErrorReport},
      {"reset at the base length", InputKind::FailingSocket, "2\n20\n", baseLengthPrompt,
       toBaseTemperature + " " + crlf + baseLengthPrompt + crlf, readErrorReport},
      {"reset at the material", InputKind::FailingSocket, "2\n20\n10000\n", materialPrompt,
       toMaterial + crlf, readErrorReport},
      {"reset at the max temperature", InputKind::FailingSocket, "2\n20\n10000\n1\n",
       maxTemperaturePrompt, opening + redirectedQuestions + crlf, readErrorReport},
      {"reset at the pause", InputKind::FailingSocket, firstExampleAnswers, pauseText,
       toPause + crlf, readErrorAtThePauseReport},
      {"reset at the after-report menu", InputKind::FailingSocket, firstExampleAnswers + "\n",
       afterMenuPrompt, toAfterMenu + crlf, readErrorReport},
      {"reset at the change menu", InputKind::FailingSocket, firstExampleAnswers + "\n1\n",
       changeMenuPrompt,
       toAfterMenu + " " + clearScreen + changeMenuRecords + crlf + changeMenuPrompt + crlf,
       readErrorReport},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunOptions options(row.answers, row.kind);
    options.inputFailsAfter = row.failsAfter;
    RunResult result = runProgram(options);
    EXPECT_BYTES(row.output, result.output);
    EXPECT_BYTES(row.errors, result.errorOutput);
    EXPECT_FALSE(result.signaled) << "signal " << result.signal;
    EXPECT_EQ(1, result.exitStatus);
  }
}

// A terminal that hangs up (its master side closed), with SIGHUP ignored as under
// nohup. While the program waits at a prompt: the read that fails (EIO) ends the
// program with status 1 straight away. While a pause's command runs: the read after
// it finds the hung-up terminal, which gives nothing, and ends the program as an end
// of input; nothing may ask again for ever. Standard error is a pipe here, so the
// report can still be read.
TEST(FaultTerminal, HangUpEndsTheProgramWithoutLooping) {
  std::vector<TerminalStep> toThePause = stepsToThePause(cp932Prompts, "2");
  toThePause.push_back({pauseText + crlf, ""});
  std::vector<TerminalStep> duringACommand = stepsToThePause(cp932Prompts, "2");
  duringACommand.push_back({pauseText + crlf, "wait\n"});
  duringACommand.push_back({"started\n", ""});
  std::vector<TerminalStep> toTheAfterMenu = stepsToThePause(cp932Prompts, "2");
  toTheAfterMenu.push_back({pauseText + crlf, "\n"});
  toTheAfterMenu.push_back({afterMenuPrompt, ""});
  std::vector<TerminalStep> toTheChangeMenu = toTheAfterMenu;
  toTheChangeMenu.back().send = "1\n";
  toTheChangeMenu.push_back({changeMenuPrompt, ""});
  struct Row {
    const char* name;
    std::vector<TerminalStep> steps;  // the last one types nothing: the hang-up comes there
    std::string errors;
  };
  // (A hang-up before the program's first read cannot be made: forkpty's child, which
  // becomes the program, fails to take a terminal that has hung up already.)
  const std::vector<Row> rows = {
      {"at the print question", {{printOptionsPrompt, ""}}, readErrorReport},
      {"at the base temperature",
       {{printOptionsPrompt, "2\n"}, {baseTemperaturePrompt, ""}},
       readErrorReport},
      {"at the material",
       {{printOptionsPrompt, "2\n"},
        {baseTemperaturePrompt, "20\n"},
        {baseLengthPrompt, "10000\n"},
        {materialPrompt, ""}},
       readErrorReport},
      // At a terminal the pause takes a failed read as a blank line and goes on; the
      // after-report menu's read then gets nothing from the hung-up terminal (no longer
      // a terminal) and ends the program as an end of input.
      {"at the pause", toThePause, endOfInputReport},
      // The command reads the terminal until the hang-up ends it.
      {"while the pause's command runs", duringACommand, endOfInputReport},
      {"at the after-report menu", toTheAfterMenu, readErrorReport},
      {"at the change menu", toTheChangeMenu, readErrorReport},
  };
  TemporaryDirectory directory;
  TerminalOptions options;
  options.environment = {
      {"COMSPEC", directory.writeFile("interpreter",
                                      "#!/bin/sh\necho started\n/bin/cat > /dev/null 2>&1\n",
                                      true)}};
  options.hangupIgnored = true;
  // The CPU time of the same program typed at to its stop, with no hang-up: its own
  // work, which a build with the sanitizers makes large. A run that hangs up spends
  // no more: a read that went on failing at the hung-up terminal would spend seconds.
  std::vector<TerminalStep> toTheStop = toTheAfterMenu;
  toTheStop.back().send = "3\n";
  const TerminalResult stopped = runAtTerminal(toTheStop, options);
  ASSERT_FALSE(stopped.timedOut);
  ASSERT_EQ(0, stopped.exitStatus);
  options.hangUpAfterSteps = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalResult result = runAtTerminal(row.steps, options);
    EXPECT_FALSE(result.timedOut);
    EXPECT_BYTES(row.errors, result.errorOutput);
    EXPECT_FALSE(result.signaled) << "signal " << result.signal;
    EXPECT_EQ(1, result.exitStatus);
    EXPECT_LT(result.cpuSeconds, stopped.cpuSeconds + 0.3)
        << "CPU seconds, against " << stopped.cpuSeconds << " of a run to the stop";
  }
}

// The process ids that a file of lines holds.
std::vector<pid_t> pidsIn(const std::string& lines) {
  std::vector<pid_t> pids;
  std::istringstream in(lines);
  for (long pid; in >> pid;) pids.push_back(static_cast<pid_t>(pid));
  return pids;
}

// Kills, when it goes, every spooler whose pid its directory's file "pids" holds.
class LeftSpoolers {
 public:
  explicit LeftSpoolers(const TemporaryDirectory& directory) : directory_(directory) {}
  ~LeftSpoolers() {
    for (pid_t pid : pidsIn(directory_.readFile("pids"))) kill(pid, SIGKILL);
  }
  LeftSpoolers(const LeftSpoolers&) = delete;
  LeftSpoolers& operator=(const LeftSpoolers&) = delete;

 private:
  const TemporaryDirectory& directory_;
};

// The program as main puts it together, but on a POSIX platform whose wait for lp
// (and for the PDF filter) is 1 s instead of 30, with that filter: for runProgram's
// inProcess. The tests' own executable has no filter beside it; the one beside the
// program is named.
void programWaitingOneSecondForLpWith(const std::string& filter) {
  static const std::unique_ptr<textio::Platform> posix = textio::makePosixPlatform(1, filter);
  static textio::TerminalPresentation presentation(*posix, textio::localeIsUtf8());
  textio::usePlatform(presentation);
  textio::setUpConsole();
  calc::runDialogue();
}

// The same with the filter beside the program, named before the run (the run's
// environment no longer says which program is under test).
std::function<void()> programWaitingOneSecondForLp() {
  return [filter = layoutFilterPath()] { programWaitingOneSecondForLpWith(filter); };
}

// Two reports printed through lp, each with a spooler that does not take the job:
// the dialogue goes on past each, the second report starting an lp of its own. The
// wait for lp is 1 s in these runs.
TEST(FaultPrinter, DialogueGoesOnWhateverTheSpoolerDoes) {
  const std::string answers = "1\n20\n10000\n1\n80\n\n1\n4\n100\n\n3\n";
  const std::string console = opening + redirectedQuestions + redirectedPaperMessage +
                              afterMenuAfterPause + " " + clearScreen + changeMenuRecords + crlf +
                              changeMenuPrompt + " " + crlf + maxTemperaturePrompt +
                              redirectedPaperMessage + afterMenuAfterPause + redirectedStop;
  struct Row {
    const char* name;
    std::string script;  // after the line that keeps the pid
    std::string notice;  // for each report
    bool leftRunning;    // lp still runs after the program's end
  };
  const std::vector<Row> rows = {
      // The job's bytes meet a closed pipe (EPIPE): not a failure of the program.
      {"lp ends at once with status 0, reading nothing", "exit 0\n", "", false},
      {"lp ends at once with status 3, reading nothing", "exit 3\n",
       "PRN: lp ended with status 3; report not printed\r\n", false},
      // Its standard output and error go elsewhere, so that they do not keep the test's
      // pipe of the program's standard error open.
      {"lp never reads and never ends", "exec /bin/sleep 60 > /dev/null 2>&1\n",
       "PRN: lp did not end within 1 seconds; the report may not be printed\r\n", true},
  };
  // The CPU time of the first run, whose lp ends at once: the program's own work and
  // the layout filter's, which a build with the sanitizers makes large. A run that
  // waits for lp (1 s a report) spends about as much: a wait that polled would spend
  // its seconds too.
  double atOnceCpuSeconds = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory spooler;
    LeftSpoolers killedAtTheEnd(spooler);
    spooler.writeFile("lp", "#!/bin/sh\necho $$ >> '" + spooler.path() + "/pids'\n" + row.script,
                      true);
    RunOptions options(answers);
    options.environment = {{"PATH", spooler.path()}};
    options.inProcess = programWaitingOneSecondForLp();
    RunResult result = runProgram(options);
    EXPECT_BYTES(console, result.output);
    // Each notice is followed by its report, in Shift-JIS.
    // Where the filter cannot lay a job out, each job has that notice first.
    std::string told;
    for (const ReportValues* report : {&firstExample, &firstExampleAtMax100}) {
      told += layoutNotice();
      if (!row.notice.empty()) told += row.notice + printedReport(*report);
    }
    EXPECT_BYTES(told, result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
    if (atOnceCpuSeconds < 0) atOnceCpuSeconds = result.cpuSeconds;
    EXPECT_LT(result.cpuSeconds, atOnceCpuSeconds + 0.4)
        << "CPU seconds, against " << atOnceCpuSeconds << " where lp ends at once";
    const std::vector<pid_t> pids = pidsIn(spooler.readFile("pids"));
    EXPECT_EQ(2u, pids.size());
    if (row.leftRunning) {
      for (pid_t pid : pids) EXPECT_EQ(0, kill(pid, 0)) << "lp " << pid << " is gone";
    }
  }
}

// An lp still running when its job's wait ran out becomes a zombie once it ends; the
// calculator reaps it, without waiting, when it next starts an lp or a pause's
// command. The first lp runs until a pause's command ("free") lets it go, and that
// command waits for it to end; then the next lp, or the next pause's command, tells
// what became of it. (A report is printed after its pause; at the end of the
// program the same reaping leaves nothing to be seen.)
TEST(FaultPrinter, SpoolerLeftRunningIsReapedAtTheNextJobOrPause) {
  // The state letter of the first lp (Z for a zombie), or "gone".
  const std::string probe =
      "probe() {\n"
      "  read -r first < \"$dir/pids\"; state=gone\n"
      "  [ -r /proc/$first/status ] && while read -r key value rest; do\n"
      "    [ \"$key\" = State: ] && state=$value\n"
      "  done < /proc/$first/status\n"
      "  echo \"[lp $state]\" >> \"$dir/probes\"\n"
      "}\n";
  const std::string firstPrinted = "1\n20\n10000\n1\n80\n\n";
  const std::string shownAgain = "2\n2\n20\n10000\n1\n80\n";
  struct Row {
    const char* name;
    std::string answers;
  };
  const std::vector<Row> rows = {
      // The second report's lp tells.
      {"the next print job", firstPrinted + "1\n4\n100\nfree\n3\n"},
      // No lp is started between the two pauses.
      {"the next pause", firstPrinted + shownAgain + "free\n" + shownAgain + "look\n3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    LeftSpoolers killedAtTheEnd(directory);
    const std::string head = "#!/bin/sh\ndir='" + directory.path() + "'\n" + probe;
    // Each lp after the first finds the file "release", tells and ends.
    directory.writeFile("lp",
                        head + "echo $$ >> \"$dir/pids\"\n"
                               "if [ -e \"$dir/release\" ]; then probe; exit 0; fi\n"
                               "while [ ! -e \"$dir/release\" ]; do /bin/sleep 0.05; done\n",
                        true);
    const std::string interpreter = directory.writeFile(
        "interpreter",
        head + "if [ \"$2\" = free ]; then\n"
               "  : > \"$dir/release\"; read -r first < \"$dir/pids\"\n"
               "  for i in $(seq 100); do probe; case $(cat \"$dir/probes\") in *Z*) break;; esac;"
               " rm \"$dir/probes\"; /bin/sleep 0.05; done\n"
               "else probe; fi\n",
        true);
    RunOptions options(row.answers);
    options.environment = {{"PATH", directory.path() + ":/usr/bin:/bin"}, {"COMSPEC", interpreter}};
    options.inProcess = programWaitingOneSecondForLp();
    RunResult result = runProgram(options);
    EXPECT_BYTES("[lp Z]\n[lp gone]\n", directory.readFile("probes"));
    EXPECT_EQ(0u, result.errorOutput.find(
                      layoutNotice() +
                      "PRN: lp did not end within 1 seconds; the report may not be printed\r\n"));
    EXPECT_EQ(0, result.exitStatus);
  }
}

// A pause reaps an lp left running by an earlier job whatever is typed there, an
// empty line included: a watcher that the first pause's command starts tells on
// standard output when the ended lp is gone, which must be while the dialogue waits
// for its next answer, held back until 4 s after the start (the first job's wait for
// lp is 1 s of them), not at the program's end.
TEST(FaultPrinter, SpoolerLeftRunningIsReapedAtAPauseWithAnEmptyLine) {
  TemporaryDirectory directory;
  LeftSpoolers killedAtTheEnd(directory);
  const std::string head = "#!/bin/sh\ndir='" + directory.path() + "'\n";
  directory.writeFile("lp",
                      head + "echo $$ >> \"$dir/pids\"\n"
                             "while [ ! -e \"$dir/release\" ]; do /bin/sleep 0.05; done\n",
                      true);
  const std::string interpreter = directory.writeFile(
      "interpreter",
      head + ": > \"$dir/release\"; read -r first < \"$dir/pids\"\n"
             // Back to the dialogue once that lp has ended, unreaped.
             "for i in $(seq 100); do\n"
             "  grep -q '^State:.*Z' /proc/$first/status 2>/dev/null && break; /bin/sleep 0.05\n"
             "done\n"
             "( for i in $(seq 100); do\n"
             "    [ -e /proc/$first ] || { echo '[lp reaped]'; exit 0; }; /bin/sleep 0.05\n"
             "  done ) &\n",
      true);
  const std::string shownAgain = "2\n2\n20\n10000\n1\n80\n";
  const std::string answers = "1\n20\n10000\n1\n80\n\n" + shownAgain + "free\n" + shownAgain + "\n";
  RunOptions options(answers + "3\n", InputKind::Pipe);
  options.inputHolds = {{answers.size(), "", 4000}};
  options.environment = {{"PATH", directory.path() + ":/usr/bin:/bin"}, {"COMSPEC", interpreter}};
  options.inProcess = programWaitingOneSecondForLp();
  RunResult result = runProgram(options);
  const std::size_t reaped = result.output.find("[lp reaped]");
  ASSERT_NE(std::string::npos, reaped) << "the ended lp was never reaped";
  EXPECT_LT(reaped, result.output.find(stopText)) << "the ended lp was reaped only at the end";
  EXPECT_EQ(0, result.exitStatus);
}

// A filter that never ends, or a job that lp never reads and that its pipe cannot
// hold, does not hold up the dialogue beyond the wait (1 s here): a filter still
// running then is ended, and the job goes as text; an lp that has not taken its job
// is left running, and the report follows its notice.
TEST(FaultPrinter, NeitherFilterNorLpHoldsTheDialogueUp) {
  struct Row {
    const char* name;
    std::string filter;  // after the line that keeps the pid
    std::string spooler;
    std::string told;
    bool jobTaken;
  };
  const std::string report = cp932ToUtf8(printedReport(firstExample));  // the job as text
  const std::vector<Row> rows = {
      // Its standard output still the pipe that the calculator reads.
      {"the filter never reads and never ends", "exec /bin/sleep 60 2>/dev/null\n",
       "/bin/cat > \"$dir/job\"\n", laidOutAsTextNotice, true},
      {"lp never reads a job larger than its pipe",
       "/bin/cat > /dev/null\nprintf '%%PDF-'\nexec /bin/head -c 1000000 /dev/zero\n",
       "exec /bin/sleep 60 > /dev/null 2>&1\n",
       "PRN: lp did not end within 1 seconds; the report may not be printed\r\n" +
           printedReport(firstExample),
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    LeftSpoolers killedAtTheEnd(directory);
    auto head = [&](const std::string& name) {
      return "#!/bin/sh\ndir='" + directory.path() + "'\necho $$ >> \"$dir/pids\"\necho $$ > \"$dir/" +
             name + "\"\n";
    };
    directory.writeFile("lp", head("lp-pid") + row.spooler, true);
    const std::string filter = directory.writeFile("filter", head("filter-pid") + row.filter, true);
    RunOptions options("1\n20\n10000\n1\n80\n\n3\n");
    options.environment = {{"PATH", directory.path()}};
    options.inProcess = [filter] { programWaitingOneSecondForLpWith(filter); };
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + redirectedPaperMessage + afterMenuAfterPause +
                     redirectedStop,
                 result.output);
    EXPECT_BYTES(row.told, result.errorOutput);
    EXPECT_BYTES(row.jobTaken ? report : "", directory.readFile("job"));
    EXPECT_EQ(0, result.exitStatus);
    // The filter has been ended and reaped; lp has not.
    const std::vector<pid_t> filterPid = pidsIn(directory.readFile("filter-pid"));
    const std::vector<pid_t> lpPid = pidsIn(directory.readFile("lp-pid"));
    ASSERT_EQ(1u, filterPid.size());
    ASSERT_EQ(1u, lpPid.size());
    EXPECT_NE(0, kill(filterPid[0], 0)) << "the filter " << filterPid[0] << " is still there";
    if (!row.jobTaken) {
      EXPECT_EQ(0, kill(lpPid[0], 0)) << "lp " << lpPid[0] << " is gone";
    }
  }
}

// What may stand where the pause's command is looked for, and cannot be run.
enum class Candidate {
  Directory,
  NotExecutable,      // a good script without the run bit (EACCES)
  NoInterpreterLine,  // run bit set, plain shell text (ENOEXEC)
  Interpreter,        // a script that shows its name and arguments
};

void place(const TemporaryDirectory& directory, const std::string& name, Candidate kind) {
  const std::string interpreter =
      "#!/bin/sh\n"
      "printf '[%s]' \"${0##*/}\" \"$@\"\n"
      "printf '\\r\\n'\n";
  switch (kind) {
    case Candidate::Directory:
      directory.makeDirectory(name);
      break;
    case Candidate::NotExecutable:
      directory.writeFile(name, interpreter, false);
      break;
    case Candidate::NoInterpreterLine:
      directory.writeFile(name, "printf '[no interpreter line]\\r\\n'\n", true);
      break;
    case Candidate::Interpreter:
      directory.writeFile(name, interpreter, true);
      break;
  }
}

// A COMSPEC or a command.com that cannot be run is passed over for the next
// candidate: command.com along PATH, then the POSIX shell.
TEST(FaultCommand, InterpreterThatCannotBeRunPassesToTheNext) {
  const std::string line = "printf '[sh]\\r\\n'";
  const std::string byCommandCom = "[command.com][/c][" + line + "]\r\n";
  const std::string byShell = "[sh]\r\n";
  struct Placed {
    std::string name;  // under the test's directory, in one of a, b, c and d
    Candidate kind;
  };
  struct Row {
    const char* name;
    std::string comspec;  // empty: none; a name with a slash is under the test's directory
    std::vector<Placed> files;
    std::string commandOutput;
  };
  const std::vector<Row> rows = {
      {"COMSPEC a directory", "a/interpreter",
       {{"a/interpreter", Candidate::Directory}, {"d/command.com", Candidate::Interpreter}},
       byCommandCom},
      {"COMSPEC without the run bit", "a/interpreter",
       {{"a/interpreter", Candidate::NotExecutable}, {"d/command.com", Candidate::Interpreter}},
       byCommandCom},
      {"COMSPEC without an interpreter line", "a/interpreter",
       {{"a/interpreter", Candidate::NoInterpreterLine},
        {"d/command.com", Candidate::Interpreter}},
       byCommandCom},
      {"COMSPEC a directory, no command.com", "a/interpreter",
       {{"a/interpreter", Candidate::Directory}}, byShell},
      {"COMSPEC without the run bit, no command.com", "a/interpreter",
       {{"a/interpreter", Candidate::NotExecutable}}, byShell},
      {"COMSPEC without an interpreter line, no command.com", "a/interpreter",
       {{"a/interpreter", Candidate::NoInterpreterLine}}, byShell},
      {"command.com a directory, without the run bit, without an interpreter line, then one",
       "",
       {{"a/command.com", Candidate::Directory},
        {"b/command.com", Candidate::NotExecutable},
        {"c/command.com", Candidate::NoInterpreterLine},
        {"d/command.com", Candidate::Interpreter}},
       byCommandCom},
      {"no command.com that runs", "",
       {{"a/command.com", Candidate::Directory},
        {"b/command.com", Candidate::NotExecutable},
        {"c/command.com", Candidate::NoInterpreterLine}},
       byShell},
      {"COMSPEC a bare name, passed over along PATH until one runs", "interpreter",
       {{"a/interpreter", Candidate::Directory},
        {"b/interpreter", Candidate::NotExecutable},
        {"c/interpreter", Candidate::NoInterpreterLine},
        {"d/interpreter", Candidate::Interpreter}},
       "[interpreter][/c][" + line + "]\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    for (const char* subdirectory : {"a", "b", "c", "d"}) directory.makeDirectory(subdirectory);
    for (const Placed& file : row.files) place(directory, file.name, file.kind);
    const std::string& base = directory.path();
    RunOptions options(firstExampleAnswers + line + "\n3\n");
    options.environment = {
        {"PATH", "/nonexistent:" + base + "/a:" + base + "/b:" + base + "/c:" + base + "/d"}};
    if (!row.comspec.empty()) {
      options.environment.push_back(
          {"COMSPEC",
           row.comspec.find('/') != std::string::npos ? base + "/" + row.comspec : row.comspec});
    }
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                     row.commandOutput + afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// A search path of 5,000 directories, command.com only in the last, and 800 KiB of
// environment in 100 KiB strings: the pause's line still runs, with the whole
// environment passed on.
TEST(FaultCommand, LineRunsWithAHugePathAndEnvironment) {
  TemporaryDirectory directory;
  directory.writeFile("command.com",
                      "#!/bin/sh\n"
                      "printf '[%s]' \"$@\" \"${#FILLER1}\" \"${#FILLER8}\"\n"
                      "printf '\\r\\n'\n",
                      true);
  std::string path;
  for (int entry = 1; entry < 5000; ++entry) path += "/no/such/dir/" + std::to_string(entry) + ":";
  path += directory.path();
  RunOptions options(firstExampleAnswers + "dir\n3\n");
  options.environment = {{"PATH", path}};
  for (int filler = 1; filler <= 8; ++filler)
    options.environment.push_back(
        {"FILLER" + std::to_string(filler), std::string(std::size_t{100} * 1024, static_cast<char>('a' + filler))});
  RunResult result = runProgram(options);
  EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                   "[/c][dir][102400][102400]\r\n" + afterMenuAfterPause + redirectedStop,
               result.output);
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

// A run-time failure whose report cannot be written, standard error being closed or
// failing each write: the program still ends with that failure's status.
TEST(FaultErrorOutput, FailureStatusStandsWhenItsReportCannotBeWritten) {
  struct Failure {
    const char* name;
    std::string input;
    std::string output;
    int status;
  };
  const std::vector<Failure> failures = {
      {"letter at the base temperature", "2\nabc\n",
       opening + " " + crlf + baseTemperaturePrompt + crlf, 1},
      {"end of input at the print question", "", opening + crlf, 1},
      {"overflow", "2\n0\n1E30\n1\n1E30\n\n3\n", opening + redirectedQuestions + crlf, 132},
  };
  struct Target {
    const char* name;
    ErrorTarget target;
  };
  const std::vector<Target> targets = {
      {"closed", ErrorTarget::Closed},
      {"/dev/full", ErrorTarget::DevFull},
      {"open for reading only", ErrorTarget::ReadOnly},
  };
  for (const Failure& failure : failures) {
    for (const Target& target : targets) {
      SCOPED_TRACE(std::string(failure.name) + ", standard error " + target.name);
      RunOptions options(failure.input);
      options.errorTarget = target.target;
      RunResult result = runProgram(options);
      EXPECT_BYTES(failure.output, result.output);
      EXPECT_FALSE(result.signaled) << "signal " << result.signal;
      EXPECT_EQ(failure.status, result.exitStatus);
    }
  }
}

}  // namespace
}  // namespace e2e

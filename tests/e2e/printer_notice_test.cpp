// Printing through lp, the spooler found along PATH, when descriptor 4 is not open,
// and to a printer stream on descriptor 4 that is gone: a job that was not taken is
// told on standard error, followed by the report's text, so that nothing is lost. At
// a terminal the notice waits for one typed line, so that the next clear screen
// cannot wipe it unread; with the answers coming from a file nothing is read for it.
// A job for lp is laid out as PDF by thermexp-pdf, found beside the program; without
// it the job goes as text, with a notice of its own.

#include <signal.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

const std::string pressEnter = "Press Enter to continue.";

enum class Spooler { TakesTheJob, ExitsWith3, KillsItself, Missing };

// A fake lp in its own directory, which the program finds along PATH; the job it
// read is kept in the file "job".
class FakeSpooler {
 public:
  explicit FakeSpooler(Spooler kind) {
    const std::string job = "'" + directory_.path() + "/job'";
    switch (kind) {
      case Spooler::TakesTheJob:
        directory_.writeFile("lp", "#!/bin/sh\n/bin/cat > " + job + "\n", true);
        break;
      case Spooler::ExitsWith3:
        directory_.writeFile("lp", "#!/bin/sh\n/bin/cat > " + job + "\nexit 3\n", true);
        break;
      case Spooler::KillsItself:  // after the job's first line
        directory_.writeFile("lp", "#!/bin/sh\nread -r line\nkill -9 $$\n", true);
        break;
      case Spooler::Missing:
        break;
    }
  }
  const std::string& path() const { return directory_.path(); }
  std::string job() const { return directory_.readFile("job"); }

 private:
  TemporaryDirectory directory_;
};

struct NoticeRow {
  const char* name;
  Spooler spooler;
  std::string notice;  // empty: none
};

const std::vector<NoticeRow> noticeRows = {
    {"lp takes the job", Spooler::TakesTheJob, ""},
    {"lp ends with status 3", Spooler::ExitsWith3,
     "PRN: lp ended with status 3; report not printed\r\n"},
    {"lp killed by a signal", Spooler::KillsItself,
     "PRN: lp ended with signal 9; report not printed\r\n"},
    {"no lp", Spooler::Missing,
     "PRN: no printer: descriptor 4 is not open and lp could not be started; report not "
     "printed\r\n"},
};

// At a UTF-8 terminal: the first example printed. The report goes to lp once the
// pause has been answered; with standard error on the terminal too, the notice and
// its wait come before the after-report menu's clear screen, and what is typed for
// the wait is dropped, whatever it holds. With standard error elsewhere (a log file,
// say) the notice goes there, and nothing waits.
TEST(PrinterNotice, WaitsForATypedLineAtATerminal) {
  const std::string typedAtTheWait = "2\n";  // would start a new calculation as an answer
  for (const NoticeRow& row : noticeRows) {
    for (bool errorsAtTerminal : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (errorsAtTerminal ? ", standard error at the terminal"
                                                             : ", standard error to a pipe"));
      FakeSpooler spooler(row.spooler);
      // The filter's own notice, where it cannot lay the job out here, waits too.
      const std::string filterNotice = row.spooler == Spooler::Missing ? "" : layoutNotice();
      const bool waits = errorsAtTerminal && (!row.notice.empty() || !filterNotice.empty());
      std::vector<TerminalStep> steps = stepsToThePause(utf8Prompts, "1");
      steps.push_back({pauseText + crlf, "\n"});
      if (waits) steps.push_back({pressEnter, typedAtTheWait});
      steps.push_back({utf8::afterMenuPrompt, "3\n"});
      TerminalOptions options;
      options.environment = {{"LC_ALL", "C.UTF-8"}, {"PATH", spooler.path()}};
      options.errorsAtTerminal = errorsAtTerminal;
      TerminalResult result = runAtTerminal(steps, options);
      // A row whose awaited text never came has used up the whole time limit; the
      // rest would only do the same.
      ASSERT_FALSE(result.timedOut);

      // The report follows its notice in Shift-JIS, as every byte on a pipe, and at
      // the terminal as the console's bytes are presented.
      const std::string told =
          filterNotice + (row.notice.empty()      ? ""
                          : errorsAtTerminal ? row.notice + cp932ToUtf8(printedReport(firstExample))
                                             : row.notice + printedReport(firstExample));
      const std::string shownNotice = !errorsAtTerminal ? ""
                                      : waits           ? told + pressEnter + typedAtTheWait
                                                        : told;
      const std::string fromLastAnswer = "80\n" + crlf + utf8::paperMessageText + crlf + pauseText +
                                         crlf + "\n" + shownNotice + crlf + clearScreen +
                                         cursorHome;
      const std::size_t lastAnswer = result.output.find(utf8::maxTemperaturePrompt + "80\n");
      ASSERT_NE(std::string::npos, lastAnswer);
      EXPECT_BYTES(fromLastAnswer,
                   result.output.substr(lastAnswer + utf8::maxTemperaturePrompt.size(),
                                        fromLastAnswer.size()));
      const std::string stop = utf8::afterMenuPrompt + "3\n" + stopText + crlf;
      ASSERT_GE(result.output.size(), stop.size());
      EXPECT_BYTES(stop, result.output.substr(result.output.size() - stop.size()));
      EXPECT_BYTES(errorsAtTerminal ? "" : told, result.errorOutput);
      // The job is the report's pages, whatever the console's conversion.
      if (row.spooler == Spooler::TakesTheJob) {
        EXPECT_BYTES(expectedPrintJob(printedReport(firstExample)),
                     comparablePrintJob(spooler.job()));
      }
      EXPECT_EQ(0, result.exitStatus);
    }
  }
}

// The first example printed, with the answers from a file: the line after the pause's
// is the after-report menu's answer, the notice having read nothing.
const std::string printedOnceAnswers = "1\n20\n10000\n1\n80\n\n3\n";

// Connecting the printer ends the console's open line; the blank line then still
// continues the held prompt (its carriage-control blank); the paper message and the
// pause follow.
const std::string redirectedPaperMessage =
    crlf + " " + crlf + paperMessageText + crlf + pauseText + crlf;

TEST(PrinterNotice, ReadsNothingWhenTheAnswersComeFromAFile) {
  const std::string console =
      opening + redirectedQuestions + redirectedPaperMessage + afterMenuAfterPause + redirectedStop;
  for (const NoticeRow& row : noticeRows) {
    // A parent that ignores SIGCHLD would have the system reap lp before its status
    // could be seen.
    for (bool childSignalIgnored : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (childSignalIgnored ? ", SIGCHLD ignored" : ""));
      FakeSpooler spooler(row.spooler);
      RunOptions options(printedOnceAnswers);
      options.environment = {{"PATH", spooler.path()}};
      if (childSignalIgnored) options.ignoredSignals = {SIGCHLD};
      RunResult result = runProgram(options);
      EXPECT_BYTES(console, result.output);
      EXPECT_BYTES((row.spooler == Spooler::Missing ? "" : layoutNotice()) +
                       (row.notice.empty() ? "" : row.notice + printedReport(firstExample)),
                   result.errorOutput);
      EXPECT_EQ(0, result.exitStatus);
    }
  }
}

// Descriptor 4 a pipe whose reader has gone: the first printed record meets EPIPE.
// Neither SIGPIPE (left at its default) nor the lost job ends the dialogue; the
// report's release tells it, and the report follows in Shift-JIS.
TEST(PrinterNotice, PrinterStreamWhoseReaderIsGoneIsTold) {
  const std::string console =
      opening + redirectedQuestions + redirectedPaperMessage + afterMenuAfterPause + redirectedStop;
  for (bool pipeSignalIgnored : {false, true}) {
    SCOPED_TRACE(pipeSignalIgnored ? "SIGPIPE ignored" : "SIGPIPE at its default");
    RunOptions options(printedOnceAnswers);
    options.printerReaderGone = true;
    if (pipeSignalIgnored) options.ignoredSignals = {SIGPIPE};
    RunResult result = runProgram(options);
    EXPECT_FALSE(result.signaled) << "signal " << result.signal;
    EXPECT_BYTES(console, result.output);
    EXPECT_BYTES("PRN: the printer stream was closed; report not printed\r\n" +
                     printedReport(firstExample),
                 result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// `thermexp < answers` at a terminal: standard output and standard error are the
// terminal, the input is not, so the notice does not wait. The console's bytes are
// those of a redirected run, with the return home after each clear screen.
TEST(PrinterNotice, DoesNotWaitAtATerminalWhenTheAnswersComeFromAFile) {
  const std::string console = opening + redirectedQuestions + redirectedPaperMessage;
  const std::string rest = afterMenuAfterPause + redirectedStop;
  for (const NoticeRow& row : noticeRows) {
    SCOPED_TRACE(row.name);
    FakeSpooler spooler(row.spooler);
    TerminalOptions options;
    options.environment = {{"LC_ALL", "ja_JP.SJIS"}, {"PATH", spooler.path()}};
    options.errorsAtTerminal = true;
    options.inputFile = printedOnceAnswers;
    TerminalResult result = runAtTerminal({}, options);
    // The report after its notice is presented as the console's bytes are.
    std::string expected = console + (row.spooler == Spooler::Missing ? "" : layoutNotice()) +
                           row.notice +
                           (row.notice.empty() ? "" : printedReport(firstExample)) + rest;
    for (std::size_t at = expected.find(clearScreen); at != std::string::npos;
         at = expected.find(clearScreen, at + 1))
      expected.insert(at + clearScreen.size(), cursorHome);
    EXPECT_BYTES(expected, result.output);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// A fake lp that keeps each job it is given as job1, job2, ... in its directory and
// its arguments, one a line, as args1, args2, ...
class KeepingSpooler {
 public:
  KeepingSpooler() {
    directory_.writeFile("lp",
                         "#!/bin/sh\n"
                         "dir='" + directory_.path() + "'\n"
                         "n=1; while [ -e \"$dir/job$n\" ]; do n=$((n + 1)); done\n"
                         "printf '%s\\n' \"$@\" > \"$dir/args$n\"\n"
                         "/bin/cat > \"$dir/job$n\"\n",
                         true);
  }
  const std::string& path() const { return directory_.path(); }
  const TemporaryDirectory& directory() const { return directory_; }
  std::string job(int n) const { return directory_.readFile("job" + std::to_string(n)); }
  std::string arguments(int n) const { return directory_.readFile("args" + std::to_string(n)); }

 private:
  TemporaryDirectory directory_;
};

// Two reports printed: each is a job of its own, titled, and the PDF that the filter
// makes of that report's printer stream, Shift-JIS bytes and carriage control as
// descriptor 4 would have had them.
TEST(PrinterJob, EachReportGoesToLpAsItsOwnPdf) {
  if (!layoutFilterWorks()) {
    GTEST_SKIP() << "thermexp-pdf beside the program does not lay out Japanese here (not "
                    "built, or no Japanese face): "
                 << layoutFilterPath();
  }
  KeepingSpooler spooler;
  RunOptions options("1\n20\n10000\n1\n80\n\n1\n4\n100\n\n3\n");
  options.environment = {{"PATH", spooler.path()}};
  RunResult result = runProgram(options);
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
  const ReportValues* reports[] = {&firstExample, &firstExampleAtMax100};
  for (int n = 1; n <= 2; ++n) {
    SCOPED_TRACE("job " + std::to_string(n));
    EXPECT_TRUE(spooler.job(n).starts_with("%PDF-"));
    EXPECT_BYTES(withoutCreationDate(runLayoutFilter(printedReport(*reports[n - 1])).output),
                 withoutCreationDate(spooler.job(n)));
    EXPECT_BYTES("-t\nthermexp\n", spooler.arguments(n));
  }
  EXPECT_BYTES("", spooler.job(3));
}

// A copy of the program in a directory of its own, beside a filter that cannot lay
// the job out: the job goes to lp as the report in UTF-8, after one notice (and what
// the filter itself said). A filter along PATH or in the working directory is never
// taken for the one beside the program.
TEST(PrinterJob, GoesAsTextWithANoticeWhereTheFilterCannotLayItOut) {
  struct Row {
    const char* name;
    std::optional<std::string> filter;  // the script beside the program; none: no file
    bool executable;
    std::string filterSays;  // on standard error
  };
  const std::vector<Row> rows = {
      {"no filter beside the program", std::nullopt, true, ""},
      {"the filter ends with status 1", "#!/bin/sh\nexit 1\n", true, ""},
      {"the filter tells why and ends with status 3",
       "#!/bin/sh\n/bin/cat > /dev/null\necho 'thermexp-pdf: no face serves' >&2\nexit 3\n", true,
       "thermexp-pdf: no face serves\n"},
      {"a signal ends the filter", "#!/bin/sh\nkill -9 $$\n", true, ""},
      {"the filter ends with status 0 but writes no PDF", "#!/bin/sh\necho pages\n", true, ""},
      {"the filter cannot be run", "#!/bin/sh\nprintf '%%PDF-not run'\n", false, ""},
  };
  const std::string decoy = "#!/bin/sh\n/bin/cat > /dev/null\nprintf '%%PDF-decoy'\n";
  const std::string console =
      opening + redirectedQuestions + redirectedPaperMessage + afterMenuAfterPause + redirectedStop;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory installed;
    {
      std::ifstream in(programPath(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      installed.writeFile("thermexp", bytes.str(), true);
    }
    if (row.filter) installed.writeFile("thermexp-pdf", *row.filter, row.executable);
    KeepingSpooler spooler;
    spooler.directory().writeFile("thermexp-pdf", decoy, true);
    TemporaryDirectory workingDirectory;
    workingDirectory.writeFile("thermexp-pdf", decoy, true);
    RunOptions options(printedOnceAnswers);
    options.program = installed.path() + "/thermexp";
    options.environment = {{"PATH", spooler.path() + ":."}};
    options.workingDirectory = workingDirectory.path();
    RunResult result = runProgram(options);
    EXPECT_BYTES(console, result.output);
    EXPECT_BYTES(row.filterSays + (row.filter ? laidOutAsTextNotice : notInstalledNotice),
                 result.errorOutput);
    EXPECT_BYTES(cp932ToUtf8(printedReport(firstExample)), spooler.job(1));
    EXPECT_BYTES("-t\nthermexp\n", spooler.arguments(1));
    EXPECT_EQ(0, result.exitStatus);
  }
}

}  // namespace
}  // namespace e2e

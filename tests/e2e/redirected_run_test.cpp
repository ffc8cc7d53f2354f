// The program with its standard input from a file or a pipe and its output captured,
// as a script runs it. Standard output is then not a terminal, so nothing is echoed and
// an answered prompt leaves its line held: the next record continues that line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/transcripts.h"
#include "tests/support/bytes.h"

namespace e2e {
namespace {

using testing_support::utf8;

const std::string noPrinterNotice =
    "PRN: no printer: descriptor 4 is not open and lp could not be started; report not "
    "printed\r\n";

// Connecting the printer ends the console's open line; the blank line then still
// continues the held prompt (its carriage-control blank); the paper message and the
// pause follow.
const std::string redirectedPaperMessage =
    crlf + " " + crlf + paperMessageText + crlf + pauseText + crlf;

TEST(RedirectedRun, FirstPassShowsTheReportAndStops) {
  const std::string expected = opening + redirectedQuestions +
                               redirectedShownReport(firstExample) + afterMenuAfterPause +
                               redirectedStop;
  struct Row {
    const char* name;
    InputKind kind;
    std::string input;
  };
  const std::vector<Row> rows = {
      {"file", InputKind::File, firstExampleAnswers + "\n3\n"},
      {"pipe", InputKind::Pipe, firstExampleAnswers + "\n3\n"},
      // A DOS text file: CR LF line ends and a Ctrl-Z behind the last line.
      {"file with CR LF and Ctrl-Z", InputKind::File,
       "2\r\n20\r\n10000\r\n1\r\n80\r\n\r\n3\r\n\x1a"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult result = runProgram(RunOptions(row.input, row.kind));
    EXPECT_BYTES(expected, result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

TEST(RedirectedRun, AsksAgainForAnswersOutOfRangeOrUnreadable) {
  const std::string firstPassFromPrintAnswer =
      redirectedQuestions + redirectedShownReport(firstExample) + afterMenuAfterPause;
  const std::string printQuestionAgain =
      " " + printQuestionText + crlf + printOptionsPrompt;
  struct Row {
    const char* name;
    std::string input;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"print 0", "0\n" + firstExampleAnswers + "\n3\n",
       opening + printQuestionAgain + firstPassFromPrintAnswer + redirectedStop},
      {"print 3", "3\n" + firstExampleAnswers + "\n3\n",
       opening + printQuestionAgain + firstPassFromPrintAnswer + redirectedStop},
      {"print -1", "-1\n" + firstExampleAnswers + "\n3\n",
       opening + printQuestionAgain + firstPassFromPrintAnswer + redirectedStop},
      {"print empty", "\n" + firstExampleAnswers + "\n3\n",
       opening + printQuestionAgain + firstPassFromPrintAnswer + redirectedStop},
      // The message, then the question again. The unread rest of the failed line (its
      // line end) stays for the next read, which takes it as an empty answer: 0, so
      // the question comes once more without a message.
      {"print letter", "x\n" + firstExampleAnswers + "\n3\n",
       opening + " " + inputErrorText + crlf + printQuestionText + crlf + printOptionsPrompt +
           printQuestionAgain + firstPassFromPrintAnswer + redirectedStop},
      {"material 12 and 0", "2\n20\n10000\n12\n0\n1\n80\n\n3\n",
       opening + " " + crlf + baseTemperaturePrompt + " " + crlf + baseLengthPrompt + " " +
           clearScreen + catalogueRecords + crlf + materialPrompt + " " + materialPrompt +
           " " + materialPrompt + " " + crlf + maxTemperaturePrompt +
           redirectedShownReport(firstExample) + afterMenuAfterPause + redirectedStop},
      {"after-report 0 and 4", firstExampleAnswers + "\n0\n4\n3\n",
       opening + firstPassFromPrintAnswer + " " + afterMenuPrompt + " " + afterMenuPrompt +
           redirectedStop},
      {"change 5", firstExampleAnswers + "\n1\n5\n4\n100\n\n3\n",
       opening + firstPassFromPrintAnswer + " " + clearScreen + changeMenuRecords + crlf +
           changeMenuPrompt + " " + changeMenuPrompt + " " + crlf + maxTemperaturePrompt +
           redirectedShownReport(firstExampleAtMax100) +
           afterMenuAfterPause + redirectedStop},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult result = runProgram(RunOptions(row.input));
    EXPECT_BYTES(row.expected, result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// From the first example, each change replaces one input and reports again.
TEST(RedirectedRun, ChangeRecalculatesAndReportsAgain) {
  struct Row {
    const char* name;
    std::string answers;  // change choice and the new value
    std::string changeQuestion;
    ReportValues report;
  };
  const std::vector<Row> rows = {
      {"base temperature", "1\n10\n", " " + crlf + baseTemperaturePrompt,
       {utf8(u8"鋼  板(SPCC)"), "10.00", "10000.00", "80.00", "10008.54", "8.54"}},
      {"base length", "2\n5000\n", " " + crlf + baseLengthPrompt,
       {utf8(u8"鋼  板(SPCC)"), "20.00", "5000.00", "80.00", "5003.66", "3.66"}},
      // Material 6 has the coefficient of material 1: only the name changes.
      {"material", "3\n6\n", " " + clearScreen + catalogueRecords + crlf + materialChangePrompt,
       {utf8(u8"コルベクス"), "20.00", "10000.00", "80.00", "10007.32", "7.32"}},
      {"max temperature", "4\n100\n", " " + crlf + maxTemperaturePrompt, firstExampleAtMax100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult result =
        runProgram(RunOptions(firstExampleAnswers + "\n1\n" + row.answers + "\n3\n"));
    const std::string expected =
        opening + redirectedQuestions + redirectedShownReport(firstExample) +
        afterMenuAfterPause + " " + clearScreen + changeMenuRecords + crlf + changeMenuPrompt +
        row.changeQuestion + redirectedShownReport(row.report) + afterMenuAfterPause +
        redirectedStop;
    EXPECT_BYTES(expected, result.output);
    EXPECT_EQ(0, result.exitStatus);
  }
}

TEST(RedirectedRun, NewCalculationStartsOverFromTheBanner) {
  RunResult result =
      runProgram(RunOptions(firstExampleAnswers + "\n2\n2\n20\n5000\n7\n60\n\n3\n"));
  const ReportValues second{utf8(u8"ｱﾙﾐﾆｳﾑ(A5052P)"), "20.00", "5000.00", "60.00", "5004.76", "4.76"};
  EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                   afterMenuAfterPause + " " + opening + redirectedQuestions +
                   redirectedShownReport(second) + afterMenuAfterPause + redirectedStop,
               result.output);
  EXPECT_EQ(0, result.exitStatus);
}

// Printing the first example, then changing the maximum temperature to 100: two
// printed reports, each after the paper message and the pause.
const std::string twoPrintedReportsInput = "1\n20\n10000\n1\n80\n\n1\n4\n100\n\n3\n";
const std::string twoPrintedReportsConsole =
    opening + redirectedQuestions + redirectedPaperMessage + afterMenuAfterPause + " " +
    clearScreen + changeMenuRecords + crlf + changeMenuPrompt + " " + crlf +
    maxTemperaturePrompt + redirectedPaperMessage + afterMenuAfterPause + redirectedStop;

TEST(RedirectedRun, PrintsEachReportOnDescriptorFour) {
  RunOptions options(twoPrintedReportsInput);
  options.printerFile = true;
  RunResult result = runProgram(options);
  EXPECT_BYTES(twoPrintedReportsConsole, result.output);
  // Each report starts on the fresh connection without a line advance and ends with
  // one line end: the second continues on the line below the first.
  EXPECT_BYTES(printedReport(firstExample) + printedReport(firstExampleAtMax100), result.printed);
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

TEST(RedirectedRun, PrintsThroughTheSpoolerWhenDescriptorFourIsClosed) {
  TemporaryDirectory spooler;
  spooler.writeFile("lp",
                    "#!/bin/sh\n"
                    "{ printf '<job %s>' \"$#\"; /bin/cat; printf '</job>'; } >> '" +
                        spooler.path() + "/jobs'\n",
                    true);
  RunOptions options(twoPrintedReportsInput);
  options.environment = {{"PATH", spooler.path()}};
  RunResult result = runProgram(options);
  EXPECT_BYTES(twoPrintedReportsConsole, result.output);
  // One job per report, lp given its title, each job the report's pages as the PDF
  // filter lays them out (without it, the records in UTF-8 with their CR LF).
  EXPECT_BYTES("<job 2>" + expectedPrintJob(printedReport(firstExample)) + "</job>" + "<job 2>" +
                   expectedPrintJob(printedReport(firstExampleAtMax100)) + "</job>",
               comparablePrintJob(spooler.readFile("jobs")));
  EXPECT_BYTES(layoutNotice() + layoutNotice(), result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

TEST(RedirectedRun, TellsOfEachReportThatCannotBePrinted) {
  RunResult result = runProgram(RunOptions(twoPrintedReportsInput));
  EXPECT_BYTES(twoPrintedReportsConsole, result.output);
  // Each notice is followed by the report that was not printed, in Shift-JIS; without
  // lp, nothing is said of the layout.
  EXPECT_BYTES(noPrinterNotice + printedReport(firstExample) + noPrinterNotice +
                   printedReport(firstExampleAtMax100),
               result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

// A length of 1E30 mm and a temperature difference of 1E30 degrees: the length at the
// maximum temperature overflows single precision when it is stored, before anything
// of the report (or of the printer connection) is written.
TEST(RedirectedRun, OverflowEndsWithTheMathFailureReport) {
  for (const char* printAnswer : {"2", "1"}) {
    SCOPED_TRACE(printAnswer);
    RunOptions options(std::string(printAnswer) + "\n0\n1E30\n1\n1E30\n\n3\n");
    options.printerFile = true;
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + crlf, result.output);
    EXPECT_BYTES("\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n",
                 result.errorOutput);
    EXPECT_BYTES("", result.printed);
    EXPECT_FALSE(result.signaled);
    EXPECT_EQ(132, result.exitStatus);
  }
}

TEST(RedirectedRun, UnreadableAnswersAndTheEndOfInputEndTheProgram) {
  const std::string endOfInputReport = "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n";
  // The program's end closes the prompt's open line.
  const std::string toBaseTemperature = opening + " " + crlf + baseTemperaturePrompt + crlf;
  struct Row {
    const char* name;
    InputKind kind;
    std::string input;
    std::string output;
    std::string errors;
  };
  const std::vector<Row> rows = {
      {"letter at the base temperature", InputKind::File, "2\nabc\n", toBaseTemperature,
       "\r\nrun-time error F6103: READ(CON)\r\n- invalid real number\r\n"},
      // At the print question an ended file is not asked again for ever.
      {"empty file at the print question", InputKind::File, "", opening + crlf,
       endOfInputReport},
      {"empty pipe at the print question", InputKind::Pipe, "", opening + crlf,
       endOfInputReport},
      {"/dev/null at the print question", InputKind::DevNull, "", opening + crlf,
       endOfInputReport},
      {"closed standard input", InputKind::Closed, "", opening + crlf,
       "\r\nrun-time error F6500: READ(CON)\r\n- read error on standard input\r\n"},
      {"end at the base temperature", InputKind::File, "2\n", toBaseTemperature,
       endOfInputReport},
      {"Ctrl-Z at the base length", InputKind::File, "2\n20\n\x1a",
       opening + " " + crlf + baseTemperaturePrompt + " " + crlf + baseLengthPrompt + crlf,
       endOfInputReport},
      {"end at the material", InputKind::File, "2\n20\n10000\n",
       opening + " " + crlf + baseTemperaturePrompt + " " + crlf + baseLengthPrompt + " " +
           clearScreen + catalogueRecords + crlf + materialPrompt + crlf,
       endOfInputReport},
      // The pause reports with the statement word of the pause text's output.
      {"end at the pause", InputKind::Pipe, firstExampleAnswers,
       opening + redirectedQuestions + redirectedShownReport(firstExample) + crlf,
       "\r\nrun-time error F6501: WRITE(CON)\r\n- end of input\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunResult result = runProgram(RunOptions(row.input, row.kind));
    EXPECT_BYTES(row.output, result.output);
    EXPECT_BYTES(row.errors, result.errorOutput);
    EXPECT_EQ(1, result.exitStatus);
  }
}

// The calculation's own table holds every worked example; two go through the
// whole program here.
TEST(RedirectedRun, ReportsTheWorkedExamples) {
  struct Row {
    std::string answers;  // base temperature, base length, material, max temperature
    ReportValues report;
  };
  const std::vector<Row> rows = {
      {"20\n10000\n1\n80\n", firstExample},
      // The elongation comes from the unrounded product, not from the length shown.
      {"10\n85000\n2\n75\n", {"SUS304", "10.00", "85000.00", "75.00", "85095.59", "95.58"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answers);
    RunResult result = runProgram(RunOptions("2\n" + row.answers + "\n3\n"));
    EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(row.report) +
                     afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// A line typed at the pause is run by the command interpreter with "/c" and the line,
// trailing blanks and tabs removed; the fake interpreter shows its arguments on the
// console, so they stand between the pause text and the after-report menu.
TEST(RedirectedRun, RunsALineTypedAtThePauseAsACommand) {
  enum class Interpreter {
    Comspec,
    CommandComInWorkingDirectory,
    CommandComThroughAnEmptyPathEntry,
    CommandComOnPath,
    BareComspecInWorkingDirectory,
    BareComspecOnPath,
    None
  };
  struct Row {
    const char* name;
    std::string line;
    Interpreter interpreter;
    std::string commandOutput;
  };
  const std::vector<Row> rows = {
      {"trailing blanks", "dir   ", Interpreter::Comspec, "[/c][dir]\r\n"},
      {"leading blanks", "  x", Interpreter::Comspec, "[/c][  x]\r\n"},
      {"trailing tabs and blanks", "ab\t \t", Interpreter::Comspec, "[/c][ab]\r\n"},
      {"empty", "", Interpreter::Comspec, ""},
      {"blanks only", "    ", Interpreter::Comspec, ""},
      {"tabs only", "\t\t", Interpreter::Comspec, ""},
      {"one character", "x   ", Interpreter::Comspec, ""},
      // A command.com in the working directory is never started unless PATH names it.
      {"no COMSPEC: command.com here, not on PATH", "printf '[sh]\\r\\n'",
       Interpreter::CommandComInWorkingDirectory, "[sh]\r\n"},
      {"no COMSPEC: command.com here, an empty PATH entry", "dir",
       Interpreter::CommandComThroughAnEmptyPathEntry, "[/c][dir]\r\n"},
      {"COMSPEC=command.com here, not on PATH", "printf '[sh]\\r\\n'",
       Interpreter::BareComspecInWorkingDirectory, "[sh]\r\n"},
      {"COMSPEC a bare name on PATH", "dir", Interpreter::BareComspecOnPath, "[/c][dir]\r\n"},
      {"COMSPEC not found: command.com on PATH", "dir", Interpreter::CommandComOnPath,
       "[/c][dir]\r\n"},
      {"no interpreter: the POSIX shell", "printf '[sh]\\r\\n'", Interpreter::None,
       "[sh]\r\n"},
  };
  const std::string fakeInterpreter =
      "#!/bin/sh\n"
      "printf '[%s]' \"$@\"\n"
      "printf '\\r\\n'\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    RunOptions options(firstExampleAnswers + row.line + "\n3\n");
    switch (row.interpreter) {
      case Interpreter::Comspec:
        options.environment = {
            {"COMSPEC", directory.writeFile("interpreter", fakeInterpreter, true)}};
        break;
      case Interpreter::CommandComInWorkingDirectory:
        directory.writeFile("command.com", fakeInterpreter, true);
        options.workingDirectory = directory.path();
        break;
      case Interpreter::CommandComThroughAnEmptyPathEntry:
        directory.writeFile("command.com", fakeInterpreter, true);
        options.workingDirectory = directory.path();
        options.environment = {{"PATH", "/nonexistent::/bin"}};
        break;
      case Interpreter::BareComspecInWorkingDirectory:
        directory.writeFile("command.com", fakeInterpreter, true);
        options.workingDirectory = directory.path();
        options.environment = {{"COMSPEC", "command.com"}};
        break;
      case Interpreter::BareComspecOnPath:
        directory.writeFile("interpreter", fakeInterpreter, true);
        options.environment = {{"COMSPEC", "interpreter"},
                               {"PATH", "/nonexistent:" + directory.path()}};
        break;
      case Interpreter::CommandComOnPath:
        directory.writeFile("command.com", fakeInterpreter, true);
        options.environment = {{"COMSPEC", directory.path() + "/missing"},
                               {"PATH", "/nonexistent:" + directory.path()}};
        break;
      case Interpreter::None:
        break;
    }
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                     row.commandOutput + afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// What the program has not read of a file stays for whoever reads the file next, as
// it does of a pipe: a command run at the pause and what runs after the program see
// the same bytes from a file as from a pipe of the same bytes.
TEST(RedirectedRun, LeavesTheUnreadInputToWhatRunsNext) {
  std::string rest;
  for (int line = 0; line < 200; ++line) rest += "rest " + std::to_string(line) + "\n";
  struct Row {
    const char* name;
    std::string answers;
  };
  const std::vector<Row> rows = {
      {"after the program", firstExampleAnswers + "\n3\n"},
      {"a command at the pause", firstExampleAnswers + "take a line\n3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    const std::string script = directory.writeFile(
        "run", "#!/bin/sh\n\"$THERMEXP\"\nprintf '[after]'\ncat\n", true);
    // The command at the pause reads one line of standard input and shows it.
    const std::string interpreter = directory.writeFile(
        "interpreter", "#!/bin/sh\nIFS= read -r line\nprintf '[%s]\\r\\n' \"$line\"\n", true);
    std::string outputs[2];
    const InputKind kinds[] = {InputKind::Pipe, InputKind::File};
    for (int k = 0; k < 2; ++k) {
      RunOptions options(row.answers + rest, kinds[k]);
      options.program = script;
      options.environment = {{"THERMEXP", programPath()},
                             {"COMSPEC", interpreter},
                             {"PATH", "/usr/bin:/bin"}};
      RunResult result = runProgram(options);
      EXPECT_EQ(0, result.exitStatus);
      outputs[k] = result.output;
    }
    EXPECT_BYTES(outputs[0], outputs[1]);
    // Something is left after the program, and it is the input's own end.
    const std::size_t after = outputs[1].find("[after]");
    ASSERT_NE(std::string::npos, after);
    const std::string left = outputs[1].substr(after + 7);
    EXPECT_FALSE(left.empty());
    EXPECT_EQ(rest.substr(rest.size() - left.size()), left);
  }
}

}  // namespace
}  // namespace e2e

#include "cli/pdf_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_platform.h"
#include "tests/support/shift_jis.h"

namespace {

using testing_support::CommandRun;
using testing_support::FakeLayoutFilter;
using testing_support::operator""_sjis;
using Start = textio::FilterStart::Kind;
using End = textio::FilterEnd::Kind;

const std::vector<std::string> twoReports = {"-m", "1,2", "-b", "20", "-l", "10000", "-t", "80",
                                             "-f", "pdf"};

// -f pdf on the fake, whose layout filter is set as each test needs it.
class PdfOutput : public testing_support::CommandLineTest {
 protected:
  CommandRun runWith(const FakeLayoutFilter& filter, std::vector<std::string> words) {
    startConsole(false, false);
    fake.setLayoutFilter(filter);
    return runOnThisConsole(std::move(words));
  }
  static FakeLayoutFilter laidOut(std::string pages, textio::FilterEnd end = {}) {
    FakeLayoutFilter filter;
    filter.start = Start::Started;
    filter.pages = std::move(pages);
    filter.end = end;
    return filter;
  }
};

// The filter is fed each report as the dialogue prints it, a form feed between two
// and none after the last, and what it writes is standard output, byte for byte.
TEST_F(PdfOutput, TheReportsGoThroughTheFilterToStandardOutput) {
  const std::string pdf = std::string("%PDF-1.7\n\0\xff pages\n%%EOF\n", 21);
  const CommandRun two = runWith(laidOut(pdf), twoReports);
  const std::string fed = fake.layoutFilterInput();
  EXPECT_EQ(0, two.status) << two.errorOutput;
  EXPECT_BYTES(pdf, two.output);
  EXPECT_BYTES("", two.errorOutput);
  ASSERT_EQ(std::string::npos, fed.find('\f', fed.find('\f') + 1)) << "one form feed";
  ASSERT_NE(std::string::npos, fed.find('\f'));
  EXPECT_NE(std::string::npos, fed.find(u8"鋼  板(SPCC)"_sjis));

  const CommandRun first = runWith(laidOut(pdf), {"-m", "1", "-b", "20", "-l", "10000", "-t", "80", "-f", "pdf"});
  const std::string firstFed = fake.layoutFilterInput();
  const CommandRun second = runWith(laidOut(pdf), {"-m", "2", "-b", "20", "-l", "10000", "-t", "80", "-f", "pdf"});
  EXPECT_EQ(0, first.status + second.status);
  EXPECT_BYTES(firstFed + "\f" + fake.layoutFilterInput(), fed);
}

// A filter that fails ends the run with status 1 and says how it ended; what it wrote
// is kept on standard output.
TEST_F(PdfOutput, AFilterThatFailsIsTold) {
  struct Case {
    std::string pages;
    textio::FilterEnd end;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"", {End::Exited, 3}, "thermexp: thermexp-pdf ended with status 3; no PDF was written\n"},
      {"%PDF-1.7\npart", {End::Signal, 9},
       "thermexp: thermexp-pdf ended with signal 9; the PDF is not complete\n"},
      {"", {End::NotEnded, 0}, "thermexp: thermexp-pdf did not end; no PDF was written\n"},
      {"%PDF-", {End::Exited, 255}, "thermexp: thermexp-pdf ended with status 255; the PDF is not complete\n"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.message);
    const CommandRun run = runWith(laidOut(one.pages, one.end), twoReports);
    EXPECT_EQ(1, run.status);
    EXPECT_BYTES(one.pages, run.output);
    EXPECT_BYTES(one.message, run.errorOutput);
  }
}

// A filter that is missing, cannot be run or cannot be started: status 1, and
// nothing written on standard output; at a terminal, status 2 before the filter is
// looked for at all.
TEST_F(PdfOutput, AFilterThatCannotBeStartedIsTold) {
  struct Case {
    Start start;
    std::string program;
    int error;
    std::string message;
  };
  const std::vector<Case> cases = {
      {Start::NotInstalled, "/opt/thermexp/bin/thermexp-pdf", 0,
       "thermexp: -f pdf needs thermexp-pdf installed beside the program "
       "(/opt/thermexp/bin/thermexp-pdf), and it is not there\n"},
      {Start::NotExecutable, "/opt/thermexp/bin/thermexp-pdf", 0,
       "thermexp: -f pdf needs thermexp-pdf installed beside the program "
       "(/opt/thermexp/bin/thermexp-pdf), and it is not there\n"},
      {Start::NotInstalled, "", 0,
       "thermexp: -f pdf needs thermexp-pdf installed beside the program (thermexp-pdf), and it "
       "is not there\n"},
      {Start::Failed, "/usr/bin/thermexp-pdf", EMFILE,
       "thermexp: cannot start /usr/bin/thermexp-pdf: Too many open files\n"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.message);
    FakeLayoutFilter filter;
    filter.start = one.start;
    filter.program = one.program;
    filter.error = one.error;
    const CommandRun run = runWith(filter, twoReports);
    EXPECT_EQ(1, run.status);
    EXPECT_BYTES("", run.output);
    EXPECT_BYTES(one.message, run.errorOutput);
  }
  startConsole(false, true);
  fake.setLayoutFilter(laidOut("%PDF-"));
  const CommandRun terminal = runOnThisConsole(twoReports);
  EXPECT_EQ(2, terminal.status);
  EXPECT_BYTES("", terminal.output);
  EXPECT_BYTES("", fake.layoutFilterInput());
}

}  // namespace

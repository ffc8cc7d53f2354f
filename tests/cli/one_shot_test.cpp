#include "cli/one_shot.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "calc/catalogue.h"
#include "cli/parallel_rows.h"
#include "cli/table_writers.h"
#include "number/real_text.h"
#include "records/channel.h"
#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"
#include "tests/support/dialogue_run.h"
#include "tests/support/shift_jis.h"

namespace {

// The allocations of this test program, with one that fails on demand: when
// allocationsBeforeFailure is set to n > 0, the n-th allocation after it throws
// std::bad_alloc, once.
long allocationsBeforeFailure = 0;

}  // namespace

void* operator new(std::size_t size) {
  if (allocationsBeforeFailure > 0 && --allocationsBeforeFailure == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
// g++ takes free in an operator delete for a mismatch, whatever new gave the block.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
#pragma GCC diagnostic pop

namespace {

using testing_support::ArgumentVector;
using testing_support::CommandRun;
using testing_support::runCommandLineOn;
using testing_support::utf8;
using testing_support::operator""_sjis;

class OneShot : public testing_support::CommandLineTest {
 protected:
  // The status of a run, on a console set up afresh, in which the failing-th
  // allocation from its start fails; none where the run made fewer allocations.
  std::optional<int> statusWithAllocationFailing(long failing, ArgumentVector& arguments) {
    startConsole(false, false);
    allocationsBeforeFailure = failing;
    const int status = runCommandLineOn(fake, arguments);
    const bool reached = allocationsBeforeFailure == 0;
    allocationsBeforeFailure = 0;
    if (!reached) return std::nullopt;
    return status;
  }
};

std::vector<std::string> splitLines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  for (std::size_t from = 0; from < text.size();) {
    std::size_t at = text.find(end, from);
    if (at == std::string::npos) at = text.size();
    lines.push_back(text.substr(from, at - from));
    from = at + end.size();
  }
  return lines;
}

std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
  return cells;
}

float floatOf(const std::string& text) {
  float value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

TEST_F(OneShot, WorkedExampleInEachFormat) {
  const std::vector<std::string> request = {"-m", "1", "-b", "20", "-l", "10000", "-t", "80"};
  auto withFormat = [&](const char* format) {
    std::vector<std::string> words = request;
    words.insert(words.end(), {"-f", format});
    return words;
  };
  CommandRun csv = run(withFormat("csv"));
  EXPECT_EQ(0, csv.status);
  EXPECT_BYTES(utf8(u8"material,name,coefficient,base_temperature_c,base_length_mm,"
                    u8"max_temperature_c,length_mm,elongation_mm\n"
                    u8"1,鋼  板(SPCC),1.22e-05,20,10000,80,10007.32,7.32\n"),
               csv.output);
  CommandRun json = run(withFormat("json"));
  EXPECT_BYTES(utf8(u8"[\n{\"material\":1,\"name\":\"鋼  板(SPCC)\",\"coefficient\":1.22e-05,"
                    u8"\"base_temperature_c\":20,\"base_length_mm\":10000,"
                    u8"\"max_temperature_c\":80,\"length_mm\":10007.32,"
                    u8"\"elongation_mm\":7.32}\n]\n"),
               json.output);
  CommandRun report = run(request);
  EXPECT_EQ(0, report.status);
  EXPECT_BYTES("", report.errorOutput);
  EXPECT_NE(std::string::npos, report.output.find(u8"材料長さ：  10007.32   (mm)"_sjis));
}

// Random requests from a fixed seed: every figure of the report is the rendering of
// the float that the csv row gives, and the report is byte for byte what the
// dialogue writes for the same answers.
TEST_F(OneShot, ReportCsvAndDialogueAgree) {
  std::mt19937 random(20261221);
  auto text = [&](int scale) {
    // Up to ten bytes, as an answer typed at a prompt can be.
    std::uniform_int_distribution<int> digits(-20000, 20000);
    std::string value = std::to_string(digits(random));
    if (scale > 0 && value.size() > 1) value.insert(value.size() - 1, ".");
    return value.substr(0, 10);
  };
  for (int attempt = 0; attempt < 40; ++attempt) {
    const std::string material = std::to_string(1 + random() % 11);
    const std::string base = text(static_cast<int>(random() % 2));
    const std::string length = std::to_string(random() % 90000) + (random() % 2 ? ".5" : "");
    const std::string top = text(static_cast<int>(random() % 2));
    SCOPED_TRACE(material + " " + base + " " + length + " " + top);
    const std::vector<std::string> request = {"-m", material, "-b", base, "-l", length, "-t", top};
    CommandRun report = run(request);
    ASSERT_EQ(0, report.status) << report.errorOutput;
    std::vector<std::string> words = request;
    words.insert(words.end(), {"-f", "csv"});
    CommandRun csv = run(words);
    std::vector<std::string> cells = csvCells(splitLines(csv.output, "\n").at(1));
    ASSERT_EQ(8u, cells.size());
    // base temperature, base length, max temperature, length and elongation, with
    // the widths of their fields; a figure too wide for its field shows as stars.
    const std::pair<int, int> fields[] = {{3, 6}, {4, 10}, {5, 6}, {6, 10}, {7, 6}};
    for (auto [cell, width] : fields) {
      std::string figure = textio::renderReal(floatOf(cells[static_cast<std::size_t>(cell)]), width, 2);
      if (figure.size() > static_cast<std::size_t>(width)) figure.assign(static_cast<std::size_t>(width), '*');
      figure.insert(0, static_cast<std::size_t>(width) - figure.size(), ' ');
      // The 6.2 fields stand four columns in, so that their points line up.
      const std::string skipped = width == 6 ? "    " : "";
      EXPECT_NE(std::string::npos, report.output.find(u8"："_sjis + skipped + figure)) << figure;
    }

    fake = testing_support::FakePlatform{};
    fake.addInput("2\n" + base + "\n" + length + "\n" + material + "\n" + top + "\n\n3\n");
    testing_support::DialogueResult dialogue = testing_support::runDialogueOn(fake);
    EXPECT_NE(std::string::npos, dialogue.output.find("\x1b[2J\r\n" + report.output))
        << testing_support::escapeBytes(report.output);
  }
}

// One parsed request written by a caller of its own in csv, the report and the
// chart gives what the command line gives for each format.
TEST_F(OneShot, OneParsedRequestGivesEveryFormat) {
  const std::vector<std::string> request = {"-m", "3,1", "-a", "23.1e-6", "-b", "-5",
                                            "-l", "2500", "-t", "-20:45:2.5"};
  ArgumentVector arguments(request);
  std::variant<cli::Request, cli::Refusal> parsed =
      cli::parseArguments(arguments.count(), arguments.vector());
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed));
  const cli::Request& parsedRequest = std::get<cli::Request>(parsed);
  enum class Kind { Csv, Report, Svg };
  const std::pair<Kind, const char*> kinds[] = {
      {Kind::Csv, "csv"}, {Kind::Report, "report"}, {Kind::Svg, "svg"}};
  for (auto [kind, format] : kinds) {
    SCOPED_TRACE(format);
    std::vector<std::string> withFormat = request;
    withFormat.insert(withFormat.end(), {"-f", format});
    const CommandRun whole = run(withFormat);
    ASSERT_EQ(0, whole.status) << whole.errorOutput;

    startConsole(false, false);
    const cli::ChartFrame frame = cli::chartFrame(calc::programTexts, parsedRequest);
    EXPECT_EQ("-20", frame.lowestTemperature);
    EXPECT_EQ("45", frame.highestTemperature);
    auto out = std::make_unique<cli::RawOutput>(fake);
    if (kind == Kind::Csv) {
      cli::CsvWriter writer(*out);
      cli::writeTable(calc::programTexts, parsedRequest, writer);
    } else if (kind == Kind::Svg) {
      cli::SvgWriter writer(*out, frame);
      cli::writeTable(calc::programTexts, parsedRequest, writer);
    } else {
      cli::ReportWriter writer(calc::programTexts);
      cli::writeTable(calc::programTexts, parsedRequest, writer);
    }
    EXPECT_BYTES(whole.output, standardOutputBytes());
  }
}

// 20:21:0.1 gives the eleven values that typing 20, 20.1, ... 21 gives.
TEST_F(OneShot, ARangeIsTheValuesTyped) {
  CommandRun csv = run({"-m", "2", "-b", "10", "-l", "85000", "-t", "20:21:0.1", "-f", "csv"});
  std::vector<std::string> lines = splitLines(csv.output, "\n");
  ASSERT_EQ(12u, lines.size());  // the header and eleven rows
  const char* typed[] = {"20", "20.1", "20.2", "20.3", "20.4", "20.5",
                         "20.6", "20.7", "20.8", "20.9", "21"};
  for (int i = 0; i < 11; ++i) {
    CommandRun one = run({"-m", "2", "-b", "10", "-l", "85000", "-t", typed[i], "-f", "csv"});
    EXPECT_BYTES(splitLines(one.output, "\n").at(1), lines.at(static_cast<std::size_t>(i) + 1));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(floatOf(typed[i])),
              std::bit_cast<std::uint32_t>(floatOf(csvCells(lines.at(static_cast<std::size_t>(i) + 1))[5])));
  }
}

// A coefficient of one's own gives the catalogue's digits for the same coefficient:
// -a 12.2e-6 against material 1, row for row, in every format.
TEST_F(OneShot, AMaterialOfOnesOwnCalculatesAsTheCatalogueDoes) {
  const std::vector<std::string> table = {"-b", "-12.5", "-l", "85000", "-t", "-40:120:2.5"};
  auto request = [&](std::vector<std::string> words, const char* format) {
    words.insert(words.end(), table.begin(), table.end());
    words.insert(words.end(), {"-f", format});
    return words;
  };
  const CommandRun catalogue = run(request({"-m", "1"}, "csv"));
  const CommandRun own = run(request({"-a", "12.2e-6"}, "csv"));
  ASSERT_EQ(0, own.status) << own.errorOutput;
  const std::vector<std::string> expected = splitLines(catalogue.output, "\n");
  const std::vector<std::string> got = splitLines(own.output, "\n");
  ASSERT_EQ(66u, got.size());
  ASSERT_EQ(expected.size(), got.size());
  EXPECT_BYTES(expected[0], got[0]);
  for (std::size_t i = 1; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    const std::string tail = expected[i].substr(expected[i].find(",1.22e-05,"));
    EXPECT_BYTES(",coefficient 12.2e-6" + tail, got[i]);
  }

  const CommandRun json = run(request({"-a", "12.2e-6", "--name", "steel"}, "json"));
  const CommandRun catalogueJson = run(request({"-m", "1"}, "json"));
  std::string named = catalogueJson.output;
  const std::string from = "\"material\":1,\"name\":\"" + cli::nameInUtf8(calc::materialCatalogue[0]) + "\"";
  for (std::size_t at; (at = named.find(from)) != std::string::npos;)
    named.replace(at, from.size(), "\"material\":null,\"name\":\"steel\"");
  EXPECT_BYTES(named, json.output);

  // The report: the catalogue's, but for the name record, where the name of one's
  // own stands in the name field with its coefficient after it.
  const CommandRun report = run(request({"-a", "12.2e-6"}, "report"));
  const CommandRun catalogueReport = run(request({"-m", "1"}, "report"));
  ASSERT_EQ(0, report.status) << report.errorOutput;
  std::string expectedReport = catalogueReport.output;
  const std::string nameRecord = std::string(20, ' ') + std::string(calc::materialCatalogue[0].reportName);
  for (std::size_t at; (at = expectedReport.find(nameRecord + "\r\n")) != std::string::npos;)
    expectedReport.replace(at, nameRecord.size(), std::string(20, ' ') + "coefficient 12.2e-6( 12.2E-06 )");
  EXPECT_BYTES(expectedReport, report.output);
}

// The catalogue's rows first, then one's own in the order of their options, each
// named by the --name after its -a.
TEST_F(OneShot, MaterialsOfOnesOwnFollowTheCatalogues) {
  const CommandRun csv = run({"-a", "2e-5", "--name", "PVC, rigid", "-m", "3,1", "-b", "20", "-l",
                              "1000", "-t", "30", "-a", "5e-6", "-f", "csv"});
  ASSERT_EQ(0, csv.status) << csv.errorOutput;
  EXPECT_BYTES(utf8(u8"material,name,coefficient,base_temperature_c,base_length_mm,"
                    u8"max_temperature_c,length_mm,elongation_mm\n"
                    u8"3,SUS316,1.6e-05,20,1000,30,1000.16,0.16\n"
                    u8"1,鋼  板(SPCC),1.22e-05,20,1000,30,1000.122,0.122\n"
                    u8",\"PVC, rigid\",2e-05,20,1000,30,1000.2,0.19999999\n"
                    u8",coefficient 5e-6,5e-06,20,1000,30,1000.05,0.049999997\n"),
               csv.output);
}

// -f pdf needs a standard output that is not a terminal and the filter beside the
// program, which the unit tests' own program does not have; nothing is written then.
TEST_F(OneShot, APdfIsRefusedWhereItCannotBeWritten) {
  ArgumentVector arguments({"-m", "1", "-b", "20", "-l", "10000", "-t", "80", "-f", "pdf"});
  startConsole(false, true);
  EXPECT_EQ(2, runCommandLineOn(fake, arguments));
  EXPECT_BYTES("", standardOutputBytes());
  EXPECT_BYTES(
      "thermexp: -f pdf does not write a PDF to a terminal; send standard output to a file or a "
      "pipe\n",
      standardErrorBytes());
  startConsole(false, false);
  EXPECT_EQ(1, runCommandLineOn(fake, arguments));
  EXPECT_BYTES("", standardOutputBytes());
  const std::string errors = standardErrorBytes();
  EXPECT_TRUE(errors.starts_with("thermexp: -f pdf needs thermexp-pdf installed beside the program ("))
      << errors;
  EXPECT_TRUE(errors.ends_with("/thermexp-pdf), and it is not there\n")) << errors;
}

TEST_F(OneShot, ReportsAreSeparatedByOneEmptyRecord) {
  CommandRun two = run({"-m", "1,2", "-b", "20", "-l", "10000", "-t", "80"});
  CommandRun first = run({"-m", "1", "-b", "20", "-l", "10000", "-t", "80"});
  CommandRun second = run({"-m", "2", "-b", "20", "-l", "10000", "-t", "80"});
  EXPECT_BYTES(first.output + "\r\n" + second.output, two.output);
}

TEST_F(OneShot, OverflowEndsBeforeAnyRow) {
  // A range, and a list whose last value is the largest float, whose shortest text
  // reads back beyond single precision.
  for (const char* temperatures : {"0:1e30:1e29", "1,3.4028234e38"}) {
    for (const char* format : {"report", "csv", "json"}) {
      SCOPED_TRACE(std::string(temperatures) + " " + format);
      CommandRun result =
          run({"-m", "3,1", "-b", "0", "-l", "1e30", "-t", temperatures, "-f", format});
      EXPECT_EQ(132, result.status);
      EXPECT_BYTES("", result.output);
      EXPECT_BYTES("\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n",
                   result.errorOutput);
    }
  }
}

TEST_F(OneShot, HelpVersionAndRefusals) {
  CommandRun version = run({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_BYTES("thermexp 4.13\nLicense: MIT\n", version.output);
  CommandRun help = run({"-h"});
  EXPECT_EQ(0, help.status);
  for (const char* option : {"--material", "--base-temperature", "--base-length",
                             "--max-temperature", "--format", "--materials", "--help", "--version"})
    EXPECT_NE(std::string::npos, help.output.find(option)) << option;
  CommandRun refused = run({"-m", "1", "-b", "20", "-l", "5", "-t", "80", "-f", "xml"});
  EXPECT_EQ(2, refused.status);
  EXPECT_BYTES("", refused.output);
  EXPECT_BYTES(
      "thermexp: invalid format 'xml' (choose report, csv, json, svg or pdf)\n"
      "Try 'thermexp --help' for more information.\n",
      refused.errorOutput);
}

// Every format ends at the first failed write of standard output with the same
// message and status 1, whatever the error: the report and the material text too,
// which go through the text layer (where the dialogue lets most errors pass and
// reports a full device as F6422). Nothing more is written after it.
TEST_F(OneShot, FailedWritesOfStandardOutput) {
  const std::vector<std::string> reports = {"-m", "all", "-b",  "20",
                                            "-l", "10000", "-t", "0:100:1"};
  auto as = [&](const char* format) {
    std::vector<std::string> words = reports;
    words.insert(words.end(), {"-f", format});
    return words;
  };
  struct Row {
    std::vector<std::string> words;
    int error;               // 0: every call transfers nothing
    std::size_t afterCalls;  // successful calls before the first failure
    std::string message;
  };
  const Row rows[] = {
      {{"--materials", "-f", "csv"}, ENOSPC, 0, "No space left on device"},
      {{"--materials", "-f", "json"}, EBADF, 0, "Bad file descriptor"},
      {{"--materials"}, EPIPE, 0, "Broken pipe"},
      {{"--materials"}, ENOSPC, 3, "No space left on device"},
      {{"--materials"}, 0, 0, "No space left on device"},
      {reports, EPIPE, 5, "Broken pipe"},
      {reports, EFBIG, 0, "File too large"},
      {reports, ENOSPC, 40, "No space left on device"},
      {reports, EACCES, 2, "Permission denied"},
      {reports, EIO, 7, "Input/output error"},
      {reports, 0, 0, "No space left on device"},
      {as("csv"), EPIPE, 0, "Broken pipe"},
      {as("json"), EFBIG, 0, "File too large"},
      {as("svg"), EIO, 0, "Input/output error"},
      {{"--help"}, EPIPE, 0, "Broken pipe"},
  };
  for (const Row& row : rows) {
    std::string words;
    for (const std::string& word : row.words) words += "[" + word + "]";
    SCOPED_TRACE(words + " error " + std::to_string(row.error) + " after " +
                 std::to_string(row.afterCalls));
    startConsole(false, false);
    if (row.error != 0) fake.failWrites(textio::standardOutput, row.error, row.afterCalls);
    // The text layer writes its output at each wait, in one call where it can: short
    // calls make the failure fall within it.
    if (row.error != 0 && row.afterCalls > 0) fake.shortWrites(textio::standardOutput, 64);
    else if (row.error == 0) fake.shortWrites(textio::standardOutput, 0);
    ArgumentVector arguments(row.words);
    EXPECT_EQ(1, runCommandLineOn(fake, arguments));
    EXPECT_BYTES("thermexp: write error: " + row.message + "\n", standardErrorBytes());
    // The failing call is the last one on standard output.
    std::vector<std::string> outputEvents;
    for (const std::string& event : fake.events())
      if (event.starts_with("write 1")) outputEvents.push_back(event);
    ASSERT_FALSE(outputEvents.empty());
    const std::string failed =
        row.error != 0 ? "write 1 failed " + std::to_string(row.error) : "write 1: ";
    EXPECT_EQ(failed, outputEvents.back());
    EXPECT_EQ(row.afterCalls + 1, outputEvents.size());
  }
}

// Wherever an allocation fails, the run ends with "out of memory" and status 1.
TEST_F(OneShot, AnAllocationThatFailsEndsTheRun) {
  const std::vector<std::string> table = {"-m", "1,2", "-b", "20", "-l", "10000", "-t", "0:3:1"};
  auto as = [&](const char* format) {
    std::vector<std::string> words = table;
    words.insert(words.end(), {"-f", format});
    return words;
  };
  const std::vector<std::string> requests[] = {
      table,       as("csv"),        as("json"), as("svg"), {"--materials"},
      {"--materials", "-f", "json"}, {"--help"}, {"-m", "99"},
  };
  for (const std::vector<std::string>& words : requests) {
    ArgumentVector arguments(words);
    for (long failing = 1;; ++failing) {
      SCOPED_TRACE(arguments.last() + ", allocation " + std::to_string(failing));
      const std::optional<int> status = statusWithAllocationFailing(failing, arguments);
      if (!status) break;  // every allocation of the run has failed once
      ASSERT_EQ(1, status);
      // The fake's own record of a write allocates after it has taken the bytes, so a
      // message may stand before the line.
      const std::string errors = standardErrorBytes();
      ASSERT_TRUE(errors.ends_with("thermexp: out of memory\n"))
          << testing_support::escapeBytes(errors);
      ASSERT_EQ(errors.find("out of memory"), errors.rfind("out of memory"));
    }
  }
}

// Where the rows are formed on threads, an allocation that fails before the workers
// run leaves the rows to the writer, with the same bytes; one that fails while they
// run ends the run as before, and they are joined on the way out.
TEST_F(OneShot, AnAllocationThatFailsBesideTheWorkers) {
  struct Restored {
    cli::RowThreads saved = cli::rowThreads();
    ~Restored() { cli::setRowThreads(saved); }
  } restored;
  for (const char* format : {"csv", "json"}) {
    const std::vector<std::string> words = {"-m", "1,2", "-b", "20", "-l",
                                            "10000", "-t", "0:3:1", "-f", format};
    ArgumentVector arguments(words);
    const std::string whole = run(words).output;
    cli::RowThreads threads;
    threads.workers = 3;
    threads.exactWorkers = true;
    threads.leastRows = 0;
    threads.blockRows = 2;
    cli::setRowThreads(threads);
    int leftToTheWriter = 0;
    for (long failing = 1;; ++failing) {
      SCOPED_TRACE(std::string(format) + ", allocation " + std::to_string(failing));
      const std::optional<int> status = statusWithAllocationFailing(failing, arguments);
      if (!status) break;
      if (status == 0) {
        ++leftToTheWriter;
        ASSERT_BYTES(whole, standardOutputBytes());
        continue;
      }
      ASSERT_EQ(1, status);
      const std::string errors = standardErrorBytes();
      ASSERT_TRUE(errors.ends_with("thermexp: out of memory\n"))
          << testing_support::escapeBytes(errors);
    }
    EXPECT_GT(leftToTheWriter, 0);
  }
}

// An interrupted write is made again: the output is whole and the run ends well.
TEST_F(OneShot, InterruptedWritesAreMadeAgain) {
  const std::vector<std::string> table = {"-m", "1,2", "-b", "20", "-l", "10000", "-t", "0:3:1"};
  std::vector<std::string> csv = table;
  csv.insert(csv.end(), {"-f", "csv"});
  const std::vector<std::string> listing = {"--materials"};
  for (const std::vector<std::string>& words : {table, csv, listing}) {
    SCOPED_TRACE(words.back());
    const CommandRun whole = run(words);
    startConsole(false, false);
    fake.interruptNextWrite(textio::standardOutput);
    ArgumentVector arguments(words);
    EXPECT_EQ(0, runCommandLineOn(fake, arguments));
    EXPECT_BYTES(whole.output, standardOutputBytes());
    EXPECT_BYTES("", standardErrorBytes());
  }
}

// A refusal's message reaches standard error whole, however the writes of it go.
TEST_F(OneShot, ARefusalIsWrittenWholeToStandardError) {
  const std::vector<std::string> words = {"-m", "1", "-f", "xml"};
  const std::string message =
      "thermexp: invalid format 'xml' (choose report, csv, json, svg or pdf)\n"
      "Try 'thermexp --help' for more information.\n";
  struct Case {
    const char* name;
    void (*disturb)(testing_support::FakePlatform&);
  };
  const Case cases[] = {
      {"short writes",
       [](testing_support::FakePlatform& os) { os.shortWrites(textio::standardError, 7); }},
      {"an interrupted write",
       [](testing_support::FakePlatform& os) { os.interruptNextWrite(textio::standardError); }},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    startConsole(false, false);
    row.disturb(fake);
    ArgumentVector arguments(words);
    EXPECT_EQ(2, runCommandLineOn(fake, arguments));
    EXPECT_BYTES("", standardOutputBytes());
    EXPECT_BYTES(message, standardErrorBytes());
  }
}

TEST_F(OneShot, MaterialListing) {
  CommandRun text = run({"--materials"});
  EXPECT_EQ(0, text.status);
  EXPECT_NE(std::string::npos, text.output.find(u8"* 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *"_sjis));
  CommandRun csv = run({"--materials", "-f", "csv"});
  std::vector<std::string> lines = splitLines(csv.output, "\n");
  ASSERT_EQ(12u, lines.size());
  EXPECT_BYTES("material,name,coefficient,coefficient_text", lines[0]);
  EXPECT_BYTES(utf8(u8"10,ベルターム・コートパネル(BT-Q),2.4e-05,22to24E-06"), lines[10]);
  EXPECT_BYTES("4,SUS410,9.9e-06,9.9E-06", lines[4]);
}

}  // namespace

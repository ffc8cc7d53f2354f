#include "cli/parallel_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cli/decimal.h"
#include "cli/one_shot.h"
#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

using testing_support::CommandRun;

// Runs the command line on the fake as the test has set it up, with the row threads
// set as given, then sets the console up afresh; the threads are set back as they
// were after the test.
class ParallelRows : public testing_support::CommandLineTest {
 protected:
  void TearDown() override { cli::setRowThreads(saved_); }

  CommandRun run(std::vector<std::string> words, const cli::RowThreads& threads) {
    cli::setRowThreads(threads);
    CommandRun result = runOnThisConsole(std::move(words));
    startConsole(false, false);
    return result;
  }

  // The rows formed by the writer alone.
  static cli::RowThreads serial() {
    cli::RowThreads threads;
    threads.leastRows = std::numeric_limits<std::uint64_t>::max();
    return threads;
  }
  // The rows formed on exactly workers threads, from the first row on.
  static cli::RowThreads forced(unsigned workers, std::uint64_t blockRows) {
    cli::RowThreads threads;
    threads.workers = workers;
    threads.exactWorkers = true;
    threads.leastRows = 0;
    threads.blockRows = blockRows;
    return threads;
  }

 private:
  cli::RowThreads saved_ = cli::rowThreads();
};

// A random request of a csv or json table: a few materials of the catalogue's and of
// one's own (names that csv quotes and json escapes among them), conditions of
// either sign, and a range of up to some hundreds of values, often across zero, or a
// list of values; with the number of its rows.
struct RandomRequest {
  std::vector<std::string> words;
  std::uint64_t rows = 0;
};

RandomRequest randomRequest(std::mt19937& random) {
  auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  RandomRequest request;
  std::vector<std::string>& words = request.words;
  std::uint64_t materials = 0;
  if (pick(4) == 0) {
    words.insert(words.end(), {"-m", "all"});
    materials = 11;
  } else if (pick(4) != 0) {
    std::string list;
    for (std::uint32_t number = 1; number <= 11; ++number)
      if (pick(3) == 0) list += (list.empty() ? "" : ",") + std::to_string(number), ++materials;
    if (list.empty()) list = std::to_string(1 + pick(11)), materials = 1;
    words.insert(words.end(), {"-m", list});
  }
  const std::string names[] = {"PVC, rigid", "say \"oak\"", "back\\slash",
                               testing_support::utf8(u8"鋼 板")};
  for (std::uint32_t own = pick(3); own > 0 || materials == 0; --own) {
    words.insert(words.end(), {"-a", std::to_string(1 + pick(300)) + "e-" + std::to_string(5 + pick(3))});
    if (pick(2) == 0) words.insert(words.end(), {"--name", names[pick(4)]});
    ++materials;
    if (own == 0) break;
  }
  const char* bases[] = {"20", "-12.5", "0", "36.6", "-40"};
  const char* lengths[] = {"10000", "85000", "1", "2500.5", "0.001"};
  words.insert(words.end(), {"-b", bases[pick(5)], "-l", lengths[pick(5)]});
  std::uint64_t temperatures = 0;
  if (pick(5) == 0) {
    std::string list;
    temperatures = 1 + pick(40);
    for (std::uint64_t i = 0; i < temperatures; ++i)
      list += (i == 0 ? "" : ",") + std::to_string(static_cast<int>(pick(400)) - 100) +
              (pick(2) == 0 ? ".5" : "");
    words.insert(words.end(), {"-t", list});
  } else {
    struct Step {
      const char* text;
      std::uint64_t hundredths;
    };
    const Step steps[] = {{"0.01", 1}, {"0.25", 25}, {"1", 100}, {"7.5", 750}, {"0.1", 10}};
    const Step& step = steps[pick(5)];
    const auto from = -static_cast<std::int64_t>(pick(60)) * 25;  // hundredths
    temperatures = 1 + pick(300);
    const auto to = from + static_cast<std::int64_t>((temperatures - 1) * step.hundredths);
    auto text = [](std::int64_t hundredths) {
      const std::int64_t whole = hundredths / 100, part = hundredths % 100;
      std::string digits = (hundredths < 0 && whole == 0 ? "-" : "") + std::to_string(whole);
      if (part != 0) digits += "." + std::to_string(100 + (part < 0 ? -part : part)).substr(1);
      return digits;
    };
    words.insert(words.end(), {"-t", text(from) + ":" + text(to) + ":" + step.text});
  }
  words.insert(words.end(), {"-f", pick(2) == 0 ? "csv" : "json"});
  request.rows = materials * temperatures;
  return request;
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += "[" + word + "]";
  return text;
}

// Whatever the number of workers and the size of the blocks, the table's bytes are
// those that the writer gives alone, and they come in a write for each block.
TEST_F(ParallelRows, TheBytesOfTheWriterAlone) {
  std::mt19937 random(1927);
  const unsigned workerCounts[] = {1, 2, 3, 7};
  const std::uint64_t blockRows[] = {1, 2, 3, 7, 64};
  for (int i = 0; i < 40; ++i) {
    const RandomRequest request = randomRequest(random);
    SCOPED_TRACE(joined(request.words));
    const CommandRun expected = run(request.words, serial());
    ASSERT_EQ(0, expected.status) << expected.errorOutput;
    for (unsigned workers : workerCounts) {
      const std::uint64_t rows = blockRows[random() % std::size(blockRows)];
      SCOPED_TRACE(std::to_string(workers) + " workers, blocks of " + std::to_string(rows));
      const CommandRun got = run(request.words, forced(workers, rows));
      EXPECT_EQ(0, got.status) << got.errorOutput;
      EXPECT_BYTES(expected.output, got.output);
      EXPECT_GE(got.outputWrites, (request.rows + rows - 1) / rows);
    }
  }
}

// A range whose values need more than 18 digits, and a table of no rows, are
// written by the writer, with the same bytes.
TEST_F(ParallelRows, WhatTheWorkersLeaveToTheWriter) {
  const std::vector<std::string> requests[] = {
      {"-m", "1,2", "-b", "20", "-l", "10000", "-t",
       "1:1.0000000000000000009:0.0000000000000000001", "-f", "csv"},
      {"-m", "4", "-b", "20", "-l", "10000", "-t", "1e30:1.0000000000000000001e30:1e10", "-f",
       "json"},
  };
  for (const std::vector<std::string>& words : requests) {
    SCOPED_TRACE(joined(words));
    const CommandRun expected = run(words, serial());
    ASSERT_EQ(0, expected.status) << expected.errorOutput;
    const CommandRun got = run(words, forced(3, 1));
    EXPECT_EQ(0, got.status) << got.errorOutput;
    EXPECT_BYTES(expected.output, got.output);
    EXPECT_EQ(expected.outputWrites, got.outputWrites);
  }
}

// A failed write ends the run at once, whatever the workers are doing: the bytes
// written before it are the table's first, and the workers are stopped and joined
// on the way out (a joinable thread left to its destructor would end the tests).
TEST_F(ParallelRows, AFailedWriteEndsTheRun) {
  const std::vector<std::string> words = {"-m", "all", "-b", "20", "-l", "10000",
                                          "-t", "-50:150:0.5", "-f", "csv"};
  const CommandRun whole = run(words, serial());
  ASSERT_EQ(0, whole.status);
  for (std::size_t afterCalls : {0u, 1u, 2u, 5u, 40u}) {
    for (unsigned workers : {1u, 4u, 7u}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, fails after " + std::to_string(afterCalls));
      fake.failWrites(textio::standardOutput, EPIPE, afterCalls);
      const CommandRun got = run(words, forced(workers, 3));
      EXPECT_EQ(1, got.status);
      EXPECT_BYTES("thermexp: write error: Broken pipe\n", got.errorOutput);
      EXPECT_EQ(afterCalls + 1, got.outputWrites);
      EXPECT_TRUE(whole.output.starts_with(got.output));
    }
  }
}

// A table with a row beyond single precision ends before its first row, on the
// writer's way and on the workers' alike: a row's results are linear in its
// temperature, so the largest are those at the range's ends, which the chart's frame
// calculates (and reports the overflow of) before any row is formed. The workers
// rely on it: none of them ever makes the report.
TEST_F(ParallelRows, ATableBeyondSinglePrecisionEndsBeforeItsRows) {
  const std::string report = "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";
  for (const char* format : {"csv", "json"}) {
    // Only the last rows of the second material overflow.
    const std::vector<std::string> words = {"-m", "1,2", "-b", "0", "-l", "3.4e38", "-t",
                                            "-100:100:1", "-f", format};
    for (const cli::RowThreads& threads : {serial(), forced(1, 1), forced(7, 4)}) {
      SCOPED_TRACE(std::string(format) + ", " + std::to_string(threads.workers) + " workers");
      const CommandRun got = run(words, threads);
      EXPECT_EQ(128 + 4, got.status);
      EXPECT_BYTES("", got.output);
      EXPECT_BYTES(report, got.errorOutput);
    }
  }
}

// A range's floats by index are those of its walk, value for value.
TEST(DecimalRangeFloats, ByIndexAsInTurn) {
  std::mt19937 random(5113);
  auto part = [&](int digits) {
    std::string text = random() % 3 == 0 ? "-" : "";
    text += std::to_string(random() % 100000);
    if (digits > 0) {
      text += ".";
      for (int i = 0; i < digits; ++i) text += static_cast<char>('0' + random() % 10);
    }
    return text;
  };
  int checked = 0;
  for (int i = 0; i < 300; ++i) {
    const std::string from = part(static_cast<int>(random() % 6));
    std::string step = part(static_cast<int>(random() % 8));
    if (step.front() == '-') step.erase(0, 1);
    if (cli::parseDecimal(step)->magnitude.isZero()) step = "0.5";
    const std::optional<cli::Decimal> start = cli::parseDecimal(from);
    const std::optional<cli::Decimal> increment = cli::parseDecimal(step);
    cli::DecimalRange::Fault fault{};
    std::optional<cli::DecimalRange> range =
        cli::DecimalRange::make(*start, *cli::parseDecimal("1e6"), *increment,
                                std::numeric_limits<std::uint64_t>::max(), fault);
    ASSERT_TRUE(range.has_value()) << static_cast<int>(fault);
    SCOPED_TRACE(from + ":1e6:" + step);
    const std::optional<cli::DecimalRange::Floats> floats = range->floats();
    if (!floats) continue;  // the walk's values have more than 18 digits
    ++checked;
    for (std::uint64_t index = 0; index < std::min<std::uint64_t>(range->count(), 400); ++index) {
      const float inTurn = index == 0 ? range->firstFloat() : range->nextFloat();
      ASSERT_EQ(std::bit_cast<std::uint32_t>(inTurn), std::bit_cast<std::uint32_t>(floats->at(index)))
          << "value " << index;
    }
  }
  EXPECT_GT(checked, 250);
}

}  // namespace

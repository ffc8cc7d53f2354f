#include "cli/options.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace {

// Parses a command line given as words after the program's name.
std::variant<cli::Request, cli::Refusal> parse(std::vector<std::string> words) {
  words.insert(words.begin(), "thermexp");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return cli::parseArguments(static_cast<int>(words.size()), argv.data());
}

std::string refusalOf(std::vector<std::string> words) {
  auto parsed = parse(std::move(words));
  const cli::Refusal* refusal = std::get_if<cli::Refusal>(&parsed);
  return refusal != nullptr ? refusal->message : "(accepted)";
}

const std::vector<std::string> complete = {"-m", "1", "-b", "20", "-l", "10000", "-t", "80"};

std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> words = complete;
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

TEST(CommandLineOptions, Refusals) {
  struct Row {
    std::vector<std::string> words;
    std::string message;
  };
  const Row rows[] = {
      {with({"--colour"}), "unrecognized option '--colour'"},
      {with({"--colour=red"}), "unrecognized option '--colour=red'"},
      {with({"--ma"}), "unrecognized option '--ma'"},  // ambiguous
      {with({"-x"}), "invalid option -- 'x'"},
      // A bundle with an unknown letter after an argument that begins with "--".
      {with({"--format=csv", "-qx"}), "invalid option -- 'q'"},
      {with({"--format", "csv", "-aq"}), "invalid option -- 'a'"},
      {{"--materials", "-zq"}, "invalid option -- 'z'"},
      {{"--materials", "-\xff"}, "invalid option -- '\\xFF'"},
      {with({"-f"}), "option requires an argument -- 'f'"},
      {with({"--format"}), "option '--format' requires an argument"},
      {with({"--help=yes"}), "option '--help' doesn't allow an argument"},
      {with({"extra"}), "unexpected argument 'extra'"},
      {with({"--", "-m"}), "unexpected argument '-m'"},
      {{"-b", "20", "x\x01\xff", "-m", "1"}, "unexpected argument 'x\\x01\\xFF'"},
      {{"-b", "20,5"}, "invalid value for --base-temperature: '20,5'"},
      {{"-b", " 20"}, "invalid value for --base-temperature: ' 20'"},
      {{"-b", ""}, "invalid value for --base-temperature: ''"},
      {{"-b", "1.2.3"}, "invalid value for --base-temperature: '1.2.3'"},
      {{"-b", "1."}, "invalid value for --base-temperature: '1.'"},
      {{"-b", "inf"}, "invalid value for --base-temperature: 'inf'"},
      {{"-b", "nan"}, "invalid value for --base-temperature: 'nan'"},
      {{"-b", "1d5"}, "invalid value for --base-temperature: '1d5'"},
      {{"-b", "20C"}, "invalid value for --base-temperature: '20C'"},
      {{"-b", "1e39"}, "invalid value for --base-temperature: '1e39'"},
      {{"-l", std::string(101, '1')}, "invalid value for --base-length: '" + std::string(101, '1') + "'"},
      {{"-t", "20,x"}, "invalid value for --max-temperature: 'x'"},
      {{"-m", "12"}, "invalid material '12' (choose 1 to 11, or all)"},
      {{"-m", "1,,2"}, "invalid material '' (choose 1 to 11, or all)"},
      {{"-m", "+1"}, "invalid material '+1' (choose 1 to 11, or all)"},
      {{"-m", "16#A"}, "invalid material '16#A' (choose 1 to 11, or all)"},
      {{"-m", "0"}, "invalid material '0' (choose 1 to 11, or all)"},
      {{"-t", "30:20:1"}, "invalid range '30:20:1' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "20:30:0"}, "invalid range '20:30:0' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "20:30:-1"}, "invalid range '20:30:-1' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "20:30"}, "invalid range '20:30' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "20:30:1:2"}, "invalid range '20:30:1:2' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "1e-99:1:1e-99"},
       "invalid range '1e-99:1:1e-99' (a value would need more than 100 bytes)"},
      {{"-t", "0:1:1e-100"}, "invalid range '0:1:1e-100' (a value would need more than 100 bytes)"},
      {{"-t", "-1:0:1e-98"}, "invalid range '-1:0:1e-98' (a value would need more than 100 bytes)"},
      {{"-t", "0:1:1e-98"}, "the table would have more than 10000000 rows"},
      {{"-t", "0:10000000:1"}, "the table would have more than 10000000 rows"},
      {with({"-m", "all", "-t", "1:1000000:1"}), "the table would have more than 10000000 rows"},
      {with({"-f", "text"}), "invalid format 'text' (choose report, csv, json or svg)"},
      {{"--materials", "-f", "report"}, "invalid format 'report' (choose text, csv or json)"},
      {{"-f", "report", "--materials"}, "invalid format 'report' (choose text, csv or json)"},
      {{"--materials", "-b", "20"}, "--materials takes no calculation options"},
      // The first fault in argument order wins, then the missing options in order.
      {{"-m", "99", "-x"}, "invalid material '99' (choose 1 to 11, or all)"},
      {{"-x", "-m", "99"}, "invalid option -- 'x'"},
      {{"-b", "20", "-l", "1"}, "missing option --material (-m)"},
      {{"-m", "1", "-t", "80"}, "missing option --base-temperature (-b)"},
      {{"-m", "1", "-b", "1", "-t", "80"}, "missing option --base-length (-l)"},
      {{"-m", "1", "-b", "1", "-l", "80"}, "missing option --max-temperature (-t)"},
      {{"-f", "csv"}, "missing option --material (-m)"},
      // An earlier value of a repeated option is refused even when a later one is good.
      {with({"-b", "x", "-b", "5"}), "invalid value for --base-temperature: 'x'"},
  };
  for (const Row& row : rows) {
    std::string words;
    for (const std::string& word : row.words) words += "[" + word + "]";
    SCOPED_TRACE(words);
    EXPECT_BYTES(row.message, refusalOf(row.words));
  }
}

TEST(CommandLineOptions, Requests) {
  auto parsed = parse({"-m", "3,1", "--base-temperature=20.1", "-l10000", "-t", "80,-5.5,1e2",
                       "-fcsv", "-m", "all"});
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed));
  const cli::Request& request = std::get<cli::Request>(parsed);
  EXPECT_EQ(cli::Request::Action::Calculate, request.action);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), request.materials);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(20.1f), std::bit_cast<std::uint32_t>(request.baseTemperature));
  EXPECT_EQ(10000.0f, request.baseLength);
  EXPECT_EQ((std::vector<float>{80.0f, -5.5f, 100.0f}), request.maxTemperatures.values);
  EXPECT_EQ(cli::Format::Csv, request.format);

  struct Row {
    std::vector<std::string> words;
    cli::Request::Action action;
  };
  const Row actions[] = {
      {{"--help"}, cli::Request::Action::Help},
      {{"-V", "-x"}, cli::Request::Action::Version},
      {{"-m", "1", "-h", "--bogus"}, cli::Request::Action::Help},
      {{"--materials"}, cli::Request::Action::ListMaterials},
      {{"--materials", "-f", "json"}, cli::Request::Action::ListMaterials},
  };
  for (const Row& row : actions) {
    auto result = parse(row.words);
    ASSERT_TRUE(std::holds_alternative<cli::Request>(result)) << std::get<cli::Refusal>(result).message;
    EXPECT_EQ(row.action, std::get<cli::Request>(result).action);
  }
}

// A range's values are the exact decimal sums, handed on as their plain texts.
TEST(CommandLineOptions, RangesAreExactDecimalSums) {
  struct Row {
    std::string range;
    std::vector<std::string> texts;
  };
  const Row rows[] = {
      {"20:21:0.1",
       {"20", "20.1", "20.2", "20.3", "20.4", "20.5", "20.6", "20.7", "20.8", "20.9", "21"}},
      {"-0.3:0.3:0.15", {"-0.3", "-0.15", "0", "0.15", "0.3"}},
      {"0:1:0.3", {"0", "0.3", "0.6", "0.9"}},
      {"1e3:3e3:1e3", {"1000", "2000", "3000"}},
      {"-5:-5:2", {"-5"}},
      {".5:1.25:.25", {"0.5", "0.75", "1", "1.25"}},
      {"0e-200:1:1", {"0", "1"}},
      {"10:10:0." + std::string(97, '0') + "1", {"10"}},
      {"-5:5:3", {"-5", "-2", "1", "4"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.range);
    auto parsed = parse({"-m", "1", "-b", "0", "-l", "1", "-t", row.range});
    ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
    cli::Request request = std::get<cli::Request>(parsed);
    ASSERT_TRUE(request.maxTemperatures.range);
    cli::DecimalRange& range = *request.maxTemperatures.range;
    ASSERT_EQ(row.texts.size(), range.count());
    std::vector<std::string> iterated = {range.first()};
    for (std::size_t i = 1; i < range.count(); ++i) iterated.push_back(range.next());
    EXPECT_EQ(row.texts, iterated);
    for (std::size_t i = 0; i < range.count(); ++i) EXPECT_EQ(row.texts[i], range.text(i));
  }
}

}  // namespace

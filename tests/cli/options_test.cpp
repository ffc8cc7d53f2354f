/*
 * Checks how cli::parseArguments turns a command line into a cli::Request, or into a cli::Refusal
 * with its message. A test gives literal words to parse, which makes an argument vector of them
 * and returns the parser's variant; refusalOf cuts that down to the message for the tests of
 * faults. The tests of good lines assert which alternative is held before they read it, because
 * std::get throws on the wrong one. The expected messages and help passages are exact, so a change
 * of their wording in the parser has to be made here too.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "calc/catalogue.h"
#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"

using testing_support::utf8;

namespace {

// Parses a command line given as words after the program's name.
std::variant<cli::Request, cli::Refusal> parse(std::vector<std::string> words) {
  // A named object, so that the count and the vector come from the same words and stay valid until
  // parseArguments has returned.
  testing_support::ArgumentVector arguments(std::move(words));
  return cli::parseArguments(arguments.count(), arguments.vector());
}

std::string refusalOf(std::vector<std::string> words) {
  auto parsed = parse(std::move(words));
  const cli::Refusal* refusal = std::get_if<cli::Refusal>(&parsed);
  return refusal != nullptr ? refusal->message : "(accepted)";
}

// One value for each thing that a calculation requires: material, base temperature, base length
// and maximum temperature. A refusal of a line built on these words therefore comes from the words
// added, not from a missing option.
const std::vector<std::string> complete = {"-m", "1", "-b", "20", "-l", "10000", "-t", "80"};

// Appends to a copy, so the shared words stay as they are for the next row. The added words come
// last, which makes an option among them a repeat: with({"-b", "x", "-b", "5"}) holds -b three
// times, as 20, x and 5, and it is the x that is refused.
std::vector<std::string> with(std::vector<std::string> more) {
  std::vector<std::string> words = complete;
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

// Rows without with() are mostly incomplete on purpose: -b 20,5 alone is refused for its value,
// which shows that a bad value is reported before the options that are missing. The format is
// judged only once the whole line is known, since -f report is refused in the same words whether
// --materials stands before or after it. The format also goes before the clash with calculation
// options, as the row with --materials and pdf after a complete calculation shows.
TEST(CommandLineOptions, Refusals) {
  struct Row {
    // The words after the program's name, one element for each argument as a shell would pass it;
    // an element may be empty or hold blanks.
    std::vector<std::string> words;
    // The whole message. Control bytes and bytes that are not UTF-8 are expected as a visible
    // \xNN, hence the doubled backslashes here, while well-formed characters, even the control
    // U+0085, come back unchanged.
    std::string message;
  };
  // The limits are met from just outside. A step of 1e-98 written out is "0." and 98 decimals, 100
  // bytes, so 0:1:1e-98 passes the length check and falls to the row limit; from -1 the sign makes
  // it 101 bytes and the length is refused. 0:10000000:1 has 10000001 values, one too many, and
  // all materials with 1:1000000:1 make 11 x 1000000 rows. For the PDF, 0:10000:1 gives 10001
  // reports, and 0:909:1 with all materials 910 x 11 = 10010.
  const Row rows[] = {
      {with({"--colour"}), "unrecognized option '--colour'"},
      {with({"--colour=red"}), "unrecognized option '--colour=red'"},
      {with({"--ma"}), "unrecognized option '--ma'"},  // ambiguous
      {with({"-x"}), "invalid option -- 'x'"},
      // A bundle with an unknown letter after an argument that begins with "--".
      {with({"--format=csv", "-qx"}), "invalid option -- 'q'"},
      {with({"--format", "csv", "-yq"}), "invalid option -- 'y'"},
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
      // A list's blanks are taken next to a comma only; an item may not be empty.
      {{"-t", " 80,90"}, "invalid value for --max-temperature: ' 80'"},
      {{"-t", "80,90 "}, "invalid value for --max-temperature: '90 '"},
      {{"-t", "80 90"}, "invalid value for --max-temperature: '80 90'"},
      {{"-t", "80,"}, "invalid value for --max-temperature: '80,' (an empty item)"},
      {{"-t", "80, "}, "invalid value for --max-temperature: '80, ' (an empty item)"},
      {{"-t", "80,,90"}, "invalid value for --max-temperature: '80,,90' (an empty item)"},
      {{"-t", "80, \t,90"}, "invalid value for --max-temperature: '80, \\x09,90' (an empty item)"},
      {{"-t", ",80"}, "invalid value for --max-temperature: ',80' (an empty item)"},
      {{"-t", "80,x,"}, "invalid value for --max-temperature: 'x'"},  // the first fault
      {{"-m", "12"}, "invalid material '12' (choose 1 to 11, or all)"},
      {{"-m", "1,,2"}, "invalid value for --material: '1,,2' (an empty item)"},
      {{"-m", "1,"}, "invalid value for --material: '1,' (an empty item)"},
      {{"-m", " 1"}, "invalid material ' 1' (choose 1 to 11, or all)"},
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
      // A part beyond single precision, whatever else is wrong with the range; a part
      // that is no value at all is a fault of the form.
      {{"-t", "0:10:1e39"}, "invalid range '0:10:1e39' (a value beyond single precision)"},
      {{"-t", "0:3.5e38:1e38"}, "invalid range '0:3.5e38:1e38' (a value beyond single precision)"},
      {{"-t", "-1e99:1e99:1e98"}, "invalid range '-1e99:1e99:1e98' (a value beyond single precision)"},
      {{"-t", "-3.5e38:0:1"}, "invalid range '-3.5e38:0:1' (a value beyond single precision)"},
      {{"-t", "1e39:0:-1"}, "invalid range '1e39:0:-1' (a value beyond single precision)"},
      {{"-t", "0:1e39:1e-99"}, "invalid range '0:1e39:1e-99' (a value beyond single precision)"},
      {{"-t", "0:x:1e39"}, "invalid range '0:x:1e39' (FROM:TO:STEP with STEP > 0 and FROM <= TO)"},
      {{"-t", "0:1:1e-98"}, "the table would have more than 10000000 rows"},
      {{"-t", "0:10000000:1"}, "the table would have more than 10000000 rows"},
      {with({"-m", "all", "-t", "1:1000000:1"}), "the table would have more than 10000000 rows"},
      {with({"-f", "text"}), "invalid format 'text' (choose report, csv, json, svg or pdf)"},
      {{"--materials", "-f", "report"}, "invalid format 'report' (choose text, csv or json)"},
      {{"-f", "report", "--materials"}, "invalid format 'report' (choose text, csv or json)"},
      {{"--materials", "-b", "20"}, "--materials takes no calculation options"},
      // The first fault in argument order wins, then the missing options in order.
      {{"-m", "99", "-x"}, "invalid material '99' (choose 1 to 11, or all)"},
      {{"-x", "-m", "99"}, "invalid option -- 'x'"},
      {{"-b", "20", "-l", "1"}, "missing option --material (-m) or --coefficient (-a)"},
      {{"-m", "1", "-t", "80"}, "missing option --base-temperature (-b)"},
      {{"-m", "1", "-b", "1", "-t", "80"}, "missing option --base-length (-l)"},
      {{"-m", "1", "-b", "1", "-l", "80"}, "missing option --max-temperature (-t)"},
      {{"-f", "csv"}, "missing option --material (-m) or --coefficient (-a)"},
      // An earlier value of a repeated option is refused even when a later one is good.
      {with({"-b", "x", "-b", "5"}), "invalid value for --base-temperature: 'x'"},
      {with({"--materials", "-f", "pdf"}), "invalid format 'pdf' (choose text, csv or json)"},
      {with({"-f", "pdf", "-t", "0:10000:1"}), "the PDF would have more than 10000 reports"},
      {with({"-m", "all", "-f", "pdf", "-t", "0:909:1"}), "the PDF would have more than 10000 reports"},
      // A material of one's own.
      {{"--materials", "-a", "1e-5"}, "--materials takes no calculation options"},
      {{"-a", "x"}, "invalid coefficient 'x'"},
      {{"-a", ""}, "invalid coefficient ''"},
      {{"-a", "-1e-6"}, "invalid coefficient '-1e-6'"},
      {{"-a", "-0.0000001"}, "invalid coefficient '-0.0000001'"},
      {{"-a", "1e39"}, "invalid coefficient '1e39'"},
      {{"-a", "3.4028236e38"}, "invalid coefficient '3.4028236e38'"},  // past the largest single
      {{"-a", "7e-46"}, "invalid coefficient '7e-46'"},                // a value that would be 0
      {{"-a", "1e-999"}, "invalid coefficient '1e-999'"},
      {{"-a", "23.1e-6x"}, "invalid coefficient '23.1e-6x'"},
      {{"-a", "2e-5,3e-5"}, "invalid coefficient '2e-5,3e-5'"},
      {{"-a", "inf"}, "invalid coefficient 'inf'"},
      {{"-a", "0x1p-16"}, "invalid coefficient '0x1p-16'"},
      {{"-a", std::string(101, '0')}, "invalid coefficient '" + std::string(101, '0') + "'"},
      {{"-a1e-5", "-b", "1", "-l", "1", "-t", "1", "-m", "1", "-a", "x"}, "invalid coefficient 'x'"},
      {{"--name", "x", "-a", "1e-5"}, "--name must follow the --coefficient (-a) that it names"},
      {{"-m", "1", "--name", "x"}, "--name must follow the --coefficient (-a) that it names"},
      {{"-a", "1e-5", "--name", "x", "--name", "y"}, "--name given twice for one --coefficient (-a)"},
      {{"-a", "1e-5", "--name", ""},
       "invalid name '' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "a\tb"},
       "invalid name 'a\\x09b' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "x\x7F"},
       "invalid name 'x\\x7F' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "x\xC2\x85"},  // U+0085, a control of its own
       "invalid name 'x\xC2\x85' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "\xEF\xBF\xBF"},  // U+FFFF
       "invalid name '\xEF\xBF\xBF' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "caf\xE9"},  // Latin-1, not UTF-8
       "invalid name 'caf\\xE9' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", "\xED\xA0\x80"},  // a surrogate
       "invalid name '\\xED\\xA0\\x80' (1 to 30 columns of UTF-8 text, no control characters)"},
      {{"-a", "1e-5", "--name", std::string(31, 'x')},
       "invalid name '" + std::string(31, 'x') + "' (1 to 30 columns of UTF-8 text, no control characters)"},
      // Seventeen full-width characters are 34 columns; 31 half-width katakana are 31.
      {{"-a", "1e-5", "--name", utf8(u8"アルミニウム合金の押出し形材の外装")},
       utf8(u8"invalid name 'アルミニウム合金の押出し形材の外装' (1 to 30 columns of UTF-8 text, no control characters)")},
      {{"-a", "1e-5", "--name", utf8(u8"ｱﾙﾐﾆｳﾑｺﾞｳｷﾝﾉｵｼﾀﾞｼｶﾞﾀｻﾞｲﾉｶﾞｲｿｳﾖｳ")},
       utf8(u8"invalid name 'ｱﾙﾐﾆｳﾑｺﾞｳｷﾝﾉｵｼﾀﾞｼｶﾞﾀｻﾞｲﾉｶﾞｲｿｳﾖｳ' (1 to 30 columns of UTF-8 text, no control characters)")},
      // Greek has two bytes in Shift-JIS and so two columns.
      {{"-a", "1e-5", "--name", utf8(u8"αβγδεζηθικλμνξοπ")},
       utf8(u8"invalid name 'αβγδεζηθικλμνξοπ' (1 to 30 columns of UTF-8 text, no control characters)")},
      // The report and the PDF write the name in Shift-JIS; csv, json and svg need not.
      {with({"-a", "1e-5", "--name", utf8(u8"€uro")}),
       utf8(u8"the name '€uro' has a character that the report cannot write in Shift-JIS (give -f "
            u8"csv, json or svg, or another --name)")},
      {with({"-a", "1e-5", "--name", utf8(u8"〜wave"), "-f", "pdf"}),  // a one-way form
       utf8(u8"the name '〜wave' has a character that the report cannot write in Shift-JIS (give -f "
            u8"csv, json or svg, or another --name)")},
      {with({"-a", "1e-5", "--name", utf8(u8"¥"), "-f", "report"}),
       utf8(u8"the name '¥' has a character that the report cannot write in Shift-JIS (give -f "
            u8"csv, json or svg, or another --name)")},
      // The name that a coefficient gives itself may not fit the report either: then
      // the way out is a name of one's own.
      {with({"-a", "0.0000123456789012345678"}),
       "the default name 'coefficient 0.0000123456789012345678' is too long for the report (at "
       "most 31 bytes in Shift-JIS; give --name, or -f csv, json or svg)"},
      {with({"-a", "1e-5", "-a", "0.00001234567890123456789", "-f", "pdf"}),
       "the default name 'coefficient 0.00001234567890123456789' is too long for the report (at "
       "most 31 bytes in Shift-JIS; give --name, or -f csv, json or svg)"},
      {with({"-a", "1e-5", "-f", "csv", "-t", "0:10000000:1"}), "the table would have more than 10000000 rows"},
      {{"-a", "1e-5", "-b", "20", "-l", "1"}, "missing option --max-temperature (-t)"},
  };
  // Each row is parsed afresh, and EXPECT_BYTES does not end the test, so one run shows every row
  // that differs.
  for (const Row& row : rows) {
    std::string words;
    // The brackets make empty words and blanks visible in the trace: -b with a leading blank in
    // its value reads [-b][ 20], and an empty value reads [].
    for (const std::string& word : row.words) words += "[" + word + "]";
    SCOPED_TRACE(words);
    EXPECT_BYTES(row.message, refusalOf(row.words));
  }
}

TEST(CommandLineOptions, Requests) {
  // One line with the spellings of an option's value side by side: in the next word, after an
  // equals sign, and joined to the letter as in -l10000 and -fcsv. The list for -t mixes a sign, a
  // fraction and an exponent.
  auto parsed = parse({"-m", "3,1", "--base-temperature=20.1", "-l10000", "-t", "80,-5.5,1e2",
                       "-fcsv", "-m", "all"});
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed));
  // Refers into parsed, so these checks have to come before the loop below, which assigns parsed
  // anew and changes what the reference shows.
  const cli::Request& request = std::get<cli::Request>(parsed);
  EXPECT_EQ(cli::Request::Action::Calculate, request.action);
  // The later -m replaces the earlier one: all gives the eleven numbers in order, with neither a
  // leading 3,1 nor duplicates of them.
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), request.materials);
  // Compared as bits, because 20.1 has no exact binary form and the parser must arrive at the very
  // single that the compiler gives for 20.1f. The base length, 10000, is exact in single
  // precision, so a plain comparison is enough for it.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(20.1f), std::bit_cast<std::uint32_t>(request.baseTemperature));
  EXPECT_EQ(10000.0f, request.baseLength);
  EXPECT_EQ((std::vector<float>{80.0f, -5.5f, 100.0f}), request.maxTemperatures.values);
  EXPECT_EQ(cli::Format::Csv, request.format);

  // Blanks next to a comma, after it or before it, are not part of the items.
  for (const char* temperatures : {"80, -5.5, 1e2", "80 ,-5.5 ,1e2", "80\t,  -5.5 \t, 1e2"}) {
    SCOPED_TRACE(temperatures);
    parsed = parse({"-m", "3 , 1", "-b", "0", "-l", "1", "-t", temperatures});
    // The streamed part is evaluated only when the assertion fails. That matters, since std::get
    // for the refusal would throw on a line that was accepted.
    ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
    // The numbers stay in the order typed, 3 before 1; they are not sorted.
    EXPECT_EQ((std::vector<std::int32_t>{3, 1}), std::get<cli::Request>(parsed).materials);
    EXPECT_EQ((std::vector<float>{80.0f, -5.5f, 100.0f}),
              std::get<cli::Request>(parsed).maxTemperatures.values);
  }

  struct Row {
    std::vector<std::string> words;
    cli::Request::Action action;
  };
  // Help and version end the reading where they stand, so -x after -V and --bogus after -h are not
  // refused, and the -m 1 before -h does not call for the other options. Listing the materials
  // needs no calculation options either, but may have a format.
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

// Each name of -f gives its format, for a calculation or with --materials; the help's
// passages that name the formats and the materials are composed from the same
// tables, and read as they always have.
TEST(CommandLineOptions, FormatsAndTheHelpThatNamesThem) {
  struct Row {
    const char* name;
    // Chooses which set of names applies. It is true for the formats of --materials and false for
    // those of a calculation; csv and json are in both sets and so have two rows each.
    bool listing;
    cli::Format format;
  };
  const Row rows[] = {
      {"report", false, cli::Format::Report}, {"csv", false, cli::Format::Csv},
      {"json", false, cli::Format::Json},     {"svg", false, cli::Format::Svg},
      {"pdf", false, cli::Format::Pdf},       {"text", true, cli::Format::Text},
      {"csv", true, cli::Format::Csv},        {"json", true, cli::Format::Json},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The format is put first on purpose. In the row for text, which a calculation does not
    // accept, the parser has not yet met --materials when it reads -f, so it has to hold back its
    // judgement of the name.
    std::vector<std::string> words = {"-f", row.name};
    if (row.listing) words.emplace_back("--materials");
    else words.insert(words.end(), {"-m", "1", "-b", "0", "-l", "1", "-t", "1"});
    auto parsed = parse(words);
    ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
    EXPECT_EQ(row.format, std::get<cli::Request>(parsed).format);
  }

  const std::string help(cli::helpText);
  // Cuts out the help from the first occurrence of one text to the end of the first occurrence of
  // the other at or after it, both included. If the first text is absent, start is npos and the
  // second search finds nothing either, so substr is never called with a bad position and the
  // comparison fails with "(not found)".
  const auto passage = [&help](std::string_view from, std::string_view to) {
    const std::size_t start = help.find(from);
    const std::size_t end = help.find(to, start);
    return start == std::string::npos || end == std::string::npos
               ? std::string("(not found)")
               : help.substr(start, end + to.size() - start);
  };
  // The 11 is written out here, as it is in the expected refusals of -m; neither follows the size
  // of the catalogue by itself.
  EXPECT_BYTES("  -m, --material=LIST          material numbers 1 to 11, separated by commas,\n",
               passage("  -m,", "\n"));
  // Two options are checked as one passage, which stops at the first line ending in
  // "coefficients". Another line with that ending, placed between them in the help, would cut the
  // passage short.
  EXPECT_BYTES(
      "  -f, --format=FORMAT          report (Shift-JIS, as the interactive report),\n"
      "                               csv or json (UTF-8), svg (a chart of the\n"
      "                               elongation against the maximum temperature), or\n"
      "                               pdf (the reports as printed, one a page, laid\n"
      "                               out by thermexp-pdf; not to a terminal);\n"
      "                               with --materials: text, csv or json\n"
      "      --materials              list the eleven materials and their coefficients\n",
      passage("  -f,", "coefficients\n"));
}

// Each -a is a material of its own after the catalogue's, named by the --name after
// it or by its coefficient as given.
TEST(CommandLineOptions, MaterialsOfOnesOwn) {
  // The --name words stand after the first and the third coefficient, with none after the second,
  // so the second must not take over a neighbour's name. The first and second are far apart, with
  // the calculation's options between them, which shows that the order of -a alone numbers these
  // materials.
  auto parsed = parse({"-a", "23.1e-6", "--name", utf8(u8"アルミ"), "-m", "2", "-b", "0", "-l",
                       "1", "-t", "1", "--coefficient=0.0000099", "-a", "0", "--name=x"});
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
  const cli::Request& request = std::get<cli::Request>(parsed);
  // Only the catalogue's numbers are in this list. The materials of one's own are kept apart in
  // ownMaterials, and materialCount adds the two: 1 + 3 = 4.
  EXPECT_EQ(std::vector<std::int32_t>{2}, request.materials);
  // Ends the test on a wrong size, because the loop below indexes ownMaterials without a check of
  // its own.
  ASSERT_EQ(3u, request.ownMaterials.size());
  EXPECT_EQ(4u, request.materialCount());
  struct Expected {
    std::uint32_t bits;
    std::string text, name;
  };
  // The text and the default name treat the same input differently: 0.0000099 is shown as 9.9E-06,
  // in millionths, while the name keeps the digits as typed. A coefficient of 0 is accepted and
  // keeps one decimal, 0.0E-06, although a value too small for a single, such as 7e-46, is refused
  // and not taken as 0.
  const Expected expected[] = {{0x37C1C6DF, "23.1E-06", utf8(u8"アルミ")},
                               {0x3726182D, "9.9E-06", "coefficient 0.0000099"},
                               {0, "0.0E-06", "x"}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i].bits, std::bit_cast<std::uint32_t>(request.ownMaterials[i].coefficient));
    EXPECT_BYTES(expected[i].text, request.ownMaterials[i].coefficientText);
    EXPECT_BYTES(expected[i].name, request.ownMaterials[i].name);
  }
  // -a alone needs no -m; a name of 30 columns, half-width katakana one each.
  const std::string thirty = utf8(u8"ｱﾙﾐﾆｳﾑｺﾞｳｷﾝﾉｵｼﾀﾞｼｶﾞﾀｻﾞｲﾉｶﾞｲｿｳﾖ");
  // The report and the PDF need the name in Shift-JIS while csv does not, so a name at the limit
  // of 30 columns is tried on both sides.
  for (const char* format : {"report", "csv", "pdf"}) {
    SCOPED_TRACE(format);
    parsed = parse({"-a", "1e-5", "--name", thirty, "-b", "0", "-l", "1", "-t", "1", "-f", format});
    ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
    // With -a given, the absent -m stays an empty list; no material of the catalogue is filled in.
    EXPECT_TRUE(std::get<cli::Request>(parsed).materials.empty());
  }
  // Fifteen full-width characters, 30 bytes in Shift-JIS: the report takes them.
  EXPECT_EQ("(accepted)", refusalOf({"-a", "1e-5", "--name", utf8(u8"鋼板アルミ複合パネル（４ｍｍ）"), "-b",
                                     "0", "-l", "1", "-t", "1"}));
}

// A coefficient is the single nearest to the exact decimal, rounded once, as the
// catalogue's constants are: not the conversion of a typed answer, which rounds to
// 64 bits first. This decimal lies just above the midpoint between two singles, so
// close that a first rounding makes it the midpoint, which then goes to the even one.
TEST(CommandLineOptions, ACoefficientIsRoundedOnce) {
  const char* decimal = "0.000012200000583106884733";
  // The same decimal goes to -a and to -b to set the two conversions against each other. The
  // format has to be csv: the default name is "coefficient " and the 26 characters of the decimal,
  // 38 bytes, and the report takes at most 31.
  auto parsed = parse({"-a", decimal, "-b", decimal, "-l", "1", "-t", "1", "-f", "csv"});
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed)) << std::get<cli::Refusal>(parsed).message;
  const cli::Request& request = std::get<cli::Request>(parsed);
  // The two patterns expected are neighbouring singles. The decimal lies just above their
  // midpoint, so a single rounding goes up to the one ending in 9B.
  EXPECT_EQ(0x374CAE9Bu, std::bit_cast<std::uint32_t>(request.ownMaterials.at(0).coefficient));
  // Rounded to 64 bits first, the value becomes the midpoint itself, and the tie goes to the
  // pattern whose last bit is 0, the one ending in 9A. The difference from the coefficient is
  // expected, so sharing one conversion between the two options would fail here.
  EXPECT_EQ(0x374CAE9Au, std::bit_cast<std::uint32_t>(request.baseTemperature));
  // The catalogue's own constant and the text shown with it.
  parsed = parse({"-a", "12.2E-06", "-b", "0", "-l", "1", "-t", "1"});
  ASSERT_TRUE(std::holds_alternative<cli::Request>(parsed));
  // Index 0 is the first entry of the catalogue, material 1. Equal bits mean that typing its
  // coefficient with -a calculates with the same number as choosing it with -m 1.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(calc::materialCatalogue[0].coefficient),
            std::bit_cast<std::uint32_t>(std::get<cli::Request>(parsed).ownMaterials.at(0).coefficient));
}

// A range's values are the exact decimal sums, handed on as their plain texts.
TEST(CommandLineOptions, RangesAreExactDecimalSums) {
  struct Row {
    std::string range;
    // Plain decimals, with no exponent, no trailing zeros and no sign on zero: 1e3 becomes 1000,
    // and -0.3 plus twice 0.15 becomes 0.
    std::vector<std::string> texts;
  };
  // TO is included only when a step lands on it. 20:21:0.1 ends at 21, which a sum of binary
  // fractions could miss; 0:1:0.3 ends at 0.9, since 1.2 would pass 1; and -5:5:3 ends at 4, since
  // 7 would pass 5. With FROM equal to TO there is one value whatever the step, so the step of 98
  // decimals is accepted beside 10. The exponent of 0e-200 adds no length, because the value is
  // zero.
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
    // A copy that is not const, because the walk below steps through the range with next().
    cli::Request request = std::get<cli::Request>(parsed);
    // The range is present only if the argument was read as one, and it is dereferenced on the
    // next line, so the test must stop here otherwise.
    ASSERT_TRUE(request.maxTemperatures.range);
    cli::DecimalRange& range = *request.maxTemperatures.range;
    // The count is settled first, and ends the test if it is wrong: both loops run up to it, and
    // the last one uses it to index row.texts.
    ASSERT_EQ(row.texts.size(), range.count());
    // The walk starts with first(), and each next() gives the value after it, so a range of n
    // values takes n - 1 calls. For -5:-5:2 the loop does not run at all.
    std::vector<std::string> iterated = {range.first()};
    for (std::size_t i = 1; i < range.count(); ++i) iterated.push_back(range.next());
    EXPECT_EQ(row.texts, iterated);
    // The same values by index, asked for after the walk has reached its end: text(i) must depend
    // on i alone and not on where the walk stands.
    for (std::size_t i = 0; i < range.count(); ++i) EXPECT_EQ(row.texts[i], range.text(i));
  }
}

}  // namespace

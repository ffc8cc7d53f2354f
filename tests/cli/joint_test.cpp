/*
 * Checks the joint calculation at two levels. The report tests send a command through the
 * fixture's run and compare status, output and error bytes, so parsing, arithmetic, rounding and
 * Shift JIS layout are covered in one pass. The other tests call the width rounding and the option
 * parser directly, where a wrong value shows without a report around it. The parser tests go
 * through one helper that builds the argument vector and turns a refusal into a test failure.
 * Expected reports are literal text, so a change of spacing or wording fails them just as a wrong
 * figure does.
 */
#include "cli/joint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "cli/joint_options.h"
#include "tests/cli/command_line_run.h"
#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"

namespace {

using testing_support::ArgumentVector;
using testing_support::operator""_sjis;

// Adds nothing to the base fixture but the suite name. GoogleTest does not let TEST and TEST_F
// share a suite name, so the tests below that need no console use names of their own.
class Joint : public testing_support::CommandLineTest {};

// The worked example of the manual: its report, whose every figure a reader checks by
// hand (the widths rounded up to a tenth).
TEST_F(Joint, TheWorkedExamplesReport) {
  const testing_support::CommandRun run =
      this->run({"joint", "-m", "11", "-l", "3600", "-r", "-20:80", "-x", "20"});
  EXPECT_EQ(run.status, 0);
  // The movement is 18.0E-06 * 3600 * 100 degrees = 6.48, and the width 6.48 / 0.20 = 32.4. Each
  // row splits the movement at its temperature and sizes the joint for the larger part: at 10.00
  // they are 1.94 and 4.54, and 4.536 / 0.20 = 22.68 shows as 22.7. The width is therefore least
  // at 30.00, midway, where both parts are 3.24. The suffix on the last piece applies to the whole
  // joined literal, so all of it is converted to Shift JIS.
  EXPECT_BYTES(
      u8"              ***** 目地幅の計算 *****\r\n"
      u8"            thermexp  MIT License         \r\n"
      u8"               Ver. 4.13  (H4.08.10)\r\n"
      u8"\r\n"
      u8"      材    質:\r\n"
      u8"                    ベルターム・コートパネル(BT-QN)\r\n"
      u8"          線膨張係数：  18.0E-06   (1/DEG-C)\r\n"
      u8"\r\n"
      u8"      計算条件：\r\n"
      u8"          長さ：           3600.00   (mm)\r\n"
      u8"          設計温度範囲：    -20.00 ～  80.00   (DEG-C)\r\n"
      u8"          許容変形率：        20.0 % /  20.0 %   (伸び / 縮み)\r\n"
      u8"          施工誤差：           .00   (mm)\r\n"
      u8"\r\n"
      u8"      計算結果：\r\n"
      u8"          目地の動きδ：       6.48   (mm)\r\n"
      u8"          必要目地幅 W：      32.4   (mm)\r\n"
      u8"\r\n"
      u8"      施工時温度     開き     閉じ  必要目地幅\r\n"
      u8"         (DEG-C)     (mm)     (mm)        (mm)\r\n"
      u8"          -20.00      .00     6.48        32.4\r\n"
      u8"          -15.00      .32     6.16        30.8\r\n"
      u8"          -10.00      .65     5.83        29.2\r\n"
      u8"           -5.00      .97     5.51        27.6\r\n"
      u8"             .00     1.30     5.18        26.0\r\n"
      u8"            5.00     1.62     4.86        24.4\r\n"
      u8"           10.00     1.94     4.54        22.7\r\n"
      u8"           15.00     2.27     4.21        21.1\r\n"
      u8"           20.00     2.59     3.89        19.5\r\n"
      u8"           25.00     2.92     3.56        17.9\r\n"
      u8"           30.00     3.24     3.24        16.2\r\n"
      u8"           35.00     3.56     2.92        17.9\r\n"
      u8"           40.00     3.89     2.59        19.5\r\n"
      u8"           45.00     4.21     2.27        21.1\r\n"
      u8"           50.00     4.54     1.94        22.7\r\n"
      u8"           55.00     4.86     1.62        24.4\r\n"
      u8"           60.00     5.18     1.30        26.0\r\n"
      u8"           65.00     5.51      .97        27.6\r\n"
      u8"           70.00     5.83      .65        29.2\r\n"
      u8"           75.00     6.16      .32        30.8\r\n"
      u8"           80.00     6.48      .00        32.4\r\n"
      ""_sjis,
      run.output);
  EXPECT_BYTES("", run.errorOutput);
}

// With the joint's width: the gap to set, the strain and the state, and a closed row
// without a strain.
TEST_F(Joint, TheReportWithTheJointsWidth) {
  const testing_support::CommandRun run = this->run(
      {"joint", "-m", "1", "-l", "3600", "-r", "-20:80", "-x", "20", "-e", "1", "-i", "20,80",
       "-w", "1.5"});
  EXPECT_EQ(run.status, 0);
  // The tolerance is added after the division: 4.392 / 0.20 + 1 = 22.96, shown as 23.0. The given
  // width holds at the base temperature, 20 when no option sets it. The strain at 20.00 is the
  // larger movement over the width less the tolerance: 2.6352 / (1.5 - 1) = 527.0 %. At 80.00 the
  // gap is 1.5 - 2.6352 = -1.14, so the row is closed.
  EXPECT_BYTES(
      u8"              ***** 目地幅の計算 *****\r\n"
      u8"            thermexp  MIT License         \r\n"
      u8"               Ver. 4.13  (H4.08.10)\r\n"
      u8"\r\n"
      u8"      材    質:\r\n"
      u8"                    鋼  板(SPCC)\r\n"
      u8"          線膨張係数：  12.2E-06   (1/DEG-C)\r\n"
      u8"\r\n"
      u8"      計算条件：\r\n"
      u8"          長さ：           3600.00   (mm)\r\n"
      u8"          設計温度範囲：    -20.00 ～  80.00   (DEG-C)\r\n"
      u8"          許容変形率：        20.0 % /  20.0 %   (伸び / 縮み)\r\n"
      u8"          施工誤差：          1.00   (mm)\r\n"
      u8"          基準温度：         20.00   (DEG-C)\r\n"
      u8"          設計目地幅：        1.50   (mm)\r\n"
      u8"\r\n"
      u8"      計算結果：\r\n"
      u8"          目地の動きδ：       4.39   (mm)\r\n"
      u8"          必要目地幅 W：      23.0   (mm)\r\n"
      u8"\r\n"
      u8"      施工時温度     開き     閉じ  必要目地幅  設定目地幅    変形率  判定\r\n"
      u8"         (DEG-C)     (mm)     (mm)        (mm)        (mm)       (%)\r\n"
      u8"           20.00     1.76     2.64        14.2        1.50     527.0  超過\r\n"
      u8"           80.00     4.39      .00        23.0       -1.14            閉塞\r\n"
      ""_sjis,
      run.output);
}

// Each report of several materials after an empty record, the catalogue's first.
TEST_F(Joint, ReportsFollowOneAnother) {
  // The -a stands before the -m here, yet the catalogue's material is still expected first.
  const testing_support::CommandRun both = this->run(
      {"joint", "-a", "2e-5", "-m", "1", "-l", "1000", "-r", "0:10", "-x", "25"});
  const testing_support::CommandRun steel =
      this->run({"joint", "-m", "1", "-l", "1000", "-r", "0:10", "-x", "25"});
  // Position 0 means that the joint output begins with the whole steel report. It is an ASSERT
  // because the substr below relies on that prefix being there.
  ASSERT_EQ(both.output.find(steel.output), 0u);
  EXPECT_EQ(both.output.substr(steel.output.size(), 2), "\r\n");
  EXPECT_NE(both.output.find(u8"coefficient 2e-5"_sjis), std::string::npos);
}

// The rounding works on the decimal text, not on the binary value: 32.4f is stored slightly above
// 32.4, and rounding that up would give 32.5. A tiny width such as 1e-30 still becomes 0.1, zero
// stays zero, and 24.300001 goes up to 24.4 because its text does have digits past the tenth.
TEST(JointWidthShown, RoundsTheShortestTextUpToATenth) {
  const struct {
    float width, shown;
  } cases[] = {
      {32.4f, 32.4f}, {19.44f, 19.5f}, {25.92f, 26.0f}, {16.2f, 16.2f}, {0.0f, 0.0f},
      {0.01f, 0.1f},  {1e-30f, 0.1f},  {19.5f, 19.5f},  {30.780001f, 30.8f}, {1e30f, 1e30f},
      {24.300001f, 24.4f},
  };
  for (const auto& c : cases) EXPECT_EQ(cli::widthShown(c.width), c.shown) << c.width;
}

// Parses the words as the joint command would receive them and returns the request.
cli::JointRequest parsed(std::vector<std::string> words) {
  words.insert(words.begin(), "joint");
  ArgumentVector arguments(std::move(words));
  // ArgumentVector puts the program's name first: the joint's words start after it.
  std::variant<cli::JointRequest, cli::Refusal> result =
      cli::parseJointArguments(arguments.count() - 1, arguments.vector() + 1);
  // ADD_FAILURE records the refusal without returning, which a fatal assertion could not do in a
  // function that returns a value. The caller then gets a default request and its own expectations
  // still run.
  if (const auto* refusal = std::get_if<cli::Refusal>(&result)) ADD_FAILURE() << refusal->message;
  return std::get_if<cli::JointRequest>(&result) ? std::get<cli::JointRequest>(result)
                                                 : cli::JointRequest{};
}

TEST(JointOptions, CapabilitiesAndDefaults) {
  const cli::JointRequest plain = parsed({"-m", "1", "-l", "10", "-r", "-20:80", "-x", "25"});
  // A single capability counts for both directions; the 100/50 below gives extension first, then
  // compression.
  EXPECT_EQ(plain.extension, 25.0f);
  EXPECT_EQ(plain.compression, 25.0f);
  EXPECT_EQ(plain.tolerance, 0.0f);
  EXPECT_FALSE(plain.jointWidth);
  // Steps of 5 from -20 to 80, both ends included: 100 / 5 + 1 = 21.
  EXPECT_EQ(plain.installCount(), 21u);
  EXPECT_TRUE(plain.installTemperatures.values.empty());  // 80 is a step already
  const cli::JointRequest both = parsed({"--coefficient=1e-5", "--base-length=10",
                                         "--design-range=-12.5:3", "--movement-capability=100/50",
                                         "--tolerance=-0", "--joint-width=12",
                                         "--base-temperature=0", "--format=csv"});
  EXPECT_EQ(both.extension, 100.0f);
  EXPECT_EQ(both.compression, 50.0f);
  // Compared as bits because -0.0f == 0.0f holds, so a plain comparison would not notice a kept
  // sign.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(both.tolerance), 0u);  // -0 is taken as 0
  EXPECT_EQ(both.jointWidth, 12.0f);
  EXPECT_EQ(both.baseTemperature, 0.0f);
  EXPECT_EQ(both.installCount(), 5u);  // -12.5 ... 2.5, then 3
  // Only the end that falls off the steps is stored; the four steps -12.5, -7.5, -2.5 and 2.5 are
  // counted without being listed.
  EXPECT_EQ(both.installTemperatures.values, std::vector<float>{3.0f});
  EXPECT_EQ(both.format, cli::Format::Csv);
  // --help before a fault is the request, and needs no other option.
  EXPECT_EQ(parsed({"--help", "-x", "0"}).action, cli::JointRequest::Action::Help);
}

TEST_F(Joint, HelpAndTheCalculatorsHelpNameIt) {
  const testing_support::CommandRun help = this->run({"joint", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_BYTES(std::string(cli::jointHelpText), help.output);
  // The general help has to mention the subcommand as well, or a user could not find it from
  // there.
  const testing_support::CommandRun main = this->run({"--help"});
  EXPECT_NE(main.output.find("thermexp joint"), std::string::npos);
}

}  // namespace

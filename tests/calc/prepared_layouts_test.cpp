// Every layout of the program's texts, made into bytes while compiling, against the
// run-time walk of its items: in every line state a statement can meet, on the
// console and the printer, with the collection empty, nearly full or holding another
// handle's bytes, the same bytes in the same write calls, the same line state after,
// and the same pieces (a failed write drops the rest of the piece it falls in, and a
// full device ends the program with the line state of the piece it falls in).
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "calc/program_texts.h"
#include "calc/screen.h"
#include "records/channel.h"
#include "records/output.h"
#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/console_test.h"

namespace {

enum class Before { Nothing, NearlyFull, OtherHandle };

struct Outcome {
  std::string output, error, printer;
  std::vector<std::string> calls;
  bool lineOpen, lineHeld;
  int status;
};

class PreparedLayouts : public testing_support::ConsoleTest {
 protected:
  // One statement, by the prepared form or by the walk of its items, on the console
  // or the printer met in the given line state; a write of the handle fails at the
  // byte at (none where at is npos) with error.
  Outcome run(const textio::PreparedLayout& layout, bool prepared, bool printer, int state,
              Before before, std::span<const float> values, std::size_t at, int error) {
    return run(
        [&](textio::Channel& channel) {
          if (prepared) textio::writeLayout(channel, layout, values);
          else textio::writeLayout(channel, layout.items, values);
        },
        printer, state, before, at, error);
  }

  Outcome run(const std::function<void(textio::Channel&)>& statement, bool printer, int state,
              Before before, std::size_t at, int error) {
    startConsole(false, false);
    textio::Channel* channel = &textio::console;
    if (printer) {
      textio::connectPrinter(textio::ChannelNumber::printer);
      channel = &textio::channelNamed(textio::ChannelNumber::printer);
    }
    if (before == Before::NearlyFull) textio::collect(channel->handle, std::string(65500, 'x'));
    if (before == Before::OtherHandle) textio::collect(textio::standardError, "other");
    channel->lineOpen = state >= 2;
    channel->lineHeld = state % 2 == 1;
    const std::size_t ahead = before == Before::NearlyFull ? 65500 : 0;
    if (at != std::string::npos) {
      // The first write takes the bytes before the failing one, the next one fails.
      if (ahead + at > 0) fake.shortWrites(channel->handle, ahead + at);
      fake.failOneWrite(channel->handle, error, ahead + at > 0 ? 1 : 0);
    }
    Outcome outcome{};
    outcome.status = -1;
    try {
      statement(*channel);
      outcome.lineOpen = channel->lineOpen;
      outcome.lineHeld = channel->lineHeld;
      textio::writeCollectedOutput();
    } catch (const testing_support::ProgramEnded& ended) {
      outcome.status = ended.status;
    }
    outcome.output = standardOutputBytes();
    outcome.error = standardErrorBytes();
    outcome.printer = printerBytes();
    if (at == std::string::npos) outcome.calls = fake.writeCalls(channel->handle);
    if (printer) outcome.printer += "|job:" + textio::takePrintJobText();
    return outcome;
  }

  void expectSame(const Outcome& walked, const Outcome& prepared) {
    EXPECT_BYTES(walked.output, prepared.output);
    EXPECT_BYTES(walked.error, prepared.error);
    EXPECT_BYTES(walked.printer, prepared.printer);
    EXPECT_EQ(walked.calls, prepared.calls);
    EXPECT_EQ(walked.status, prepared.status);
    if (walked.status == -1) {
      EXPECT_EQ(walked.lineOpen, prepared.lineOpen);
      EXPECT_EQ(walked.lineHeld, prepared.lineHeld);
    }
  }
};

// Values of every kind a field shows: ordinary, negative, rounded, too wide for the
// field (stars), and not a number.
const float valueSets[][3] = {
    {20.0f, 10000.0f, 80.0f},
    {-5.25f, 0.005f, 1234.5f},
    {1e9f, -1e9f, 999999.9f},
    {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f},
};

TEST_F(PreparedLayouts, GiveWhatTheWalkOfTheirItemsGives) {
  const auto layouts = calc::programTexts.preparedLayouts();
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    const textio::PreparedLayout& layout = *layouts[i];
    const std::size_t sets = layout.valueCount == 0 ? 1 : std::size(valueSets);
    for (std::size_t set = 0; set < sets; ++set) {
      const std::span<const float> values(valueSets[set], layout.valueCount);
      for (bool printer : {false, true}) {
        for (int state = 0; state < 4; ++state) {
          for (Before before : {Before::Nothing, Before::NearlyFull, Before::OtherHandle}) {
            SCOPED_TRACE(testing::Message()
                         << "layout " << i << ", values " << set << ", printer " << printer
                         << ", line state " << state << ", before " << static_cast<int>(before));
            const Outcome walked =
                run(layout, false, printer, state, before, values, std::string::npos, 0);
            expectSame(walked, run(layout, true, printer, state, before, values,
                                   std::string::npos, 0));
            if (before != Before::Nothing) continue;
            // A failure at each byte shows the pieces and the line state of each.
            const std::size_t length = printer ? walked.printer.find("|job:") : walked.output.size();
            for (std::size_t at = 0; at < length; ++at) {
              for (int error : {EIO, ENOSPC}) {
                SCOPED_TRACE(testing::Message() << "error " << error << " at byte " << at);
                expectSame(run(layout, false, printer, state, before, values, at, error),
                           run(layout, true, printer, state, before, values, at, error));
              }
            }
          }
        }
      }
    }
  }
}

// The free-form statements made while compiling: the clear screen and the blank line.
TEST_F(PreparedLayouts, FreeFormStatementsGiveWhatTheirItemsGive) {
  static constexpr std::string_view noItems[] = {""};
  struct Row {
    const char* name;
    const textio::PreparedRecord& prepared;
  };
  const Row rows[] = {{"clear screen", textio::preparedFreeForm<calc::clearScreenItems>},
                      {"blank line", textio::preparedFreeForm<noItems>}};
  for (const Row& row : rows) {
    auto walked = [&](textio::Channel& channel) { textio::writeFreeForm(channel, row.prepared.items); };
    auto prepared = [&](textio::Channel& channel) {
      textio::writePreparedFreeForm(channel, row.prepared);
    };
    for (int state = 0; state < 4; ++state) {
      for (Before before : {Before::Nothing, Before::NearlyFull, Before::OtherHandle}) {
        SCOPED_TRACE(testing::Message() << row.name << ", line state " << state << ", before "
                                        << static_cast<int>(before));
        const Outcome outcome = run(walked, false, state, before, std::string::npos, 0);
        expectSame(outcome, run(prepared, false, state, before, std::string::npos, 0));
        if (before != Before::Nothing) continue;
        for (std::size_t at = 0; at < outcome.output.size(); ++at)
          for (int error : {EIO, ENOSPC})
            expectSame(run(walked, false, state, before, at, error),
                       run(prepared, false, state, before, at, error));
      }
    }
  }
}

}  // namespace

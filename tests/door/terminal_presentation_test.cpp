#include "door/terminal_presentation.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "door/posix_platform.h"
#include "records/channel.h"
#include "records/field_input.h"
#include "records/pause.h"
#include "records/records.h"
#include "tests/support/bytes.h"
#include "tests/support/fake_platform.h"
#include "tests/support/shift_jis.h"

namespace {

using testing_support::FakePlatform;
using testing_support::ProgramEnded;
using testing_support::utf8;
using testing_support::operator""_sjis;
using textio::WriteOutcome;

TEST(LocaleName, TheCodesetDecides) {
  struct Row {
    const char* name;
    bool utf8;
  };
  const Row rows[] = {
      {"C.UTF-8", true},      {"ja_JP.UTF-8", true},      {"en_US.utf8", true},
      {"ja_JP.Utf-8", true},  {"de_DE.UTF-8@euro", true}, {"xx.UTF8", true},
      {"ja_JP.SJIS", false},  {"ja_JP.eucJP", false},     {"C", true},
      {"POSIX", true},        {"UTF-8", false},           {"ja_JP.UTF-16", false},
      {"ja_JP@UTF-8", false}, {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(row.utf8, textio::localeNameIsUtf8(row.name)) << row.name;
}

// The presentation over a fake whose handles 0, 1 and 2 are terminals or not, and
// the text layer set up on it as main does.
class Presentation : public ::testing::Test {
 protected:
  void start(bool utf8, bool terminals = true, bool spooler = false) {
    fake = std::make_unique<FakePlatform>();
    for (int handle : {0, 1, 2}) fake->setTerminal(handle, terminals);
    fake->setPrinterIsSpooler(spooler);
    presentation = std::make_unique<textio::TerminalPresentation>(*fake, utf8);
    textio::usePlatform(*presentation);
    textio::setUpConsole();
  }
  void SetUp() override { start(true); }
  std::string shown(int handle = 1) const { return fake->written(handle); }
  static std::string repeatedText(const std::string& text, int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += text;
    return all;
  }

  std::unique_ptr<FakePlatform> fake;
  std::unique_ptr<textio::TerminalPresentation> presentation;
};

// What each kind of handle gets for the same CP932 bytes: a clear screen, a text
// with a full-width character, a half-width katakana and the byte 5C of 表.
TEST_F(Presentation, WhatEachHandleShows) {
  const std::string cp932 = u8"\x1b[2J 表ｱ℃\r\n"_sjis;
  struct Row {
    const char* name;
    bool utf8, terminals;
    std::string shown;
  };
  const Row rows[] = {
      {"UTF-8 terminal", true, true, utf8(u8"\x1b[2J\x1b[H 表ｱ℃\r\n")},
      {"terminal in another locale", false, true, "\x1b[2J\x1b[H" + cp932.substr(4)},
      {"file or pipe in a UTF-8 locale", true, false, cp932},
      {"file or pipe in another locale", false, false, cp932},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(row.utf8, row.terminals);
    EXPECT_EQ(WriteOutcome::Done, textio::writeAll(1, cp932));
    EXPECT_EQ(WriteOutcome::Done, textio::writeAll(2, cp932));
    EXPECT_BYTES(row.shown, shown(1));
    EXPECT_BYTES(row.shown, shown(2));
  }
}

TEST_F(Presentation, CharactersAndClearScreensSplitBetweenWrites) {
  const std::string cp932 = u8"a表\x1b[2Jｱ計算b"_sjis;
  const std::string expected = utf8(u8"a表\x1b[2J\x1b[Hｱ計算b");
  for (std::size_t first = 0; first <= cp932.size(); ++first) {
    for (std::size_t second = first; second <= cp932.size(); ++second) {
      SCOPED_TRACE(testing::Message() << first << " " << second);
      start(true);
      textio::writeAll(1, cp932.substr(0, first));
      textio::writeAll(1, cp932.substr(first, second - first));
      textio::writeAll(1, cp932.substr(second));
      EXPECT_BYTES(expected, shown());
    }
  }
}

// A lead byte still waiting is shown as U+FFFD once the program reads from the
// terminal, starts a command or ends; a lead byte before a byte that cannot trail
// it is one U+FFFD, and that byte is taken anew.
TEST_F(Presentation, LeadBytesThatNeverGetTheirTrail) {
  const std::string replacement = utf8(u8"\uFFFD");
  textio::writeAll(1, "x\x82");
  EXPECT_BYTES("x", shown());
  fake->addInput("\n");
  unsigned char line[132];
  presentation->read(0, line, sizeof line);
  EXPECT_BYTES("x" + replacement, shown());

  start(true);
  textio::writeAll(1, "\x82\r\n\x93");
  EXPECT_BYTES(replacement + "\r\n", shown());
  presentation->startAndWait("/bin/true", {});
  EXPECT_BYTES(replacement + "\r\n" + replacement, shown());

  start(true);
  textio::writeAll(2, "\x93");
  EXPECT_THROW(presentation->endProcess(1), ProgramEnded);
  EXPECT_BYTES(replacement, shown(2));
}

// Short converted writes are completed, and a failed one is judged as the write of
// the unconverted bytes would be.
TEST_F(Presentation, ConvertedWritesAreCompletedOrFailAsRawOnes) {
  fake->shortWrites(1, 4);
  EXPECT_EQ(WriteOutcome::Done, textio::writeAll(1, u8"表計算"_sjis));
  EXPECT_BYTES(utf8(u8"表計算"), shown());
  struct Row {
    int error;  // 0: a write that transfers nothing
    WriteOutcome outcome;
  };
  const Row rows[] = {{ENOSPC, WriteOutcome::DeviceFull}, {0, WriteOutcome::DeviceFull},
                      {EACCES, WriteOutcome::AccessDenied}, {EBADF, WriteOutcome::AccessDenied},
                      {EIO, WriteOutcome::Done}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.error);
    start(true);
    // The first call takes part of the presented bytes; the next one fails.
    if (row.error != 0) {
      fake->shortWrites(1, 100);
      fake->failWrites(1, row.error, 1);
    } else {
      fake->shortWrites(1, 0);
    }
    EXPECT_EQ(row.outcome, textio::writeAll(1, std::string(300, 'a') + u8"表"_sjis));
  }
}

// At a UTF-8 terminal each screen goes out in one write, whole: the clear screen with
// its return home, every record (far more than one piece of them), and the held
// prompt, before the read that waits for the answer; the next screen likewise.
TEST_F(Presentation, EachScreenIsOneWriteBeforeItsRead) {
  constexpr textio::LayoutItem clear[] = {textio::TextItem{" "}, textio::TextItem{"\x1b[2J"}};
  const std::string lineText = u8"＊  材料の種類一覧表　＊"_sjis;
  const std::string promptText = u8"番号: "_sjis;
  const textio::LayoutItem line[] = {textio::TextItem{" "}, textio::TextItem{lineText}};
  const textio::LayoutItem prompt[] = {textio::TextItem{" "}, textio::TextItem{promptText},
                                       textio::HoldLine{}};
  fake->addInput("1\n");
  fake->addInput("2\n");
  std::string expected[2];
  for (int screen = 0; screen < 2; ++screen) {
    textio::writeLayout(textio::console, clear);
    // The typed answer ended the line: the next screen starts with its clear.
    expected[screen] = "\x1b[2J\x1b[H";
    for (int i = 0; i < 40; ++i) {
      textio::writeLayout(textio::console, line);
      expected[screen] += utf8(u8"\r\n＊  材料の種類一覧表　＊");
    }
    textio::writeLayout(textio::console, prompt);
    expected[screen] += utf8(u8"\r\n番号: ");
    std::int32_t answer = 0;
    ASSERT_EQ(0, textio::readField(textio::IntField{2}, answer, textio::OnFailure::ReturnStatus));
    EXPECT_EQ(screen + 1, answer);
  }
  std::vector<std::string> seen;
  for (const std::string& event : fake->events())
    if (!event.starts_with("write 2")) seen.push_back(event);
  const std::vector<std::string> writesAndReads = {
      "write 1: " + expected[0], "read 0 4096", "write 1: " + expected[1], "read 0 4096"};
  ASSERT_EQ(writesAndReads.size(), seen.size());
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_BYTES(writesAndReads[i], seen[i]);
}

// Typed UTF-8 reaches the field rules as CP932: full-width digits are letters, the
// 130-byte rule counts CP932 bytes, and every ill-formed sequence or character
// without a CP932 form is one '?'.
TEST_F(Presentation, TypedLinesAreConvertedBeforeTheFieldRules) {
  struct Row {
    const char* name;
    std::string typed;
    int status;
  };
  const std::string twoBytes = utf8(u8"表");  // three UTF-8 bytes, two CP932 bytes
  std::string longest, tooLong;
  for (int i = 0; i < 65; ++i) longest += twoBytes;
  tooLong = longest + "a";
  const Row rows[] = {
      {"full-width digits", utf8(u8"２０\n"), 6103},
      {"129 CP932 bytes in 193 of UTF-8", "1" + longest.substr(3) + "\n", 6103},
      {"130 CP932 bytes in 195 of UTF-8", longest + "\n", 6103},
      {"131 CP932 bytes in 196 of UTF-8", tooLong + "\n", 6407},
      {"131 CP932 bytes in 196 of UTF-8, a digit first", "1" + longest + "\n", 6407},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(true);
    fake->addInput(row.typed);
    float target = 0;
    EXPECT_EQ(row.status, textio::readField(textio::RealField{10, 0}, target,
                                            textio::OnFailure::ReturnStatus));
  }
}

TEST_F(Presentation, ReadsGiveCp932InPiecesOfTheAskedSize) {
  struct Row {
    const char* name;
    std::string typed;
    std::string cp932;
  };
  const Row rows[] = {
      {"text", utf8(u8"計算 ｱ\n"), u8"計算 ｱ\n"_sjis},
      {"no CP932 form", utf8(u8"é😀\n"), "??\n"},
      {"a lone continuation byte", "a\x80z\n", "a?z\n"},
      {"a truncated sequence", "\xE3\x81" "A\n", "?A\n"},
      {"a surrogate", "\xED\xA0\x80\n", "???\n"},
      {"C0, C1 and F5", "\xC0\xC1\xF5\n", "???\n"},
      {"an ended line with an open sequence", "\xE3", "?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(true);
    fake->addInput(row.typed);
    fake->addEndOfInput();
    std::string got;
    unsigned char piece[2];
    for (textio::TransferResult result; (result = presentation->read(0, piece, sizeof piece)).count > 0;)
      got.append(reinterpret_cast<char*>(piece), static_cast<std::size_t>(result.count));
    EXPECT_BYTES(row.cp932, got);
  }
}

// Each read of the terminal converts what it gave on its own: a sequence it leaves
// incomplete is its '?', and the next typed line starts afresh.
TEST_F(Presentation, ASequenceLeftOpenEndsWithItsRead) {
  struct Row {
    const char* name;
    std::vector<std::string> typed;  // one terminal read each
    std::vector<std::string> given;  // CP932, one read of 132 each
  };
  const Row rows[] = {
      {"Ctrl-D after a lead byte", {"2\xE3", "20\n"}, {"2?", "20\n"}},
      {"the rest in the next read", {"\xE3\x81", "\x82\n"}, {"?", "?\n"}},
      {"four bytes split", {"a\xF0\x9F", "\x98\x80\n"}, {"a?", "??\n"}},
      {"whole within each read", {utf8(u8"表"), utf8(u8"計\n")}, {u8"表"_sjis, u8"計\n"_sjis}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(true);
    for (const std::string& read : row.typed) fake->addInput(read);
    for (const std::string& expected : row.given) {
      unsigned char block[132];
      textio::TransferResult result = presentation->read(0, block, sizeof block);
      ASSERT_GT(result.count, 0);
      EXPECT_BYTES(expected, std::string(reinterpret_cast<char*>(block),
                                         static_cast<std::size_t>(result.count)));
    }
  }
}

// The interpreter's arguments go out as they are given, in every locale: the pause
// gives them as they were typed.
TEST_F(Presentation, ACommandGetsItsArgumentsAsGiven) {
  for (bool utf8Locale : {true, false}) {
    SCOPED_TRACE(utf8Locale);
    start(utf8Locale);
    const std::vector<std::string> arguments = {"/c", utf8(u8"type 表.txt ¥ é") + "\xff"};
    presentation->startAndWait("/x/cmd", arguments);
    ASSERT_EQ(1u, fake->starts().size());
    EXPECT_EQ("/x/cmd", fake->starts()[0].program);
    EXPECT_EQ(arguments, fake->starts()[0].arguments);
  }
}

// A line typed at the pause reaches the interpreter exactly as it was typed. The
// pause's rules work on its CP932 form: the 128-byte cut, the trailing blanks, at
// least two bytes to run; a character the cut would split is left out whole.
TEST_F(Presentation, ThePauseRunsTheLineAsTyped) {
  const std::string a127(127, 'a');
  const std::string a126(126, 'a');
  const std::string hyou = utf8(u8"表");  // 95 5C in CP932
  struct Row {
    const char* name;
    bool utf8Locale;
    std::string typed;  // one terminal read
    std::optional<std::string> run;
  };
  const Row rows[] = {
      {"no CP932 form", true, utf8(u8"rm café.txt\n"), utf8(u8"rm café.txt")},
      {"one-way characters", true, utf8(u8"echo ¥100 ‾/x 10〜20 −—‖¢£¬\n"),
       utf8(u8"echo ¥100 ‾/x 10〜20 −—‖¢£¬")},
      {"beyond the basic plane", true, utf8(u8"echo 😀\n"), utf8(u8"echo 😀")},
      {"ill-formed bytes", true, "echo \xFF\xC0\xAF \xED\xA0\x80 \xE3\x81 x\n",
       "echo \xFF\xC0\xAF \xED\xA0\x80 \xE3\x81 x"},
      {"a sequence left open by Ctrl-D", true, "echo \xE3\x81", "echo \xE3\x81"},
      {"blanks trimmed, CR LF", true, utf8(u8"dir 表 \t \r\n"), utf8(u8"dir 表")},
      {"one double-byte character runs", true, hyou + "\n", hyou},
      {"one character with no form does not", true, utf8(u8"é \n"), std::nullopt},
      {"two of them do", true, utf8(u8"éé\n"), utf8(u8"éé")},
      // The 128 bytes are counted in CP932: a longer line is not run at all.
      {"128 bytes with a character", true, a126 + hyou + "\n", a126 + hyou},
      {"129 bytes with a character", true, a127 + hyou + "\n", std::nullopt},
      {"128 bytes of one-way characters", true, "echo " + repeatedText(utf8(u8"¥"), 123) + "\n",
       "echo " + repeatedText(utf8(u8"¥"), 123)},
      {"129 bytes of one-way characters", true, "echo " + repeatedText(utf8(u8"¥"), 124) + "\n",
       std::nullopt},
      {"trailing blanks beyond 128 bytes", true, a126 + hyou + "   \n", std::nullopt},
      {"another locale: the bytes as typed", false, u8"type 表.txt \n"_sjis, u8"type 表.txt"_sjis},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    start(row.utf8Locale);
    fake->setEnvironment("COMSPEC", "/x/cmd");
    fake->setStartOutcome("/x/cmd", textio::StartOutcome::Finished);
    fake->addInput(row.typed);
    textio::pause();
    if (!row.run) {
      EXPECT_TRUE(fake->starts().empty());
      continue;
    }
    ASSERT_EQ(1u, fake->starts().size());
    const std::vector<std::string> arguments = {"/c", *row.run};
    EXPECT_EQ(arguments, fake->starts()[0].arguments);
    EXPECT_BYTES(*row.run, fake->starts()[0].arguments.at(1));
  }
}

// The typing of what a read gave: a character begun in the read before is left out
// whole; bytes that the last read did not give (bytes moved back, say) have no
// typing of their own and are taken in their UTF-8 form.
TEST_F(Presentation, TypedInputOfBytesNotJustRead) {
  fake->addInput(utf8(u8"表x¥\n"));
  unsigned char block[132];
  auto readSome = [&](std::size_t size) {
    textio::TransferResult result = presentation->read(0, block, size);
    return std::string(reinterpret_cast<char*>(block), static_cast<std::size_t>(result.count));
  };
  auto typed = [&](std::size_t count) { return presentation->typedInput(block, count); };
  EXPECT_BYTES("\x95", readSome(1));
  EXPECT_BYTES("", typed(1));  // half of 表
  EXPECT_BYTES("\x5Cx\\\n", readSome(sizeof block));
  EXPECT_BYTES(utf8(u8"x¥\n"), typed(4));  // 表 began in the read before
  EXPECT_BYTES(utf8(u8"x¥"), typed(3));     // the yen sign stays itself
  EXPECT_BYTES("", typed(1));
  const unsigned char other[] = {0x8C, 0x76, 'b', 0x95};
  EXPECT_BYTES(utf8(u8"計b"), presentation->typedInput(other, sizeof other));
  EXPECT_BYTES("", typed(0));
}

// Jobs for the spooler are UTF-8 in every locale, a waiting lead byte shown at the
// job's end; the printer stream gets the raw bytes.
TEST_F(Presentation, PrintJobs) {
  for (bool spooler : {true, false}) {
    SCOPED_TRACE(spooler);
    start(false, false, spooler);
    textio::connectPrinter(textio::ChannelNumber::printer);
    const std::string text = u8"鋼板"_sjis + "\x82";  // a lead byte waiting at the end
    const textio::LayoutItem record[] = {textio::TextItem{" "}, textio::TextItem{text}};
    textio::writeLayout(textio::channelNamed(textio::ChannelNumber::printer), record);
    textio::releaseChannel(textio::ChannelNumber::printer);
    EXPECT_BYTES(spooler ? utf8(u8"鋼板\uFFFD\r\n") : text + "\r\n",
                 fake->written(4));
  }
}

}  // namespace

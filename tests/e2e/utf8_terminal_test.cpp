// The program at a terminal under a chosen locale: a UTF-8 locale, the C and POSIX
// locales and no locale at all get the console in UTF-8 both ways, a locale of
// another character set gets the CP932 bytes as they are; every terminal gets
// the cursor home after each clear screen. Files and pipes get the CP932 bytes and the
// bare clear screen whatever the locale.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

using testing_support::utf8;
using testing_support::operator""_sjis;

const std::string endOfInput = "\x04";  // Ctrl-D on an empty line
const std::string clearAndHome = clearScreen + cursorHome;

TerminalOptions inLocale(const char* locale) {
  TerminalOptions options;
  options.environment = {{"LC_ALL", locale}};
  return options;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The output after each clear screen and its return home, up to the next.
std::vector<std::string> afterEachClear(const std::string& output) {
  std::vector<std::string> parts;
  std::size_t at = output.find(clearAndHome);
  while (at != std::string::npos) {
    std::size_t from = at + clearAndHome.size();
    at = output.find(clearAndHome, from);
    parts.push_back(output.substr(from, at == std::string::npos ? std::string::npos : at - from));
  }
  return parts;
}

std::string repeated(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// One session through every screen: the first pass, a change of the maximum
// temperature to 90 degrees and its report, then the stop.
TEST(Utf8Terminal, ShowsEveryScreenInUtf8) {
  TerminalResult result = runAtTerminal({{utf8::printOptionsPrompt, "2\n"},
                                         {utf8::baseTemperaturePrompt, "20\n"},
                                         {utf8::baseLengthPrompt, "10000\n"},
                                         {utf8::materialPrompt, "1\n"},
                                         {utf8::maxTemperaturePrompt, "80\n"},
                                         {pauseText + crlf, "\n"},
                                         {utf8::afterMenuPrompt, "1\n"},
                                         {utf8::changeMenuPrompt, "4\n"},
                                         {utf8::maxTemperaturePrompt, "90\n"},
                                         {pauseText + crlf, "\n"},
                                         {utf8::afterMenuPrompt, "3\n"}},
                                        inLocale("C.UTF-8"));
  EXPECT_EQ(0u, result.output.find(clearAndHome));
  EXPECT_EQ(7u, occurrences(result.output, clearScreen));
  EXPECT_EQ(7u, occurrences(result.output, clearAndHome));

  const ReportValues at90{utf8(u8"鋼  板(SPCC)"), "20.00", "10000.00", "90.00", "10008.54", "8.54"};
  const std::vector<std::string> expectedScreens = {
      utf8::screenLines(utf8::concatenated(
          utf8::bannerLines,
          {utf8::printOptionsPrompt + "2", "", utf8::baseTemperaturePrompt + "20", "",
           utf8::baseLengthPrompt + "10000"})),
      utf8::screenLines(
          utf8::concatenated(utf8::catalogueLines,
                             {utf8::materialPrompt + "1", "", utf8::maxTemperaturePrompt + "80"})),
      utf8::screenLines(utf8::reportLines(firstExample)),
      utf8::screenLines(utf8::concatenated(utf8::afterMenuLines, {utf8::afterMenuPrompt + "1"})),
      utf8::screenLines(utf8::concatenated(
          utf8::changeMenuLines,
          {utf8::changeMenuPrompt + "4", "", utf8::maxTemperaturePrompt + "90"})),
      utf8::screenLines(utf8::reportLines(at90)),
      utf8::screenLines(utf8::concatenated(utf8::afterMenuLines, {utf8::afterMenuPrompt})),
  };
  std::vector<std::string> parts = afterEachClear(result.output);
  ASSERT_EQ(expectedScreens.size(), parts.size());
  // The last screen up to its prompt; the answer and the stop follow on the line the
  // echoed Enter left.
  const std::string last = parts.back();
  const std::size_t lastPrompt = last.rfind(utf8::afterMenuPrompt);
  ASSERT_NE(std::string::npos, lastPrompt);
  const std::size_t lastPromptEnd = lastPrompt + utf8::afterMenuPrompt.size();
  parts.back() = last.substr(0, lastPromptEnd);
  for (std::size_t screen = 0; screen < parts.size(); ++screen) {
    SCOPED_TRACE("screen " + std::to_string(screen + 1));
    EXPECT_BYTES(expectedScreens[screen], screenOf(parts[screen]));
  }
  EXPECT_BYTES("3\n" + stopText + crlf, last.substr(lastPromptEnd));
  // Each report ends with the pause on a line of its own, and the typed Enter.
  for (std::size_t report : {2u, 5u}) {
    const std::string ending = crlf + pauseText + crlf + "\n" + crlf;
    ASSERT_GE(parts[report].size(), ending.size());
    EXPECT_BYTES(ending, parts[report].substr(parts[report].size() - ending.size()));
  }
  EXPECT_BYTES("", result.errorOutput);
  EXPECT_EQ(0, result.exitStatus);
}

// The console's texts that the start of the first pass shows.
struct ConsoleTexts {
  std::string banner;
  std::string printQuestion;
  Prompts prompts;
};
const ConsoleTexts cp932Texts{bannerRecords, printQuestionText, cp932Prompts};
const ConsoleTexts utf8Texts{utf8::bannerRecords, utf8::printQuestionText, utf8Prompts};

// The locale is the first of LC_ALL, LC_CTYPE and LANG that is set and not empty; one
// that is not installed still counts as UTF-8 when its codeset says so. Only a locale
// that names another character set keeps the raw bytes.
TEST(Utf8Terminal, LocaleDecidesWhetherTheConsoleIsConverted) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> environment;
    const ConsoleTexts& texts;
  };
  const std::vector<Row> rows = {
      {"LC_ALL=C.UTF-8", {{"LC_ALL", "C.UTF-8"}}, utf8Texts},
      {"LANG=C.UTF-8", {{"LANG", "C.UTF-8"}}, utf8Texts},
      {"LANG=ja_JP.UTF-8, not installed", {{"LANG", "ja_JP.UTF-8"}}, utf8Texts},
      {"LANG=ja_JP.utf8@cjk, not installed", {{"LANG", "ja_JP.utf8@cjk"}}, utf8Texts},
      {"LANG=ja_JP.Utf-8, not installed", {{"LANG", "ja_JP.Utf-8"}}, utf8Texts},
      {"LC_CTYPE=ja_JP.UTF-8 before LANG=ja_JP.SJIS",
       {{"LC_CTYPE", "ja_JP.UTF-8"}, {"LANG", "ja_JP.SJIS"}},
       utf8Texts},
      {"empty LC_ALL, LANG=ja_JP.UTF-8", {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}}, utf8Texts},
      {"LANG=ja_JP.SJIS, not installed", {{"LANG", "ja_JP.SJIS"}}, cp932Texts},
      {"LC_ALL=ja_JP.SJIS before LANG=ja_JP.UTF-8",
       {{"LC_ALL", "ja_JP.SJIS"}, {"LANG", "ja_JP.UTF-8"}},
       cp932Texts},
      {"LANG=ja_JP without a codeset", {{"LANG", "ja_JP"}}, cp932Texts},
      // The C and POSIX locales name no character set: a terminal there is UTF-8.
      {"LC_ALL=C", {{"LC_ALL", "C"}}, utf8Texts},
      {"LANG=C", {{"LANG", "C"}}, utf8Texts},
      {"LC_ALL=POSIX", {{"LC_ALL", "POSIX"}}, utf8Texts},
      {"LC_ALL=C before LANG=ja_JP.SJIS", {{"LC_ALL", "C"}, {"LANG", "ja_JP.SJIS"}}, utf8Texts},
      {"LC_ALL=ja_JP.SJIS before LANG=C", {{"LC_ALL", "ja_JP.SJIS"}, {"LANG", "C"}}, cp932Texts},
      {"LANG=en_US.ISO-8859-1, not installed", {{"LANG", "en_US.ISO-8859-1"}}, cp932Texts},
      {"LANG=ja_JP.eucJP, not installed", {{"LANG", "ja_JP.eucJP"}}, cp932Texts},
      {"no locale variables", {}, utf8Texts},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TerminalOptions options;
    options.environment = row.environment;
    options.locale.clear();
    TerminalResult result = runAtTerminal(
        {{row.texts.prompts.printOptions, "2\n"}, {row.texts.prompts.baseTemperature, endOfInput}},
        options);
    // A row whose awaited text never came has used up the whole time limit; the
    // rest would only do the same.
    ASSERT_FALSE(result.timedOut);
    EXPECT_BYTES(clearAndHome + row.texts.banner + crlf + row.texts.printQuestion + crlf +
                     row.texts.prompts.printOptions + "2\n" + crlf +
                     row.texts.prompts.baseTemperature + crlf,
                 result.output);
    EXPECT_BYTES("\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n", result.errorOutput);
    EXPECT_EQ(1, result.exitStatus);
  }
}

TEST(Utf8Terminal, FilesAndPipesGetTheBytesAsTheyAreInAUtf8Locale) {
  struct Row {
    const char* name;
    InputKind input;
    bool outputFile;
  };
  const std::vector<Row> rows = {
      {"file to a pipe", InputKind::File, false},
      {"pipe to a pipe", InputKind::Pipe, false},
      {"file to a file", InputKind::File, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunOptions options(firstExampleAnswers + "\n3\n", row.input);
    options.environment = {{"LC_ALL", "C.UTF-8"}};
    options.outputFile = row.outputFile;
    RunResult result = runProgram(options);
    EXPECT_BYTES(opening + redirectedQuestions + redirectedShownReport(firstExample) +
                     afterMenuAfterPause + redirectedStop,
                 result.output);
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// A typed line is CP932 before any field rule sees it: full-width digits are not
// digits, and the 130 bytes that a typed line may hold are counted in CP932.
TEST(Utf8Terminal, TypedLinesAreConvertedBeforeTheFieldRules) {
  struct Row {
    const char* name;
    std::string typed;  // at the base temperature
    bool accepted;      // then the base length is asked; else the temperature again
  };
  const std::vector<Row> rows = {
      {"full-width digits", utf8(u8"２０\n"), false},
      {"a character with no CP932 form, a '?'", utf8(u8"2é\n"), false},
      {"an ideographic space, no blank", utf8(u8"20　\n"), false},
      // 190 bytes as typed, 130 in CP932: read whole, and its field is not the
      // whole line.
      {"130 bytes in CP932", "20        " + repeated(utf8(u8"表"), 60) + "\n", false},
      {"blanks around the number", " 20 \n", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<TerminalStep> steps = {{utf8::printOptionsPrompt, "2\n"},
                                       {utf8::baseTemperaturePrompt, row.typed}};
    const std::string next = row.accepted ? utf8::baseLengthPrompt
                                          : utf8::inputErrorText + crlf + utf8::baseTemperaturePrompt;
    steps.push_back({next, endOfInput});
    TerminalOptions options = inLocale("C.UTF-8");
    options.errorsAtTerminal = true;
    TerminalResult result = runAtTerminal(steps, options);
    // A row whose awaited text never came has used up the whole time limit; the
    // rest would only do the same.
    ASSERT_FALSE(result.timedOut);
    const std::string afterPrompt = row.typed + crlf + next +
                                    "\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n" +
                                    crlf;
    const std::size_t prompt = result.output.find(utf8::baseTemperaturePrompt);
    ASSERT_NE(std::string::npos, prompt);
    EXPECT_BYTES(afterPrompt, result.output.substr(prompt + utf8::baseTemperaturePrompt.size()));
    EXPECT_EQ(1, result.exitStatus);
  }
}

// The line typed at the pause goes to the command exactly as it was typed; only the
// pause's rules see its CP932 form. A character with no CP932 form, one whose CP932
// code would read back as another character, and a byte that is not UTF-8 arrive as
// they were typed, never as a '?' that the shell would expand.
TEST(Utf8Terminal, PauseCommandGetsTheLineAsTyped) {
  struct Row {
    const char* name;
    const char* locale;
    bool shell;  // no COMSPEC: the POSIX shell runs the line, sent to the file
    std::string typed;
    std::string arguments;  // as the command got them
  };
  const std::vector<Row> rows = {
      {"Japanese file name", "C.UTF-8", false, utf8(u8"type 表.txt"), utf8(u8"[/c][type 表.txt]")},
      {"no CP932 form, not UTF-8", "C.UTF-8", false, utf8(u8"echo ☃ ") + "\xff!",
       utf8(u8"[/c][echo ☃ ") + "\xff!]"},
      {"one-way characters through the POSIX shell", "C.UTF-8", true,
       utf8(u8"printf '[%s]' ¥100 ‾/x 10〜20.txt −—‖¢£¬"),
       utf8(u8"[¥100][‾/x][10〜20.txt][−—‖¢£¬]")},
      {"no locale: as typed too", "", false, utf8(u8"type ¥表é.txt"),
       utf8(u8"[/c][type ¥表é.txt]")},
      // 185 bytes as typed, 125 in CP932: within the pause's 128.
      {"longer than the pause's line as typed", "C.UTF-8", false,
       utf8(u8"echo ") + repeated(utf8(u8"表"), 60),
       "[/c][" + utf8(u8"echo ") + repeated(utf8(u8"表"), 60) + "]"},
      {"through the POSIX shell", "C.UTF-8", true, utf8(u8"printf '[%s]' 表.txt"),
       utf8(u8"[表.txt]")},
      // Not converted: the CP932 bytes typed (a trail byte 0x5C among them) arrive.
      {"a Shift-JIS locale", "ja_JP.SJIS", false, u8"type 表.txt"_sjis, u8"[/c][type 表.txt]"_sjis},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TemporaryDirectory directory;
    const std::string arguments = "'" + directory.path() + "/arguments'";
    TerminalOptions options;
    if (*row.locale != '\0') options.environment = {{"LC_ALL", row.locale}};
    else options.locale.clear();
    if (!row.shell) {
      const std::string recorder =
          "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " + arguments + "\n";
      options.environment.push_back(
          {"COMSPEC", directory.writeFile("interpreter", recorder, true)});
    }
    const bool converted = std::string(row.locale) != "ja_JP.SJIS";
    TerminalResult result =
        runAtTerminal(firstPassSteps(converted ? utf8Prompts : cp932Prompts,
                                     row.shell ? row.typed + " > " + arguments : row.typed),
                      options);
    // A row whose awaited text never came has used up the whole time limit; the
    // rest would only do the same.
    ASSERT_FALSE(result.timedOut);
    EXPECT_BYTES(row.arguments, directory.readFile("arguments"));
    EXPECT_BYTES("", result.errorOutput);
    EXPECT_EQ(0, result.exitStatus);
  }
}

// The files that `rm café.txt` typed at the pause removes: café.txt alone, never
// the names a '?' in its place would match.
TEST(Utf8Terminal, PauseCommandRemovesOnlyTheFileNamed) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    TemporaryDirectory directory;
    const std::string named = utf8(u8"café.txt");
    for (const std::string& name : {named, std::string("cafe.txt"), std::string("cafX.txt")})
      directory.writeFile(name, "x");
    TerminalOptions options;
    options.environment = {{"LC_ALL", locale}, {"PATH", "/usr/bin:/bin"}};
    options.workingDirectory = directory.path();
    TerminalResult result = runAtTerminal(firstPassSteps(utf8Prompts, utf8(u8"rm café.txt")), options);
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(0, result.exitStatus);
    EXPECT_FALSE(std::filesystem::exists(directory.path() + "/" + named));
    EXPECT_TRUE(std::filesystem::exists(directory.path() + "/cafe.txt"));
    EXPECT_TRUE(std::filesystem::exists(directory.path() + "/cafX.txt"));
  }
}

// A sequence left open at the end of a read (Ctrl-D after a lead byte) is that
// read's '?': the answer is unreadable and asked again, and the next line is read
// as it was typed.
TEST(Utf8Terminal, ASequenceLeftOpenBelongsToItsOwnLine) {
  TerminalOptions options = inLocale("C.UTF-8");
  TerminalResult result = runAtTerminal({{utf8::printOptionsPrompt, "2\xE3" + endOfInput},
                                         {utf8::inputErrorText, ""},
                                         {utf8::printOptionsPrompt, "2\n"},
                                         {utf8::baseTemperaturePrompt, "20\n"},
                                         {utf8::baseLengthPrompt, endOfInput}},
                                        options);
  ASSERT_FALSE(result.timedOut);
  EXPECT_BYTES("\r\nrun-time error F6501: READ(CON)\r\n- end of input\r\n", result.errorOutput);
  EXPECT_EQ(1, result.exitStatus);
}

}  // namespace
}  // namespace e2e

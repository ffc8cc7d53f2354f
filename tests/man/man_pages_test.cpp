// The manual pages: each renders without a single warning, and the run-time failures
// of its DIAGNOSTICS section are those of the program's failure table, in order.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "records/failures.h"

#ifndef THERMEXP_SOURCE_DIR
#error "THERMEXP_SOURCE_DIR must name the source root"
#endif

namespace {

struct Page {
  const char* name;  // of the test
  const char* path;  // under the source root
  std::vector<std::string> groffOptions;
  std::string_view diagnosticsHeading;  // the .SH line, as bytes
  // In the English page each failure's description line is the description itself;
  // in the Japanese one it is a Japanese text followed by " (description)".
  bool descriptionInParentheses;
};

const Page pages[] = {
    {"English", "man/thermexp.1", {"-man", "-ww", "-z", "-Tutf8"}, ".SH DIAGNOSTICS", false},
    // "\xE8\xA8\xBA\xE6\x96\xAD" is the heading in UTF-8.
    // -mja: man renders a page under ja/ with groff's Japanese rules, which break a
    // line between any two Japanese characters.
    {"Japanese", "man/ja/man1/thermexp.1", {"-K", "utf8", "-mja", "-man", "-ww", "-z", "-Tutf8"},
     ".SH \xE8\xA8\xBA\xE6\x96\xAD", true},
};

void PrintTo(const Page& page, std::ostream* out) { *out << page.path; }

std::string pathOf(const Page& page) { return std::string(THERMEXP_SOURCE_DIR) + "/" + page.path; }

std::string readBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << "cannot open " << path;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

bool onPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path != nullptr ? path : "/bin:/usr/bin";
  for (;;) {
    std::size_t colon = rest.find(':');
    std::string directory(rest.substr(0, colon));
    if (access(((directory.empty() ? "." : directory) + "/" + name).c_str(), X_OK) == 0)
      return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

struct ProgramRun {
  int status = -1;     // the wait status
  std::string output;  // standard output and standard error, as they came
};

// Runs the program found along PATH with the arguments, standard input empty and
// both outputs into one pipe.
ProgramRun runProgram(const std::vector<std::string>& arguments) {
  ProgramRun run;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  pid_t child;
  int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    ADD_FAILURE() << "cannot start " << arguments[0];
    return run;
  }
  char buffer[4096];
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got > 0) run.output.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR) break;
  }
  close(ends[0]);
  while (waitpid(child, &run.status, 0) < 0 && errno == EINTR) {
  }
  return run;
}

struct ListedFailure {
  int number;
  std::string description;
};

// The failures of the page's DIAGNOSTICS section: each is a ".TP" line, then
// ".B F" and the number, then its description line.
std::vector<ListedFailure> listedFailures(const Page& page) {
  const std::vector<std::string> lines = linesOf(readBytes(pathOf(page)));
  std::vector<ListedFailure> listed;
  bool inSection = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (line.starts_with(".SH")) {
      inSection = line == page.diagnosticsHeading;
      continue;
    }
    if (!inSection || !(line == ".TP" || line.starts_with(".TP ")) || i + 2 >= lines.size())
      continue;
    const std::string_view tag = lines[i + 1];
    if (!tag.starts_with(".B F")) continue;
    const std::string_view digits = tag.substr(4);
    int number = 0;
    bool valid = digits.size() == 4;
    for (char c : digits) {
      if (c < '0' || c > '9') valid = false;
      else number = number * 10 + (c - '0');
    }
    EXPECT_TRUE(valid) << "a failure tag that is not F and four digits: " << tag;
    if (valid) listed.push_back({number, lines[i + 2]});
  }
  return listed;
}

class ManualPage : public testing::TestWithParam<Page> {};

TEST_P(ManualPage, RendersWithoutAnyWarning) {
  if (!onPath("groff")) GTEST_SKIP() << "groff is not installed";
  std::vector<std::string> command = {"groff"};
  command.insert(command.end(), GetParam().groffOptions.begin(), GetParam().groffOptions.end());
  command.push_back(pathOf(GetParam()));
  const ProgramRun run = runProgram(command);
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << "wait status " << run.status;
  EXPECT_EQ(run.output, "");
}

TEST_P(ManualPage, ListsEveryRunTimeFailureWithItsDescription) {
  const std::vector<ListedFailure> listed = listedFailures(GetParam());
  ASSERT_EQ(listed.size(), std::size(textio::failureTable))
      << "failures listed under " << GetParam().diagnosticsHeading;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    const textio::FailureText& expected = textio::failureTable[i];
    SCOPED_TRACE("F" + std::to_string(expected.number));
    EXPECT_EQ(listed[i].number, expected.number);
    const std::string& line = listed[i].description;
    if (GetParam().descriptionInParentheses) {
      const std::string suffix = " (" + std::string(expected.description) + ")";
      EXPECT_TRUE(line.size() > suffix.size() && line.ends_with(suffix))
          << "line: " << line << "\nexpected a text, then: " << suffix;
    } else {
      EXPECT_EQ(line, expected.description);
    }
  }
}

// The program's prompts as the pages quote them, in UTF-8. A reader looks for a
// prompt whole: a page that lets the renderer break one across two lines (groff
// breaks between any two Japanese characters) has lost it.
const char8_t* const quotedPrompts[] = {
    u8"計算結果は、印字しますか。",
    u8"計算基準温度（℃）:",
    u8"材料の基準長さ(mm):",
    u8"番号（1･･･11）を選択:",
    u8"最高温度（℃）:",
    u8"番号を選択：",
    u8"番号を選んで下さい:",
    u8"番号 (1･･･11) を選択:",
    u8"入力エラーです。再入力してください。",
    u8"用紙をセットしてください:",
};

TEST_P(ManualPage, QuotesEachPromptOnOneLineAtEveryWidth) {
  if (!onPath("groff")) GTEST_SKIP() << "groff is not installed";
  for (int width : {60, 66, 72, 78, 80, 90, 100, 132}) {
    SCOPED_TRACE("line length " + std::to_string(width));
    // The page rendered as man shows it, bold and underlining left out.
    std::vector<std::string> command = {"groff"};
    for (const std::string& option : GetParam().groffOptions)
      if (option != "-z" && option != "-ww") command.push_back(option);
    command.insert(command.end(), {"-P-cbou", "-rLL=" + std::to_string(width) + "n",
                                   pathOf(GetParam())});
    const ProgramRun run = runProgram(command);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << "wait status " << run.status;
    for (const char8_t* prompt : quotedPrompts) {
      const std::string text(reinterpret_cast<const char*>(prompt));
      EXPECT_NE(run.output.find(text), std::string::npos)
          << "not on one line: " << text;
    }
  }
}

// Wherever the page names a failure, such as F6103 in a rule of the dialogue, the
// number is one that the program has.
TEST_P(ManualPage, NamesOnlyFailuresTheProgramHas) {
  const std::string text = readBytes(pathOf(GetParam()));
  for (std::size_t at = text.find('F'); at != std::string::npos; at = text.find('F', at + 1)) {
    const bool wordStart = at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
    if (!wordStart || at + 5 > text.size()) continue;
    int number = 0;
    std::size_t digits = 0;
    while (digits < 5 && at + 1 + digits < text.size() &&
           std::isdigit(static_cast<unsigned char>(text[at + 1 + digits]))) {
      number = number * 10 + (text[at + 1 + digits] - '0');
      ++digits;
    }
    if (digits != 4) continue;
    EXPECT_FALSE(textio::failureDescription(number).empty()) << "F" << number << " at byte " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, ManualPage, testing::ValuesIn(pages),
                         [](const testing::TestParamInfo<Page>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// The program in a tmux pane under a UTF-8 locale, as a user sees it: the pane's own
// terminal decodes the UTF-8 and gives full-width characters two columns, so the
// banner's box must come out square. The tmux server is a private one on a socket in a
// temporary directory, killed when the test ends however it ends.

#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/e2e/terminal_texts.h"
#include "tests/support/bytes.h"

namespace e2e {
namespace {

using testing_support::utf8;

// The tmux program along PATH; empty when there is none.
std::string findTmux() {
  const char* path = std::getenv("PATH");
  std::string directories = path != nullptr ? path : "";
  for (std::size_t from = 0;;) {
    std::size_t colon = directories.find(':', from);
    std::string directory = directories.substr(from, colon - from);
    std::string candidate = (directory.empty() ? "." : directory) + "/tmux";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) return {};
    from = colon + 1;
  }
}

// A tmux server of its own: every command goes to its socket, with a UTF-8 client
// locale and no configuration file. The server is killed with the object.
class TmuxServer {
 public:
  TmuxServer(std::string tmux, std::string socket)
      : tmux_(std::move(tmux)), socket_(std::move(socket)) {}
  ~TmuxServer() { run("kill-server"); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Runs one tmux command (its arguments as shell words); gives what it printed.
  std::string run(const std::string& arguments, bool* succeeded = nullptr) const {
    // SHELL: the server's shell for the pane's command.
    const std::string command = "env -u TMUX SHELL=/bin/sh LC_ALL=C.UTF-8 '" + tmux_ +
                                "' -u -f /dev/null -S '" + socket_ + "' " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
      if (succeeded != nullptr) *succeeded = false;
      return {};
    }
    std::string printed;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      printed.append(buffer, got);
    int status = pclose(pipe);
    if (succeeded != nullptr) *succeeded = status == 0;
    return printed;
  }

 private:
  std::string tmux_;
  std::string socket_;
};

// The columns a UTF-8 line takes in the pane: two for the East Asian wide and
// full-width ranges, one for everything else.
std::size_t displayColumns(const std::string& line) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < line.size();) {
    const unsigned char lead = static_cast<unsigned char>(line[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length && at + i < line.size(); ++i)
      code = (code << 6) | (static_cast<unsigned char>(line[at + i]) & 0x3F);
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0x303E) ||
                      (code >= 0x3041 && code <= 0x33FF) || (code >= 0x3400 && code <= 0x4DBF) ||
                      (code >= 0x4E00 && code <= 0x9FFF) || (code >= 0xA000 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6);
    columns += wide ? 2 : 1;
    at += length;
  }
  return columns;
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  if (from < text.size()) lines.push_back(text.substr(from));
  return lines;
}

// capture-pane leaves out the blanks at the ends of lines.
std::string withoutTrailingBlanks(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

TEST(TmuxPane, BannerBoxLinesUpAndTheTextsReadAsJapanese) {
  const std::string tmux = findTmux();
  if (tmux.empty()) GTEST_SKIP() << "tmux is not on PATH";
  TemporaryDirectory directory;
  TmuxServer server(tmux, directory.path() + "/socket");
  bool started = false;
  const std::string printed =
      server.run("new-session -d -x 100 -y 40 -s calc \"env -i LC_ALL=C.UTF-8 PATH='" +
                     directory.makeDirectory("empty-path") + "' '" + std::string(programPath()) + "'\"",
                 &started);
  ASSERT_TRUE(started) << printed;

  const std::int64_t deadline = nowMilliseconds() + 20000;
  std::string pane;
  // Waits until the pane's last line that is not empty is the prompt; false at the
  // deadline.
  auto waitForPrompt = [&](const std::string& prompt) {
    const std::string shown = withoutTrailingBlanks(prompt);
    for (;;) {
      pane = server.run("capture-pane -p -t calc");
      std::vector<std::string> lines = splitLines(pane);
      while (!lines.empty() && lines.back().empty()) lines.pop_back();
      if (!lines.empty() && lines.back() == shown) return true;
      if (nowMilliseconds() >= deadline) return false;
      poll(nullptr, 0, 20);
    }
  };
  ASSERT_TRUE(waitForPrompt(utf8::printOptionsPrompt)) << pane;
  server.run("send-keys -t calc 2 Enter");
  ASSERT_TRUE(waitForPrompt(utf8::baseTemperaturePrompt)) << pane;
  server.run("send-keys -t calc 20 Enter");
  ASSERT_TRUE(waitForPrompt(utf8::baseLengthPrompt)) << pane;

  std::vector<std::string> expected;
  for (const std::string& line : utf8::bannerLines) expected.push_back(withoutTrailingBlanks(line));
  for (const std::string& line :
       {utf8::printOptionsPrompt + "2", std::string(), utf8::baseTemperaturePrompt + "20",
        std::string(), withoutTrailingBlanks(utf8::baseLengthPrompt)})
    expected.push_back(line);
  std::vector<std::string> lines = splitLines(pane);
  ASSERT_GE(lines.size(), expected.size()) << pane;
  lines.resize(expected.size());
  EXPECT_BYTES(utf8::screenLines(expected), utf8::screenLines(lines));

  // The box: from its top to its bottom line, each starts with " *" and ends with a
  // star in the same column.
  for (std::size_t row = 2; row <= 9; ++row) {
    SCOPED_TRACE(lines[row]);
    EXPECT_EQ(0u, lines[row].rfind(" *", 0));
    ASSERT_FALSE(lines[row].empty());
    EXPECT_EQ('*', lines[row].back());
    EXPECT_EQ(33u, displayColumns(lines[row]));
  }
  // The pane's own count of the columns: the cursor stands behind the prompt.
  EXPECT_EQ(std::to_string(displayColumns(utf8::baseLengthPrompt)) + "\n",
            server.run("display-message -p -t calc '#{cursor_x}'"));
}

}  // namespace
}  // namespace e2e

// The built program at a pseudo-terminal under strace, typed at one answer after
// each screen has come: between two reads of standard input it makes exactly one
// write of standard output, and that write holds the whole screen, byte for byte as
// the terminal's master side received it between the answers; a printed report is
// one write of the printer stream. Skipped where strace is missing or may not trace.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e {
namespace {

using testing_support::escapeBytes;

// A run that has not ended by then is taken as hung: it only guards against that,
// far beyond what a loaded machine needs (well under a second here).
constexpr std::int64_t runTimeLimit = 45000;

// A program along the test's own PATH; empty when there is none.
std::string findAlongPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string directories = path != nullptr ? path : "";
  for (std::size_t from = 0;;) {
    const std::size_t colon = directories.find(':', from);
    const std::string directory = directories.substr(from, colon - from);
    std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string::npos) return {};
    from = colon + 1;
  }
}

// What a command wrote on standard error and its exit status (-1: it did not exit).
struct Probe {
  int status = -1;
  std::string errorOutput;
};

// Runs strace over a program of no interest, strace itself, to learn whether it can
// trace here at all: a container may refuse ptrace.
Probe probeStrace(const std::string& strace) {
  TemporaryDirectory scratch;
  const std::string errors = scratch.path() + "/errors";
  Probe probe;
  const pid_t pid = fork();
  if (pid < 0) return probe;
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    const int errorFile = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || errorFile < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 ||
        dup2(errorFile, 2) < 0)
      _exit(126);
    execl(strace.c_str(), strace.c_str(), "-f", "-qq", "-o", "/dev/null", "--", strace.c_str(),
          "-V", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) probe.status = WEXITSTATUS(status);
  probe.errorOutput = scratch.readFile("errors");
  while (probe.errorOutput.ends_with('\n')) probe.errorOutput.pop_back();
  return probe;
}

// One traced system call on a descriptor: its name, its descriptor, the bytes it
// transferred (a write's bytes up to its result; a read's as it got them), and its
// result.
struct Call {
  std::string name;
  int fd = -1;
  std::string bytes;
  long result = -1;
};

// The bytes of strace's strings in a call's text, all of them in order (a writev has
// one per piece): with -xx every byte is written \xNN.
std::string quotedBytes(const std::string& text) {
  std::string bytes;
  bool quoted = false;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '"') {
      quoted = !quoted;
    } else if (quoted && text.compare(at, 2, "\\x") == 0 && at + 3 < text.size()) {
      bytes += static_cast<char>(std::stoi(text.substr(at + 2, 2), nullptr, 16));
      at += 3;
    }
  }
  return bytes;
}

// The calls of the trace that strace -f -qq -xx -o wrote, each line "PID name(fd,
// ...) = result", a call that another process interrupted put together again from
// its "<unfinished ...>" and "<... name resumed>" lines. A line of any other form
// fails the test: a call missed would make the count wrong.
std::vector<Call> parseTrace(const std::string& trace) {
  static const std::string unfinished = " <unfinished ...>";
  static const std::string resumed = " resumed>";
  std::vector<Call> calls;
  std::map<std::string, std::string> pending;  // by process: the call's text so far
  for (std::size_t from = 0; from < trace.size();) {
    std::size_t end = trace.find('\n', from);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(from, end - from);
    from = end + 1;
    const std::size_t space = line.find(' ');
    const std::size_t callStart =
        space == std::string::npos ? space : line.find_first_not_of(' ', space);
    if (callStart == std::string::npos) {
      ADD_FAILURE() << "a trace line of no call: " << line;
      continue;
    }
    const std::string process = line.substr(0, space);
    std::string text = line.substr(callStart);
    if (text.ends_with(unfinished)) {
      pending[process] = text.substr(0, text.size() - unfinished.size());
      continue;
    }
    if (text.starts_with("<... ")) {
      const std::size_t resumedEnd = text.find(resumed);
      if (resumedEnd != std::string::npos && pending.contains(process)) {
        text = pending[process] + text.substr(resumedEnd + resumed.size());
        pending.erase(process);
      }
    }
    // strace pads the arguments' closing bracket out to a column before " = ".
    const std::size_t open = text.find('(');
    const std::size_t equals = text.rfind(" = ");
    const std::size_t close =
        equals == std::string::npos ? equals : text.find_last_not_of(' ', equals);
    if (open == std::string::npos || close == std::string::npos || close < open ||
        text[close] != ')') {
      ADD_FAILURE() << "a trace line of no call: " << line;
      continue;
    }
    Call call;
    call.name = text.substr(0, open);
    call.fd = std::atoi(text.c_str() + open + 1);
    call.result = std::atol(text.c_str() + equals + 3);
    call.bytes = quotedBytes(text.substr(open, close - open));
    if (call.result >= 0 && static_cast<std::size_t>(call.result) < call.bytes.size())
      call.bytes.resize(static_cast<std::size_t>(call.result));
    calls.push_back(call);
  }
  for (const auto& [process, text] : pending)
    ADD_FAILURE() << "a call of process " << process << " never ended: " << text;
  return calls;
}

bool isRead(const Call& call) {
  return call.name == "read" || call.name == "readv" || call.name == "pread64";
}
bool isWrite(const Call& call) {
  return call.name == "write" || call.name == "writev" || call.name == "pwrite64";
}

// Once the screen before it ends with `until`, `answer` is typed.
struct Step {
  std::string answer;
  std::string until;
};

struct TracedSession {
  std::string output;       // what the master side read: the program's bytes and the echo
  std::vector<std::size_t> typedAt;  // where in output each answer was typed
  std::string errorOutput;  // strace's and the program's standard error
  std::string printed;      // descriptor 4, a file
  std::string trace;
  int exitStatus = -1;
  bool finished = false;  // every screen came and the program ended in time
};

// Runs the program under strace at a terminal of 80 columns by 25 lines, output
// post-processing off so that the master reads exactly the program's bytes and the
// echo of the typing; standard error on a pipe, descriptor 4 on a file. First waits
// for the first screen to end with `firstUntil`, then types each step's answer and
// waits for the next screen to end with its `until`; then waits for the end.
TracedSession runTraced(const std::string& strace, const std::string& locale,
                        const std::string& firstUntil, const std::vector<Step>& steps) {
  TemporaryDirectory scratch;
  const std::string tracePath = scratch.path() + "/trace";
  const std::string emptyPath = scratch.makeDirectory("empty-path");
  std::vector<std::string> variables = {"LC_ALL=" + locale, "PATH=" + emptyPath};
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);
  std::vector<std::string> words = {strace, "-f", "-qq", "-xx", "-s", "1048576",
                                    "-e", "trace=read,write,readv,writev,pread64,pwrite64",
                                    "-e", "signal=none", "-o", tracePath, "--", programPath()};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  TracedSession session;
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return session;
  }
  const int printer = open((scratch.path() + "/printer").c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    ADD_FAILURE() << "forkpty failed";
    close(errors[0]);
    close(errors[1]);
    if (printer >= 0) close(printer);
    return session;
  }
  if (pid == 0) {
    resetSignalsInChild();
    keepTerminalOutputRaw();
    if (dup2(errors[1], 2) < 0 || dup2(printer, 4) < 0) _exit(126);
    close(3);
    execve(strace.c_str(), arguments.data(), environment.data());
    _exit(127);
  }
  close(errors[1]);
  close(printer);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  fcntl(errors[0], F_SETFL, fcntl(errors[0], F_GETFL) | O_NONBLOCK);

  const std::int64_t deadline = nowMilliseconds() + runTimeLimit;
  int errorEnd = errors[0];
  // Reads what comes on the master and on standard error, waiting at most until the
  // deadline; closes each once it has ended (the master gives EIO once the program
  // and strace have closed the terminal).
  auto readSome = [&] {
    std::vector<pollfd> watched;
    if (master >= 0) watched.push_back({master, POLLIN, 0});
    if (errorEnd >= 0) watched.push_back({errorEnd, POLLIN, 0});
    if (watched.empty()) return;
    const std::int64_t left = deadline - nowMilliseconds();
    poll(watched.data(), watched.size(), left > 0 ? static_cast<int>(left) : 0);
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      std::string& into = entry.fd == master ? session.output : session.errorOutput;
      char buffer[4096];
      for (;;) {
        const ssize_t count = read(entry.fd, buffer, sizeof buffer);
        if (count > 0) {
          into.append(buffer, static_cast<std::size_t>(count));
          continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno == EAGAIN) break;
        close(entry.fd);
        (entry.fd == master ? master : errorEnd) = -1;
        break;
      }
    }
  };
  // Waits until what came since `from` ends with `until`.
  auto awaitScreen = [&](std::size_t from, const std::string& until) {
    while (!(session.output.size() >= from + until.size() && session.output.ends_with(until))) {
      if (master < 0 || nowMilliseconds() >= deadline) {
        ADD_FAILURE() << "the screen never ended with \"" << escapeBytes(until)
                      << "\"; what came: " << escapeBytes(session.output.substr(from))
                      << "; standard error: " << escapeBytes(session.errorOutput);
        return false;
      }
      readSome();
    }
    return true;
  };

  bool came = awaitScreen(0, firstUntil);
  for (std::size_t step = 0; came && step < steps.size(); ++step) {
    const std::string& answer = steps[step].answer;
    session.typedAt.push_back(session.output.size());
    if (write(master, answer.data(), answer.size()) != static_cast<ssize_t>(answer.size())) {
      ADD_FAILURE() << "could not type \"" << escapeBytes(answer) << "\"";
      came = false;
      break;
    }
    came = awaitScreen(session.typedAt.back() + answer.size(), steps[step].until);
  }
  while ((master >= 0 || errorEnd >= 0) && nowMilliseconds() < deadline) readSome();
  const bool ended = master < 0 && errorEnd < 0;
  // strace leads the terminal's session and process group, the program in it.
  if (!ended) kill(-pid, SIGKILL);
  if (master >= 0) close(master);
  if (errorEnd >= 0) close(errorEnd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) session.exitStatus = WEXITSTATUS(status);
  if (!ended) ADD_FAILURE() << "the program did not end in time and was killed";
  session.finished = came && ended;
  session.printed = scratch.readFile("printer");
  session.trace = scratch.readFile("trace");
  return session;
}

// The texts that end the screens, in the terminal's bytes.
struct Texts {
  std::string printOptionsPrompt, baseTemperaturePrompt, baseLengthPrompt, materialPrompt,
      materialChangePrompt, maxTemperaturePrompt, afterMenuPrompt, changeMenuPrompt;
};

// A calculation on the screen, a change of the material and its report, a new
// calculation printed, a change of the maximum temperature printed too, the stop.
std::vector<Step> sessionSteps(const Texts& texts) {
  const std::string pause = pauseText + crlf;
  return {
      {"2\n", texts.baseTemperaturePrompt}, {"20\n", texts.baseLengthPrompt},
      {"10000\n", texts.materialPrompt},    {"1\n", texts.maxTemperaturePrompt},
      {"80\n", pause},                      {"\n", texts.afterMenuPrompt},
      {"1\n", texts.changeMenuPrompt},      {"3\n", texts.materialChangePrompt},
      {"2\n", pause},                       {"\n", texts.afterMenuPrompt},
      {"2\n", texts.printOptionsPrompt},    {"1\n", texts.baseTemperaturePrompt},
      {"20\n", texts.baseLengthPrompt},     {"10000\n", texts.materialPrompt},
      {"1\n", texts.maxTemperaturePrompt},  {"80\n", pause},
      {"\n", texts.afterMenuPrompt},        {"1\n", texts.changeMenuPrompt},
      {"4\n", texts.maxTemperaturePrompt},  {"90\n", pause},
      {"\n", texts.afterMenuPrompt},        {"3\n", stopText + crlf},
  };
}

TEST(WritesPerScreen, OneWriteOfTheWholeScreenBeforeEachReadAtAPseudoTerminal) {
  const std::string strace = findAlongPath("strace");
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (apt-get install strace)";
  const Probe probe = probeStrace(strace);
  if (probe.status != 0)
    GTEST_SKIP() << "strace cannot trace here (is ptrace permitted?): "
                 << escapeBytes(probe.errorOutput);

  const Texts utf8Texts{utf8::printOptionsPrompt,   utf8::baseTemperaturePrompt,
                        utf8::baseLengthPrompt,     utf8::materialPrompt,
                        utf8::materialChangePrompt, utf8::maxTemperaturePrompt,
                        utf8::afterMenuPrompt,      utf8::changeMenuPrompt};
  const Texts cp932Texts{printOptionsPrompt,   baseTemperaturePrompt, baseLengthPrompt,
                         materialPrompt,       materialChangePrompt,  maxTemperaturePrompt,
                         afterMenuPrompt,      changeMenuPrompt};
  const ReportValues at90{testing_support::utf8(u8"鋼  板(SPCC)"), "20.00", "10000.00", "90.00",
                          "10008.54", "8.54"};
  struct Row {
    const char* locale;
    const Texts& texts;
  };
  // C.UTF-8: the console converted to UTF-8; ja_JP.SJIS, not installed: its name
  // keeps the console's own bytes.
  const Row rows[] = {{"C.UTF-8", utf8Texts}, {"ja_JP.SJIS", cp932Texts}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.locale);
    const std::vector<Step> steps = sessionSteps(row.texts);
    const TracedSession session =
        runTraced(strace, row.locale, row.texts.printOptionsPrompt, steps);
    ASSERT_TRUE(session.finished);
    EXPECT_EQ(0, session.exitStatus);
    EXPECT_BYTES("", session.errorOutput);
    EXPECT_BYTES(printedReport(firstExample) + printedReport(at90), session.printed);

    // What the master received between the answers: before the first, and after
    // each answer's echo (the terminal echoes a typed line as it is) up to the next.
    std::vector<std::string> screens;
    std::size_t from = 0;
    for (std::size_t step = 0; step <= steps.size(); ++step) {
      const std::size_t to =
          step < steps.size() ? session.typedAt[step] : session.output.size();
      screens.push_back(session.output.substr(from, to - from));
      if (step == steps.size()) break;
      const std::string& echo = steps[step].answer;
      EXPECT_BYTES(echo, session.output.substr(to, echo.size())) << "the echo";
      from = to + echo.size();
    }

    // The program's calls on its terminal and its printer stream, cut at each read
    // of standard input.
    struct Stretch {
      std::vector<std::string> screenWrites, printerWrites;
    };
    std::vector<Stretch> stretches(1);
    std::vector<std::string> readsGot;
    for (const Call& call : parseTrace(session.trace)) {
      if (isRead(call) && call.fd == 0) {
        readsGot.push_back(call.bytes);
        stretches.emplace_back();
      } else if (isWrite(call) && call.fd == 1) {
        stretches.back().screenWrites.push_back(call.bytes);
      } else if (isWrite(call) && call.fd == 4) {
        stretches.back().printerWrites.push_back(call.bytes);
      } else if (isWrite(call) && call.fd == 2) {
        ADD_FAILURE() << "a write on standard error: " << escapeBytes(call.bytes);
      }
    }
    // Each read takes the line typed for it, once its screen had come whole.
    ASSERT_EQ(steps.size(), readsGot.size()) << "reads of standard input";
    for (std::size_t step = 0; step < steps.size(); ++step)
      EXPECT_BYTES(steps[step].answer, readsGot[step]) << "read " << step + 1;
    std::string printerWrites;
    for (std::size_t stretch = 0; stretch < stretches.size(); ++stretch) {
      SCOPED_TRACE(stretch == 0 ? "before the first read"
                                : "after the answer \"" + escapeBytes(steps[stretch - 1].answer) +
                                      "\" (read " + std::to_string(stretch) + ")");
      const Stretch& seen = stretches[stretch];
      EXPECT_EQ(1u, seen.screenWrites.size()) << "writes of standard output";
      if (!seen.screenWrites.empty()) {
        EXPECT_BYTES(screens[stretch], seen.screenWrites[0]);
      }
      EXPECT_LE(seen.printerWrites.size(), 1u) << "writes of the printer stream";
      for (const std::string& written : seen.printerWrites) printerWrites += written;
    }
    EXPECT_BYTES(session.printed, printerWrites);
  }
}

}  // namespace
}  // namespace e2e

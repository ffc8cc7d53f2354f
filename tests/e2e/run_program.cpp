#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/support/bytes.h"

namespace e2e {

// The program built with the tests, or another build of it named by
// THERMEXP_PROGRAM (CI runs these tests against the program built by each
// compiler).
const char* programPath() {
  const char* other = std::getenv("THERMEXP_PROGRAM");
  return other != nullptr && other[0] != '\0' ? other : THERMEXP_BINARY;
}

namespace {

// (<chrono> cannot be used here: its literals do not convert to the execution
// character set of the build.)
using Milliseconds = std::int64_t;

Milliseconds now() {
  timespec time;
  clock_gettime(CLOCK_MONOTONIC, &time);
  return Milliseconds{time.tv_sec} * 1000 + time.tv_nsec / 1000000;
}

constexpr Milliseconds runTimeLimit = 20000;
// How long the terminal must stay silent after a step's text before the answer is
// typed: anything the program writes behind its prompt shows before the echo.
constexpr int settleTime = 30;


[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Moves a descriptor to 10 or above, close-on-exec, so that it cannot collide with
// the descriptors 0 to 4 that the child sets up.
int highDescriptor(int fd) {
  if (fd < 0) fail("open");
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (moved < 0) fail("fcntl");
  close(fd);
  return moved;
}

struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
};

Pipe makePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  return {highDescriptor(ends[0]), highDescriptor(ends[1])};
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The SIGPIPE of a write into a pipe that the program no longer reads must not kill
// the test; the program itself gets the default back before it starts.
void ignoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

// Only async-signal-safe calls: runs in the child between fork and exec.
void resetSignalsInChild() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  sigaction(SIGPIPE, &defaultAction, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// "NAME=value" strings and the pointer array execve wants; built before fork.
struct Environment {
  std::vector<std::string> entries;
  std::vector<char*> pointers;

  // withoutPath: no PATH unless the variables name one.
  Environment(const std::vector<std::pair<std::string, std::string>>& variables,
              const std::string& defaultPath, bool withoutPath = false) {
    bool hasPath = false;
    for (const auto& [name, value] : variables) {
      entries.push_back(name + "=" + value);
      if (name == "PATH") hasPath = true;
    }
    if (!hasPath && !withoutPath) entries.push_back("PATH=" + defaultPath);
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
};

// Reads what is there; false at the end of the stream or on an error.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // 0: end; EIO: the terminal's other side has gone
  }
}

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int millisecondsUntil(Milliseconds deadline) {
  Milliseconds left = deadline - now();
  return left < 0 ? 0 : static_cast<int>(left) + 1;
}

// Waits for the child until the deadline, then kills it. Gives the wait status and
// whether it had to be killed.
std::pair<int, bool> reap(pid_t pid, Milliseconds deadline) {
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return {status, false};
    if (done < 0 && errno != EINTR) return {0, false};
    if (now() >= deadline) break;
    poll(nullptr, 0, 2);
  }
  kill(pid, SIGKILL);
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {status, true};
}

template <typename Result>
void takeStatus(Result& result, int status) {
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signaled = true;
    result.signal = WTERMSIG(status);
  }
}

}  // namespace

TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/thermexp-e2e-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  nftw(
      path_.c_str(),
      [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
      FTW_DEPTH | FTW_PHYS);
}

std::string TemporaryDirectory::makeDirectory(const std::string& name) const {
  std::string directory = path_ + "/" + name;
  if (mkdir(directory.c_str(), 0755) != 0) fail("mkdir " + directory);
  return directory;
}

std::string TemporaryDirectory::writeFile(const std::string& name, const std::string& bytes,
                                          bool executable) const {
  std::string file = path_ + "/" + name;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file);
  }
  if (executable) chmod(file.c_str(), 0755);
  return file;
}

std::string TemporaryDirectory::readFile(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

RunResult runProgram(const RunOptions& options) {
  ignoreBrokenPipes();
  TemporaryDirectory scratch;
  Environment environment(options.environment, scratch.makeDirectory("empty-path"),
                          options.withoutPath);
  std::string printerPath = scratch.path() + "/printer";
  std::string outputPath = scratch.path() + "/output";

  int inputSource = -1;  // descriptor that becomes the program's 0
  int inputWriter = -1;  // the test's end of the input pipe
  switch (options.inputKind) {
    case InputKind::File:
      inputSource = highDescriptor(open(scratch.writeFile("input", options.input).c_str(),
                                        O_RDONLY | O_CLOEXEC));
      break;
    case InputKind::Pipe: {
      Pipe input = makePipe();
      inputSource = input.readEnd;
      inputWriter = input.writeEnd;
      setNonBlocking(inputWriter);
      break;
    }
    case InputKind::DevNull:
      inputSource = highDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
    case InputKind::Closed:
      break;
  }
  int printerSource = -1;
  if (options.printerFile) {
    printerSource = highDescriptor(
        open(printerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  Pipe output = makePipe();
  Pipe errors = makePipe();
  int outputFile = -1;
  if (options.outputFile) {
    outputFile = highDescriptor(
        open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  const char* binary = programPath();
  char* arguments[] = {const_cast<char*>(binary), nullptr};
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    resetSignalsInChild();
    if (inputSource >= 0) {
      dup2(inputSource, 0);
    } else {
      close(0);
    }
    dup2(outputFile >= 0 ? outputFile : output.writeEnd, 1);
    dup2(errors.writeEnd, 2);
    close(3);
    if (printerSource >= 0) {
      dup2(printerSource, 4);
    } else {
      close(4);
    }
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    execve(binary, arguments, environment.pointers.data());
    _exit(127);
  }

  closeIfOpen(inputSource);
  closeIfOpen(printerSource);
  closeIfOpen(outputFile);
  closeIfOpen(output.writeEnd);
  closeIfOpen(errors.writeEnd);
  setNonBlocking(output.readEnd);
  setNonBlocking(errors.readEnd);

  RunResult result;
  auto deadline = now() + runTimeLimit;
  std::size_t inputWritten = 0;
  if (inputWriter >= 0 && options.input.empty()) closeIfOpen(inputWriter);
  while ((output.readEnd >= 0 || errors.readEnd >= 0) && now() < deadline) {
    std::vector<pollfd> watched;
    if (output.readEnd >= 0) watched.push_back({output.readEnd, POLLIN, 0});
    if (errors.readEnd >= 0) watched.push_back({errors.readEnd, POLLIN, 0});
    if (inputWriter >= 0) watched.push_back({inputWriter, POLLOUT, 0});
    if (poll(watched.data(), watched.size(), millisecondsUntil(deadline)) < 0 && errno != EINTR)
      fail("poll");
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      if (entry.fd == output.readEnd) {
        if (!drain(output.readEnd, result.output)) closeIfOpen(output.readEnd);
      } else if (entry.fd == errors.readEnd) {
        if (!drain(errors.readEnd, result.errorOutput)) closeIfOpen(errors.readEnd);
      } else if (entry.fd == inputWriter) {
        ssize_t count = write(inputWriter, options.input.data() + inputWritten,
                              options.input.size() - inputWritten);
        if (count > 0) inputWritten += static_cast<std::size_t>(count);
        // A program that has stopped reading gives EPIPE: the rest is not wanted.
        if ((count < 0 && errno != EAGAIN && errno != EINTR) ||
            inputWritten == options.input.size())
          closeIfOpen(inputWriter);
      }
    }
  }
  closeIfOpen(inputWriter);
  closeIfOpen(output.readEnd);
  closeIfOpen(errors.readEnd);

  auto [status, killed] = reap(pid, deadline);
  takeStatus(result, status);
  if (killed) {
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within the time limit and was killed; "
                  << "its output so far: " << testing_support::escapeBytes(result.output);
  }
  if (options.printerFile) result.printed = scratch.readFile("printer");
  if (options.outputFile) result.output = scratch.readFile("output");
  return result;
}

TerminalResult runAtTerminal(const std::vector<TerminalStep>& steps,
                             const TerminalOptions& options) {
  ignoreBrokenPipes();
  TemporaryDirectory scratch;
  Environment environment(options.environment, scratch.makeDirectory("empty-path"),
                          options.withoutPath);
  Pipe errors = makePipe();
  int inputFile = -1;
  if (options.inputFile) {
    inputFile = highDescriptor(
        open(scratch.writeFile("input", *options.inputFile).c_str(), O_RDONLY | O_CLOEXEC));
  }
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();
  const char* binary = programPath();
  char* arguments[] = {const_cast<char*>(binary), nullptr};
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) fail("forkpty");
  if (pid == 0) {
    resetSignalsInChild();
    // The bytes the program writes reach the master unchanged: no LF to CR LF.
    termios settings;
    if (tcgetattr(0, &settings) == 0) {
      settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(0, TCSANOW, &settings);
    }
    // A quit typed at the terminal must not leave core files behind.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (inputFile >= 0) dup2(inputFile, 0);
    if (!options.errorsAtTerminal) dup2(errors.writeEnd, 2);
    close(3);
    close(4);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    execve(binary, arguments, environment.pointers.data());
    _exit(127);
  }
  master = highDescriptor(master);
  closeIfOpen(inputFile);
  closeIfOpen(errors.writeEnd);
  setNonBlocking(master);
  setNonBlocking(errors.readEnd);

  TerminalResult result;
  auto deadline = now() + runTimeLimit;
  // Reads whatever comes within the wait (in milliseconds); false once both
  // streams have ended.
  auto readFor = [&](int waitMilliseconds) {
    std::vector<pollfd> watched;
    if (master >= 0) watched.push_back({master, POLLIN, 0});
    if (errors.readEnd >= 0) watched.push_back({errors.readEnd, POLLIN, 0});
    if (watched.empty()) return false;
    if (poll(watched.data(), watched.size(), waitMilliseconds) < 0 && errno != EINTR)
      fail("poll");
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      if (entry.fd == master) {
        if (!drain(master, result.output)) closeIfOpen(master);
      } else if (!drain(errors.readEnd, result.errorOutput)) {
        closeIfOpen(errors.readEnd);
      }
    }
    return master >= 0 || errors.readEnd >= 0;
  };

  std::size_t searchFrom = 0;
  bool lost = false;
  for (const TerminalStep& step : steps) {
    std::size_t found;
    while ((found = result.output.find(step.expect, searchFrom)) == std::string::npos) {
      if (master < 0 || now() >= deadline) {
        lost = true;
        break;
      }
      readFor(millisecondsUntil(deadline));
    }
    if (lost) {
      ADD_FAILURE() << "the terminal never showed \"" << testing_support::escapeBytes(step.expect)
                    << "\"; the output after the previous step: "
                    << testing_support::escapeBytes(result.output.substr(searchFrom));
      break;
    }
    searchFrom = found + step.expect.size();
    for (std::size_t seen = result.output.size();;) {
      if (!readFor(settleTime) || result.output.size() == seen) break;
      seen = result.output.size();
    }
    if (master >= 0 && !step.send.empty() &&
        write(master, step.send.data(), step.send.size()) !=
            static_cast<ssize_t>(step.send.size()))
      ADD_FAILURE() << "could not type \"" << testing_support::escapeBytes(step.send) << "\"";
  }
  if (lost) {
    kill(pid, SIGKILL);
    result.timedOut = true;
  }
  while (now() < deadline && readFor(millisecondsUntil(deadline))) {
  }
  closeIfOpen(master);
  closeIfOpen(errors.readEnd);
  auto [status, killed] = reap(pid, deadline);
  takeStatus(result, status);
  if (killed && !lost) {
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within the time limit and was killed; "
                  << "its output: " << testing_support::escapeBytes(result.output);
  }
  return result;
}

void Screen::apply(const std::string& bytes) {
  static const std::string clear = "\x1b[2J";
  static const std::string home = "\x1b[H";
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char byte = bytes[at];
    if (bytes.compare(at, clear.size(), clear) == 0) {
      lines_.clear();
      row_ = column_ = 0;
      at += clear.size() - 1;
    } else if (bytes.compare(at, home.size(), home) == 0) {
      row_ = column_ = 0;
      at += home.size() - 1;
    } else if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      ++row_;
    } else {
      if (lines_.size() <= row_) lines_.resize(row_ + 1);
      std::string& line = lines_[row_];
      if (line.size() < column_) line.resize(column_, ' ');
      if (column_ < line.size()) {
        line[column_] = byte;
      } else {
        line.push_back(byte);
      }
      ++column_;
    }
  }
}

std::string Screen::text() const {
  std::size_t count = lines_.size();
  while (count > 0 && lines_[count - 1].empty()) --count;
  std::string joined;
  for (std::size_t line = 0; line < count; ++line) {
    if (line > 0) joined += '\n';
    joined += lines_[line];
  }
  return joined;
}

std::string screenOf(const std::string& bytes) {
  Screen screen;
  screen.apply(bytes);
  return screen.text();
}

}  // namespace e2e

namespace e2e {

std::string cp932ToUtf8(const std::string& bytes) {
  TemporaryDirectory scratch;
  const std::string input = scratch.writeFile("cp932", bytes);
  const std::string command = "iconv -f CP932 -t UTF-8 '" + input + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    ADD_FAILURE() << "could not run iconv";
    return {};
  }
  std::string converted;
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) converted.append(buffer, got);
  if (pclose(pipe) != 0) ADD_FAILURE() << "iconv failed on " << testing_support::escapeBytes(bytes);
  return converted;
}

}  // namespace e2e

#include "tests/e2e/run_program.h"

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

using Milliseconds = std::int64_t;

Milliseconds now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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

struct Reaped {
  int status = 0;
  bool killed = false;
  double cpuSeconds = 0;  // user and system time, with the children it waited for
};

// Waits for the child until the deadline, then kills it.
Reaped reap(pid_t pid, Milliseconds deadline) {
  Reaped reaped;
  rusage usage{};
  for (;;) {
    pid_t done = wait4(pid, &reaped.status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return reaped;
    if (now() >= deadline) {
      kill(pid, SIGKILL);
      while (wait4(pid, &reaped.status, 0, &usage) < 0 && errno == EINTR) {
      }
      reaped.killed = true;
      break;
    }
    poll(nullptr, 0, 2);
  }
  reaped.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return reaped;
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

void resetSignalsInChild() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  for (int signal = 1; signal < 32; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void keepTerminalOutputRaw() {
  termios settings;
  if (tcgetattr(0, &settings) == 0) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(0, TCSANOW, &settings);
  }
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

std::int64_t nowMilliseconds() { return now(); }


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
  int inputWriter = -1;  // the test's end of the input pipe or socket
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
      if (options.inputNonBlocking) setNonBlocking(inputSource);
      break;
    }
    case InputKind::DevNull:
      inputSource = highDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
    case InputKind::Closed:
      break;
    case InputKind::Directory:
      inputSource =
          highDescriptor(open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      break;
    case InputKind::FailingSocket: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      inputSource = highDescriptor(ends[0]);
      inputWriter = highDescriptor(ends[1]);
      // A byte waiting at the test's end, never read: closing that end then resets
      // the connection instead of ending it.
      if (write(inputSource, "x", 1) != 1) fail("write");
      setNonBlocking(inputWriter);
      break;
    }
  }
  int printerSource = -1;
  Pipe printerPipe;
  if (options.printerPipe) {
    printerPipe = makePipe();
    printerSource = printerPipe.writeEnd;
  } else if (options.printerReaderGone) {
    Pipe gone = makePipe();
    closeIfOpen(gone.readEnd);
    printerSource = gone.writeEnd;
  } else if (options.printerFile) {
    printerSource = highDescriptor(
        open(printerPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  Pipe output = makePipe();
  Pipe errors;
  int errorSource = -1;
  switch (options.errorTarget) {
    case ErrorTarget::Pipe:
      errors = makePipe();
      errorSource = errors.writeEnd;
      break;
    case ErrorTarget::Closed:
      break;
    case ErrorTarget::DevFull:
      errorSource = highDescriptor(open("/dev/full", O_WRONLY | O_CLOEXEC));
      break;
    case ErrorTarget::ReadOnly:
      errorSource = highDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
  }
  int outputFile = -1;
  if (options.outputFile) {
    outputFile = highDescriptor(
        open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  if (options.outputsNonBlocking) {
    setNonBlocking(output.writeEnd);
    if (printerPipe.writeEnd >= 0) setNonBlocking(printerPipe.writeEnd);
  }
  const char* binary = options.program.empty() ? programPath() : options.program.c_str();
  char* arguments[] = {const_cast<char*>(binary), nullptr};
  const char* directory =
      options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str();

  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) {
    resetSignalsInChild();
    for (int ignored : options.ignoredSignals) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(ignored, &ignore, nullptr);
    }
    if (inputSource >= 0) {
      dup2(inputSource, 0);
    } else {
      close(0);
    }
    dup2(outputFile >= 0 ? outputFile : output.writeEnd, 1);
    if (errorSource >= 0) {
      dup2(errorSource, 2);
    } else {
      close(2);
    }
    close(3);
    if (printerSource >= 0) {
      dup2(printerSource, 4);
    } else {
      close(4);
    }
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    if (options.inProcess) {
      environ = environment.pointers.data();
      options.inProcess();
      _exit(126);
    }
    execve(binary, arguments, environment.pointers.data());
    _exit(127);
  }

  closeIfOpen(inputSource);
  closeIfOpen(printerSource);
  printerPipe.writeEnd = -1;
  closeIfOpen(outputFile);
  closeIfOpen(output.writeEnd);
  closeIfOpen(errorSource);
  errors.writeEnd = -1;
  setNonBlocking(output.readEnd);
  if (errors.readEnd >= 0) setNonBlocking(errors.readEnd);
  if (printerPipe.readEnd >= 0) setNonBlocking(printerPipe.readEnd);

  RunResult result;
  auto deadline = now() + runTimeLimit;
  const bool socketInput = options.inputKind == InputKind::FailingSocket;
  std::size_t inputWritten = 0;
  std::size_t nextHold = 0;
  std::size_t holdSearchFrom = 0;
  Milliseconds holdReleasedAt = -1;  // the time the next hold lets go, once known
  constexpr Milliseconds slowReadInterval = 10;
  constexpr std::size_t slowReadSize = 4096;
  Milliseconds nextSlowRead = now();
  if (inputWriter >= 0 && options.input.empty() && !socketInput) closeIfOpen(inputWriter);

  struct Stream {
    int* fd;
    std::string* into;
    bool slow;
  };
  const std::vector<Stream> streams = {
      {&output.readEnd, &result.output, options.readSlowly},
      {&errors.readEnd, &result.errorOutput, false},
      {&printerPipe.readEnd, &result.printed, options.readSlowly},
  };
  auto anyStreamOpen = [&] {
    for (const Stream& stream : streams)
      if (*stream.fd >= 0) return true;
    return false;
  };
  while (anyStreamOpen() && now() < deadline) {
    // The holds that the output and the time have let go.
    while (nextHold < options.inputHolds.size() &&
           inputWritten >= options.inputHolds[nextHold].offset) {
      const InputHold& hold = options.inputHolds[nextHold];
      if (holdReleasedAt < 0) {
        std::size_t found = result.output.find(hold.afterOutput, holdSearchFrom);
        if (found == std::string::npos) break;
        holdSearchFrom = found + hold.afterOutput.size();
        holdReleasedAt = now() + hold.delayMilliseconds;
      }
      if (now() < holdReleasedAt) break;
      holdReleasedAt = -1;
      ++nextHold;
    }
    const std::size_t writeLimit = nextHold < options.inputHolds.size()
                                       ? options.inputHolds[nextHold].offset
                                       : options.input.size();
    if (inputWriter >= 0 && inputWritten == options.input.size()) {
      if (!socketInput || result.output.find(options.inputFailsAfter) != std::string::npos)
        closeIfOpen(inputWriter);
    }

    Milliseconds wakeUp = deadline;
    if (holdReleasedAt >= 0 && holdReleasedAt < wakeUp) wakeUp = holdReleasedAt;
    const bool slowReadDue = now() >= nextSlowRead;
    if (options.readSlowly && !slowReadDue && nextSlowRead < wakeUp) wakeUp = nextSlowRead;
    std::vector<pollfd> watched;
    for (const Stream& stream : streams)
      if (*stream.fd >= 0 && (!stream.slow || slowReadDue))
        watched.push_back({*stream.fd, POLLIN, 0});
    if (inputWriter >= 0 && inputWritten < writeLimit)
      watched.push_back({inputWriter, POLLOUT, 0});
    if (poll(watched.data(), watched.size(), millisecondsUntil(wakeUp)) < 0 && errno != EINTR)
      fail("poll");
    bool slowReadDone = false;
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      if (entry.fd == inputWriter) {
        ssize_t count = write(inputWriter, options.input.data() + inputWritten,
                              writeLimit - inputWritten);
        if (count > 0) inputWritten += static_cast<std::size_t>(count);
        // A program that has stopped reading gives EPIPE: the rest is not wanted.
        if (count < 0 && errno != EAGAIN && errno != EINTR) {
          closeIfOpen(inputWriter);
          inputWritten = options.input.size();
        }
        continue;
      }
      for (const Stream& stream : streams) {
        if (entry.fd != *stream.fd) continue;
        if (!stream.slow) {
          if (!drain(*stream.fd, *stream.into)) closeIfOpen(*stream.fd);
          break;
        }
        char buffer[slowReadSize];
        ssize_t count = read(*stream.fd, buffer, sizeof buffer);
        if (count > 0) {
          stream.into->append(buffer, static_cast<std::size_t>(count));
          slowReadDone = true;
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
          closeIfOpen(*stream.fd);
        }
        break;
      }
    }
    if (slowReadDone) nextSlowRead = now() + slowReadInterval;
  }
  closeIfOpen(inputWriter);
  for (const Stream& stream : streams) closeIfOpen(*stream.fd);

  Reaped reaped = reap(pid, deadline);
  takeStatus(result, reaped.status);
  result.cpuSeconds = reaped.cpuSeconds;
  if (reaped.killed) {
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within the time limit and was killed; "
                  << "its output so far: " << testing_support::escapeBytes(result.output);
  }
  if (options.printerFile && !options.printerPipe) result.printed = scratch.readFile("printer");
  if (options.outputFile) result.output = scratch.readFile("output");
  return result;
}

TerminalResult runAtTerminal(const std::vector<TerminalStep>& steps,
                             const TerminalOptions& options) {
  ignoreBrokenPipes();
  TemporaryDirectory scratch;
  std::vector<std::pair<std::string, std::string>> variables = options.environment;
  const bool localeNamed = std::any_of(variables.begin(), variables.end(), [](const auto& variable) {
    return variable.first == "LC_ALL" || variable.first == "LC_CTYPE" || variable.first == "LANG";
  });
  if (!localeNamed && !options.locale.empty()) variables.emplace_back("LC_ALL", options.locale);
  Environment environment(variables, scratch.makeDirectory("empty-path"), options.withoutPath);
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
    if (options.hangupIgnored) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGHUP, &ignore, nullptr);
    }
    keepTerminalOutputRaw();
    if (options.lineDiscipline != TerminalOptions::LineDiscipline::Canonical) {
      termios settings;
      if (tcgetattr(0, &settings) == 0) {
        if (options.lineDiscipline == TerminalOptions::LineDiscipline::Raw) cfmakeraw(&settings);
        else settings.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        tcsetattr(0, TCSANOW, &settings);
      }
    }
    if (inputFile >= 0) dup2(inputFile, 0);
    if (!options.errorsAtTerminal) dup2(errors.writeEnd, 2);
    close(3);
    close(4);
    if (directory != nullptr && chdir(directory) != 0) _exit(126);
    execve(binary, arguments, environment.pointers.data());
    _exit(127);
  }
  master = highDescriptor(master);
  // The terminal's settings are read through a side of its own once the program has
  // ended, however early the master side met its end.
  int settingsSide = fcntl(master, F_DUPFD_CLOEXEC, 10);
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
    if (master >= 0 && !step.send.empty()) {
      // Each key a character: a UTF-8 lead byte and the bytes that continue it.
      std::size_t typed = 0;
      while (typed < step.send.size()) {
        std::size_t key = step.send.size() - typed;
        if (options.keyByKey) {
          key = 1;
          while (typed + key < step.send.size() &&
                 (static_cast<unsigned char>(step.send[typed + key]) & 0xC0) == 0x80)
            ++key;
        }
        if (write(master, step.send.data() + typed, key) != static_cast<ssize_t>(key)) {
          ADD_FAILURE() << "could not type \"" << testing_support::escapeBytes(step.send) << "\"";
          break;
        }
        typed += key;
        if (options.keyByKey) readFor(3);
      }
    }
  }
  if (lost) {
    kill(pid, SIGKILL);
    result.timedOut = true;
  }
  if (options.hangUpAfterSteps) {
    closeIfOpen(master);
    closeIfOpen(settingsSide);
  }
  while (now() < deadline && readFor(millisecondsUntil(deadline))) {
  }
  closeIfOpen(master);
  closeIfOpen(errors.readEnd);
  Reaped reaped = reap(pid, deadline);
  if (settingsSide >= 0) {
    termios settings;
    if (tcgetattr(settingsSide, &settings) == 0) result.settingsAtEnd = settings;
    close(settingsSide);
  }
  takeStatus(result, reaped.status);
  result.cpuSeconds = reaped.cpuSeconds;
  if (reaped.killed && !lost) {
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

std::string layoutFilterPath() {
  const std::string program = programPath();
  return program.substr(0, program.rfind('/') + 1) + "thermexp-pdf";
}

FilterRun runLayoutFilter(const std::string& stream) {
  TemporaryDirectory scratch;
  const std::string input = scratch.writeFile("stream", stream);
  const std::string outputPath = scratch.path() + "/pdf";
  const std::string filter = layoutFilterPath();
  FilterRun run;
  pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    // The environment of a program under test, which its filter inherits: a paper
    // named by the test's own locale must not change the pages.
    char* arguments[] = {const_cast<char*>(filter.c_str()), nullptr};
    char path[] = "PATH=/usr/bin:/bin";
    char* environment[] = {path, nullptr};
    execve(filter.c_str(), arguments, environment);
    _exit(127);
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.output = scratch.readFile("pdf");
  if (WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

const std::string laidOutAsTextNotice =
    "PRN: thermexp-pdf could not lay out the report; it goes to lp as text, where Japanese may "
    "not print\r\n";

const std::string notInstalledNotice =
    "PRN: thermexp-pdf is not installed beside thermexp; the report goes to lp as text, where "
    "Japanese may not print\r\n";

std::string layoutNotice() {
  if (layoutFilterWorks()) return "";
  return access(layoutFilterPath().c_str(), F_OK) == 0 ? laidOutAsTextNotice : notInstalledNotice;
}

std::string expectedPrintJob(const std::string& printerStream) {
  if (!layoutFilterWorks()) return cp932ToUtf8(printerStream);
  return withoutCreationDate(runLayoutFilter(printerStream).output);
}

std::string comparablePrintJob(const std::string& job) {
  return layoutFilterWorks() ? withoutCreationDate(job) : job;
}

bool layoutFilterWorks() {
  // "Calculation" in Shift-JIS, a record of the printer stream.
  static const bool works = [] {
    const FilterRun run = runLayoutFilter("\x8c\x76\x8e\x5a\r\n");
    return run.status == 0 && run.output.starts_with("%PDF-");
  }();
  return works;
}

std::string withoutCreationDate(std::string pdf) {
  const std::string key = "/CreationDate (";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const std::size_t end = pdf.find(')', at);
    if (end == std::string::npos) break;
    for (std::size_t i = at + key.size(); i < end; ++i) pdf[i] = 'X';
  }
  return pdf;
}

}  // namespace e2e

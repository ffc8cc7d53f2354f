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
  // A variable that is set but empty counts as unset.
  return other != nullptr && other[0] != '\0' ? other : THERMEXP_BINARY;
}

namespace {

using Milliseconds = std::int64_t;

// The steady clock does not jump when the system time is changed, so deadlines hold; its values
// mean something only in comparison with each other.
Milliseconds now() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// In milliseconds, for a whole run and not for each step: both runners fix one deadline after the
// fork and pass the same one to reap.
constexpr Milliseconds runTimeLimit = 20000;
// How long the terminal must stay silent after a step's text before the answer is
// typed: anything the program writes behind its prompt shows before the echo.
constexpr int settleTime = 30;


// Reads errno, so nothing that might change it may run between the failed call and this one.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Moves a descriptor to 10 or above, close-on-exec, so that it cannot collide with
// the descriptors 0 to 4 that the child sets up.
int highDescriptor(int fd) {
  // Callers pass the result of open straight in; a failed open arrives as a negative number with
  // errno still set, and is reported here.
  if (fd < 0) fail("open");
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (moved < 0) fail("fcntl");
  close(fd);
  return moved;
}

// A plain pair without a destructor: whoever holds it must close both ends, and -1 stands for no
// descriptor.
struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
};

Pipe makePipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  return {highDescriptor(ends[0]), highDescriptor(ends[1])};
}

// Setting the variable to -1 makes a second call harmless and tells the polling loops that this
// stream has ended.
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
  // These point into the strings of entries, so entries must not change after construction, and a
  // copy of the object would still point into the original.
  std::vector<char*> pointers;

  // withoutPath: no PATH unless the variables name one.
  Environment(const std::vector<std::pair<std::string, std::string>>& variables,
              const std::string& defaultPath, bool withoutPath = false) {
    bool hasPath = false;
    for (const auto& [name, value] : variables) {
      entries.push_back(name + "=" + value);
      if (name == "PATH") hasPath = true;
    }
    // Both runners pass a newly made empty directory as the default, so the program finds no
    // commands through PATH unless the test names one.
    if (!hasPath && !withoutPath) entries.push_back("PATH=" + defaultPath);
    // Done only after the last push_back: a growing vector moves its strings, and short ones keep
    // their characters inside the string object, so earlier pointers would dangle.
    for (auto& entry : entries) pointers.push_back(entry.data());
    pointers.push_back(nullptr);
  }
};

// Reads what is there; false at the end of the stream or on an error.
bool drain(int fd, std::string& into) {
  // The descriptor must be non-blocking. On a blocking one the read after the last available byte
  // would wait for more and stall the caller's loop.
  char buffer[4096];
  for (;;) {
    ssize_t count = read(fd, buffer, sizeof buffer);
    if (count > 0) {
      into.append(buffer, static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    // Empty for now but still open, so the caller goes on watching it.
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // 0: end; EIO: the terminal's other side has gone
  }
}

// F_SETFL replaces the flags, so the old ones are read first. The flag belongs to the open file
// and not to the number, so a program that inherits a duplicate sees it too.
void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

int millisecondsUntil(Milliseconds deadline) {
  Milliseconds left = deadline - now();
  // now() drops fractions of a millisecond, so one is added to keep poll from waking just short of
  // the deadline and spinning: 5 left gives 6, 0 left gives 1, and a deadline already past gives
  // 0, which makes poll return at once.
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
    // WNOHANG gives 0 while the child runs, which falls through to the deadline check and the
    // short sleep below.
    pid_t done = wait4(pid, &reaped.status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return reaped;
    if (now() >= deadline) {
      // The child has not been reaped yet, so its pid cannot have passed to another process.
      // SIGKILL cannot be ignored, so the wait that follows may block.
      kill(pid, SIGKILL);
      while (wait4(pid, &reaped.status, 0, &usage) < 0 && errno == EINTR) {
      }
      reaped.killed = true;
      break;
    }
    // With no descriptors, poll is simply a sleep of 2 ms between checks.
    poll(nullptr, 0, 2);
  }
  // Seconds and microseconds are summed apart: 1 s 600000 µs of user time and 0 s 700000 µs of
  // system time give 1 + 1.3 = 2.3.
  reaped.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return reaped;
}

// Shared by the results of both runners. A run that reap had to kill normally shows up as signaled
// with SIGKILL; exit status 127 is also what the child gives when execve fails, and 126 when chdir
// does.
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

// Ignored signals and the signal mask survive execve, so without this the program would inherit
// the test's ignored SIGPIPE. Call it in the child before any signal is deliberately ignored, or
// that choice is undone.
void resetSignalsInChild() {
  struct sigaction defaultAction {};
  defaultAction.sa_handler = SIG_DFL;
  sigemptyset(&defaultAction.sa_mask);
  for (int signal = 1; signal < 32; ++signal) {
    // The system refuses to change the handling of these two.
    if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &defaultAction, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Acts on descriptor 0, which must still be the terminal. With OPOST on, the terminal would turn a
// line feed into carriage return and line feed, and the captured bytes would not be those the
// program wrote.
void keepTerminalOutputRaw() {
  termios settings;
  if (tcgetattr(0, &settings) == 0) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(0, TCSANOW, &settings);
  }
  // The limit passes through execve, so a crashing or killed program leaves no core file.
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
}

std::int64_t nowMilliseconds() { return now(); }


TemporaryDirectory::TemporaryDirectory() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                        "/thermexp-e2e-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp");
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  // FTW_DEPTH visits the contents before their directory, so each directory is empty when remove
  // reaches it; FTW_PHYS removes symbolic links themselves instead of following them.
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
    // The inner scope closes the stream before the path is handed on. A file still open for
    // writing could not be executed.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + file);
  }
  if (executable) chmod(file.c_str(), 0755);
  return file;
}

std::string TemporaryDirectory::readFile(const std::string& name) const {
  // A file that cannot be opened reads as an empty string, not as an error.
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

// The descriptors of a run: those that become the program's 0, 1, 2 and 4 (-1: that
// one closed in the program), and the test's own ends of its pipes and socket (-1:
// none, or closed since).
struct RunDescriptors {
  int input = -1;
  int output = -1;
  int errors = -1;
  int printer = -1;
  int inputWriter = -1;
  int outputReader = -1;
  int errorReader = -1;
  int printerReader = -1;
};

// Standard input as the options ask for it, with the test's end where the bytes go
// through a pipe or a socket.
void openInput(const RunOptions& options, const TemporaryDirectory& scratch,
               RunDescriptors& descriptors) {
  switch (options.inputKind) {
    case InputKind::File:
      descriptors.input = highDescriptor(
          open(scratch.writeFile("input", options.input).c_str(), O_RDONLY | O_CLOEXEC));
      break;
    case InputKind::Pipe: {
      Pipe input = makePipe();
      descriptors.input = input.readEnd;
      descriptors.inputWriter = input.writeEnd;
      setNonBlocking(descriptors.inputWriter);
      if (options.inputNonBlocking) setNonBlocking(descriptors.input);
      break;
    }
    case InputKind::DevNull:
      descriptors.input = highDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
    case InputKind::Closed:
      break;
    case InputKind::Directory:
      descriptors.input =
          highDescriptor(open(scratch.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      break;
    case InputKind::FailingSocket: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) fail("socketpair");
      descriptors.input = highDescriptor(ends[0]);
      descriptors.inputWriter = highDescriptor(ends[1]);
      // A byte waiting at the test's end, never read: closing that end then resets
      // the connection instead of ending it.
      if (write(descriptors.input, "x", 1) != 1) fail("write");
      setNonBlocking(descriptors.inputWriter);
      break;
    }
  }
}

// Descriptor 4, standard output and standard error as the options ask for them.
void openOutputs(const RunOptions& options, const TemporaryDirectory& scratch,
                 RunDescriptors& descriptors) {
  if (options.printerPipe) {
    Pipe printer = makePipe();
    descriptors.printer = printer.writeEnd;
    descriptors.printerReader = printer.readEnd;
  } else if (options.printerReaderGone) {
    Pipe gone = makePipe();
    closeIfOpen(gone.readEnd);
    descriptors.printer = gone.writeEnd;
  } else if (options.printerFile) {
    descriptors.printer = highDescriptor(open((scratch.path() + "/printer").c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  // The output pipe even where the output goes to a file: its end of stream, once the
  // program has started, lets the run go on to the program's end.
  Pipe output = makePipe();
  descriptors.output = output.writeEnd;
  descriptors.outputReader = output.readEnd;
  switch (options.errorTarget) {
    case ErrorTarget::Pipe: {
      Pipe errors = makePipe();
      descriptors.errors = errors.writeEnd;
      descriptors.errorReader = errors.readEnd;
      break;
    }
    case ErrorTarget::Closed:
      break;
    case ErrorTarget::DevFull:
      descriptors.errors = highDescriptor(open("/dev/full", O_WRONLY | O_CLOEXEC));
      break;
    case ErrorTarget::ReadOnly:
      descriptors.errors = highDescriptor(open("/dev/null", O_RDONLY | O_CLOEXEC));
      break;
  }
  if (options.outputsNonBlocking) {
    setNonBlocking(descriptors.output);
    if (options.printerPipe) setNonBlocking(descriptors.printer);
  }
}

// Puts a descriptor of the test's at `target` in the child, or closes `target` where
// there is none.
void placeInChild(int fd, int target) {
  if (fd >= 0) {
    dup2(fd, target);
  } else {
    close(target);
  }
}

// The child's part, between fork and exec: the signals, descriptors and working
// directory of the run, then the program (or the test's stand-in for it).
[[noreturn]] void becomeProgram(const RunOptions& options, const RunDescriptors& descriptors,
                                int outputFile, const char* binary, Environment& environment) {
  resetSignalsInChild();
  for (int ignored : options.ignoredSignals) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(ignored, &ignore, nullptr);
  }
  placeInChild(descriptors.input, 0);
  dup2(outputFile >= 0 ? outputFile : descriptors.output, 1);
  placeInChild(descriptors.errors, 2);
  close(3);
  placeInChild(descriptors.printer, 4);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
    _exit(126);
  if (options.inProcess) {
    environ = environment.pointers.data();
    options.inProcess();
    _exit(126);
  }
  char* arguments[] = {const_cast<char*>(binary), nullptr};
  execve(binary, arguments, environment.pointers.data());
  _exit(127);
}

// Starts the child, then closes the descriptors that are the child's alone and leaves
// the test's reading ends non-blocking.
pid_t startProgram(const RunOptions& options, RunDescriptors& descriptors,
                   const TemporaryDirectory& scratch, Environment& environment) {
  int outputFile = -1;
  if (options.outputFile) {
    outputFile = highDescriptor(open((scratch.path() + "/output").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  }
  const char* binary = options.program.empty() ? programPath() : options.program.c_str();
  pid_t pid = fork();
  if (pid < 0) fail("fork");
  if (pid == 0) becomeProgram(options, descriptors, outputFile, binary, environment);
  closeIfOpen(descriptors.input);
  closeIfOpen(descriptors.printer);
  closeIfOpen(outputFile);
  closeIfOpen(descriptors.output);
  closeIfOpen(descriptors.errors);
  for (int reader : {descriptors.outputReader, descriptors.errorReader, descriptors.printerReader})
    if (reader >= 0) setNonBlocking(reader);
  return pid;
}

// Writes the input into the test's end of its pipe or socket as the program takes
// it, the bytes behind each hold only once the output and the time let them go, and
// closes that end once all is written (for a socket, once the output also holds the
// text after which the input fails).
class InputFeeder {
 public:
  InputFeeder(const RunOptions& options, int& writer) : options_(options), writer_(writer) {
    if (writer_ >= 0 && options_.input.empty() && !socketInput()) closeIfOpen(writer_);
  }

  // Lets go the holds that the output so far and the time allow.
  void update(const std::string& output) {
    const std::vector<InputHold>& holds = options_.inputHolds;
    while (nextHold_ < holds.size() && written_ >= holds[nextHold_].offset) {
      const InputHold& hold = holds[nextHold_];
      if (holdReleasedAt_ < 0) {
        std::size_t found = output.find(hold.afterOutput, holdSearchFrom_);
        if (found == std::string::npos) break;
        holdSearchFrom_ = found + hold.afterOutput.size();
        holdReleasedAt_ = now() + hold.delayMilliseconds;
      }
      if (now() < holdReleasedAt_) break;
      holdReleasedAt_ = -1;
      ++nextHold_;
    }
    writeLimit_ = nextHold_ < holds.size() ? holds[nextHold_].offset : options_.input.size();
    if (writer_ >= 0 && written_ == options_.input.size()) {
      if (!socketInput() || output.find(options_.inputFailsAfter) != std::string::npos)
        closeIfOpen(writer_);
    }
  }

  // The earlier of `latest` and the time the next hold lets go, once that is known.
  Milliseconds wakeUp(Milliseconds latest) const {
    return holdReleasedAt_ >= 0 && holdReleasedAt_ < latest ? holdReleasedAt_ : latest;
  }

  // Watches the end for room while bytes up to the next hold are still to be written.
  void watch(std::vector<pollfd>& watched) const {
    if (writer_ >= 0 && written_ < writeLimit_) watched.push_back({writer_, POLLOUT, 0});
  }

  // Writes what the end takes when poll found it ready; false when the entry is not
  // the input's.
  bool write(const pollfd& entry) {
    if (writer_ < 0 || entry.fd != writer_) return false;
    ssize_t count = ::write(writer_, options_.input.data() + written_, writeLimit_ - written_);
    if (count > 0) written_ += static_cast<std::size_t>(count);
    // A program that has stopped reading gives EPIPE: the rest is not wanted.
    if (count < 0 && errno != EAGAIN && errno != EINTR) {
      closeIfOpen(writer_);
      written_ = options_.input.size();
    }
    return true;
  }

  void close() { closeIfOpen(writer_); }

 private:
  bool socketInput() const { return options_.inputKind == InputKind::FailingSocket; }

  const RunOptions& options_;
  int& writer_;
  std::size_t written_ = 0;
  std::size_t nextHold_ = 0;
  std::size_t holdSearchFrom_ = 0;
  Milliseconds holdReleasedAt_ = -1;  // the time the next hold lets go, once known
  std::size_t writeLimit_ = 0;
};

// Reads the program's standard output, standard error and printer pipe into the
// result as the bytes come; a slow stream gives at most slowReadSize bytes every
// slowReadInterval.
class OutputCollector {
 public:
  OutputCollector(RunDescriptors& descriptors, RunResult& result, bool readSlowly)
      : streams_{
            {&descriptors.outputReader, &result.output, readSlowly},
            {&descriptors.errorReader, &result.errorOutput, false},
            {&descriptors.printerReader, &result.printed, readSlowly},
        },
        readSlowly_(readSlowly),
        nextSlowRead_(now()) {}

  bool anyOpen() const {
    return std::any_of(streams_.begin(), streams_.end(),
                       [](const Stream& stream) { return *stream.fd >= 0; });
  }

  // Watches the streams that may be read now, and gives the earlier of `latest` and
  // the time the slow streams may be read next.
  Milliseconds watch(std::vector<pollfd>& watched, Milliseconds latest) {
    slowReadDue_ = now() >= nextSlowRead_;
    slowReadDone_ = false;
    for (const Stream& stream : streams_)
      if (*stream.fd >= 0 && (!stream.slow || slowReadDue_))
        watched.push_back({*stream.fd, POLLIN, 0});
    return readSlowly_ && !slowReadDue_ && nextSlowRead_ < latest ? nextSlowRead_ : latest;
  }

  // Reads the stream that poll found ready; one at its end or failing is closed.
  void read(const pollfd& entry) {
    for (const Stream& stream : streams_) {
      if (entry.fd != *stream.fd) continue;
      if (!stream.slow) {
        if (!drain(*stream.fd, *stream.into)) closeIfOpen(*stream.fd);
        return;
      }
      char buffer[slowReadSize];
      ssize_t count = ::read(*stream.fd, buffer, sizeof buffer);
      if (count > 0) {
        stream.into->append(buffer, static_cast<std::size_t>(count));
        slowReadDone_ = true;
      } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
        closeIfOpen(*stream.fd);
      }
      return;
    }
  }

  // After the reads of one poll: the slow streams wait their interval from the last.
  void scheduleSlowReads() {
    if (slowReadDone_) nextSlowRead_ = now() + slowReadInterval;
  }

  void close() {
    for (const Stream& stream : streams_) closeIfOpen(*stream.fd);
  }

 private:
  static constexpr Milliseconds slowReadInterval = 10;
  static constexpr std::size_t slowReadSize = 4096;

  struct Stream {
    int* fd;
    std::string* into;
    bool slow;
  };
  const std::vector<Stream> streams_;
  const bool readSlowly_;
  Milliseconds nextSlowRead_;
  bool slowReadDue_ = false;
  bool slowReadDone_ = false;
};

// Feeds the input and collects the output until every stream the program writes has
// ended or the deadline has come, then closes the test's ends.
void exchangeWithProgram(const RunOptions& options, RunDescriptors& descriptors,
                         RunResult& result, Milliseconds deadline) {
  InputFeeder input(options, descriptors.inputWriter);
  OutputCollector output(descriptors, result, options.readSlowly);
  while (output.anyOpen() && now() < deadline) {
    input.update(result.output);
    std::vector<pollfd> watched;
    const Milliseconds wakeUp = output.watch(watched, input.wakeUp(deadline));
    input.watch(watched);
    if (poll(watched.data(), watched.size(), millisecondsUntil(wakeUp)) < 0 && errno != EINTR)
      fail("poll");
    for (const pollfd& entry : watched) {
      if (entry.revents != 0 && !input.write(entry)) output.read(entry);
    }
    output.scheduleSlowReads();
  }
  input.close();
  output.close();
}

// Waits for the program's end (killing it at the deadline) and completes the result:
// its status and CPU time, and the bytes of the files it wrote.
void finishRun(pid_t pid, Milliseconds deadline, const RunOptions& options,
               const TemporaryDirectory& scratch, RunResult& result) {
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
}

}  // namespace

RunResult runProgram(const RunOptions& options) {
  ignoreBrokenPipes();
  TemporaryDirectory scratch;
  Environment environment(options.environment, scratch.makeDirectory("empty-path"),
                          options.withoutPath);
  RunDescriptors descriptors;
  openInput(options, scratch, descriptors);
  openOutputs(options, scratch, descriptors);
  const pid_t pid = startProgram(options, descriptors, scratch, environment);
  RunResult result;
  const Milliseconds deadline = now() + runTimeLimit;
  exchangeWithProgram(options, descriptors, result, deadline);
  finishRun(pid, deadline, options, scratch, result);
  return result;
}

namespace {

// The options' variables, and LC_ALL set to the options' locale unless they name a
// locale themselves.
std::vector<std::pair<std::string, std::string>> terminalVariables(
    const TerminalOptions& options) {
  std::vector<std::pair<std::string, std::string>> variables = options.environment;
  const bool localeNamed = std::any_of(variables.begin(), variables.end(), [](const auto& variable) {
    return variable.first == "LC_ALL" || variable.first == "LC_CTYPE" || variable.first == "LANG";
  });
  if (!localeNamed && !options.locale.empty()) variables.emplace_back("LC_ALL", options.locale);
  return variables;
}

// The child's part at the terminal's slave side, between forkpty and exec: the
// signals, the line discipline, the descriptors other than the terminal and the
// working directory of the run, then the program.
[[noreturn]] void becomeProgramAtTerminal(const TerminalOptions& options, int inputFile,
                                          int errorWriter, const char* binary,
                                          Environment& environment) {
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
  if (!options.errorsAtTerminal) dup2(errorWriter, 2);
  close(3);
  close(4);
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0)
    _exit(126);
  char* arguments[] = {const_cast<char*>(binary), nullptr};
  execve(binary, arguments, environment.pointers.data());
  _exit(127);
}

// The test's ends of a run at the terminal (-1: closed).
struct TerminalEnds {
  int master = -1;
  // A second descriptor of the master side, through which the terminal's settings
  // are read once the program has ended, however early the master side met its end.
  int settingsSide = -1;
  int errorReader = -1;
};

// Starts the program at a new pseudo-terminal and gives the test's ends, non-blocking.
pid_t startAtTerminal(const TerminalOptions& options, const TemporaryDirectory& scratch,
                      Environment& environment, TerminalEnds& ends) {
  Pipe errors = makePipe();
  int inputFile = -1;
  if (options.inputFile) {
    inputFile = highDescriptor(
        open(scratch.writeFile("input", *options.inputFile).c_str(), O_RDONLY | O_CLOEXEC));
  }
  const char* binary = programPath();
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) fail("forkpty");
  if (pid == 0) becomeProgramAtTerminal(options, inputFile, errors.writeEnd, binary, environment);
  ends.master = highDescriptor(master);
  ends.settingsSide = fcntl(ends.master, F_DUPFD_CLOEXEC, 10);
  ends.errorReader = errors.readEnd;
  closeIfOpen(inputFile);
  closeIfOpen(errors.writeEnd);
  setNonBlocking(ends.master);
  setNonBlocking(ends.errorReader);
  return pid;
}

// The test at the terminal's master side: reads what the terminal and the error pipe
// give into the result, waits for texts and types.
class TerminalSession {
 public:
  TerminalSession(TerminalEnds& ends, TerminalResult& result, Milliseconds deadline)
      : ends_(ends), result_(result), deadline_(deadline) {}

  // Reads whatever comes within the wait (in milliseconds); false once both streams
  // have ended.
  bool readFor(int waitMilliseconds) {
    std::vector<pollfd> watched;
    if (ends_.master >= 0) watched.push_back({ends_.master, POLLIN, 0});
    if (ends_.errorReader >= 0) watched.push_back({ends_.errorReader, POLLIN, 0});
    if (watched.empty()) return false;
    if (poll(watched.data(), watched.size(), waitMilliseconds) < 0 && errno != EINTR)
      fail("poll");
    for (const pollfd& entry : watched) {
      if (entry.revents == 0) continue;
      if (entry.fd == ends_.master) {
        if (!drain(ends_.master, result_.output)) closeIfOpen(ends_.master);
      } else if (!drain(ends_.errorReader, result_.errorOutput)) {
        closeIfOpen(ends_.errorReader);
      }
    }
    return ends_.master >= 0 || ends_.errorReader >= 0;
  }

  // Reads until the output from `searchFrom` on holds `text`, and gives the offset
  // just after it; npos when the terminal ended or the deadline came first.
  std::size_t waitFor(const std::string& text, std::size_t searchFrom) {
    std::size_t found;
    while ((found = result_.output.find(text, searchFrom)) == std::string::npos) {
      if (ends_.master < 0 || now() >= deadline_) return std::string::npos;
      readFor(millisecondsUntil(deadline_));
    }
    return found + text.size();
  }

  // Reads until the terminal has been silent for settleTime.
  void settle() {
    for (std::size_t seen = result_.output.size();;) {
      if (!readFor(settleTime) || result_.output.size() == seen) break;
      seen = result_.output.size();
    }
  }

  // Types the text at once, or key by key a few milliseconds apart, where each key is
  // a character: a UTF-8 lead byte and the bytes that continue it.
  void type(const std::string& text, bool keyByKey) {
    if (ends_.master < 0 || text.empty()) return;
    std::size_t typed = 0;
    while (typed < text.size()) {
      std::size_t key = text.size() - typed;
      if (keyByKey) {
        key = 1;
        while (typed + key < text.size() &&
               (static_cast<unsigned char>(text[typed + key]) & 0xC0) == 0x80)
          ++key;
      }
      if (write(ends_.master, text.data() + typed, key) != static_cast<ssize_t>(key)) {
        ADD_FAILURE() << "could not type \"" << testing_support::escapeBytes(text) << "\"";
        break;
      }
      typed += key;
      if (keyByKey) readFor(3);
    }
  }

  // Goes through the steps; false, with the test failed, when a step's text did not
  // come.
  bool goThrough(const std::vector<TerminalStep>& steps, bool keyByKey) {
    std::size_t searchFrom = 0;
    for (const TerminalStep& step : steps) {
      const std::size_t after = waitFor(step.expect, searchFrom);
      if (after == std::string::npos) {
        ADD_FAILURE() << "the terminal never showed \"" << testing_support::escapeBytes(step.expect)
                      << "\"; the output after the previous step: "
                      << testing_support::escapeBytes(result_.output.substr(searchFrom));
        return false;
      }
      searchFrom = after;
      settle();
      type(step.send, keyByKey);
    }
    return true;
  }

  // Reads until both streams have ended or the deadline has come, then closes the
  // master side and the error pipe.
  void readToTheEnd() {
    while (now() < deadline_ && readFor(millisecondsUntil(deadline_))) {
    }
    closeIfOpen(ends_.master);
    closeIfOpen(ends_.errorReader);
  }

 private:
  TerminalEnds& ends_;
  TerminalResult& result_;
  const Milliseconds deadline_;
};

// Waits for the program's end (killing it at the deadline) and completes the result:
// the terminal's settings, the status and the CPU time. `lost`: a step's text did not
// come, which has already failed the test.
void finishAtTerminal(pid_t pid, Milliseconds deadline, bool lost, TerminalEnds& ends,
                      TerminalResult& result) {
  Reaped reaped = reap(pid, deadline);
  if (ends.settingsSide >= 0) {
    termios settings;
    if (tcgetattr(ends.settingsSide, &settings) == 0) result.settingsAtEnd = settings;
    closeIfOpen(ends.settingsSide);
  }
  takeStatus(result, reaped.status);
  result.cpuSeconds = reaped.cpuSeconds;
  if (reaped.killed && !lost) {
    result.timedOut = true;
    ADD_FAILURE() << "the program did not end within the time limit and was killed; "
                  << "its output: " << testing_support::escapeBytes(result.output);
  }
}

}  // namespace

TerminalResult runAtTerminal(const std::vector<TerminalStep>& steps,
                             const TerminalOptions& options) {
  ignoreBrokenPipes();
  TemporaryDirectory scratch;
  Environment environment(terminalVariables(options), scratch.makeDirectory("empty-path"),
                          options.withoutPath);
  TerminalEnds ends;
  const pid_t pid = startAtTerminal(options, scratch, environment, ends);
  TerminalResult result;
  const Milliseconds deadline = now() + runTimeLimit;
  TerminalSession session(ends, result, deadline);
  const bool lost = !session.goThrough(steps, options.keyByKey);
  if (lost) {
    kill(pid, SIGKILL);
    result.timedOut = true;
  }
  if (options.hangUpAfterSteps) {
    closeIfOpen(ends.master);
    closeIfOpen(ends.settingsSide);
  }
  session.readToTheEnd();
  finishAtTerminal(pid, deadline, lost, ends, result);
  return result;
}

// Replays bytes on a grid that grows as needed, without wrapping at a width. Position and lines
// persist between calls, so output can come in pieces, but an escape sequence must arrive whole.
// "ab\rc" leaves "cb".
void Screen::apply(const std::string& bytes) {
  static const std::string clear = "\x1b[2J";
  static const std::string home = "\x1b[H";
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    char byte = bytes[at];
    if (bytes.compare(at, clear.size(), clear) == 0) {
      lines_.clear();
      row_ = column_ = 0;
      // One less than the length, because the loop adds the last step.
      at += clear.size() - 1;
    } else if (bytes.compare(at, home.size(), home) == 0) {
      row_ = column_ = 0;
      at += home.size() - 1;
    } else if (byte == '\r') {
      column_ = 0;
    } else if (byte == '\n') {
      // Moves down without going back to column 0, as on a raw terminal: "ab\ncd" puts "cd" at
      // column 2, behind two spaces.
      ++row_;
    } else {
      if (lines_.size() <= row_) lines_.resize(row_ + 1);
      // Columns count bytes, so a character of several bytes takes several columns.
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
  // Empty rows at the bottom are dropped; those between filled rows stay as blank lines.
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

// The bytes go through a file, so popen has to carry only one direction and cannot deadlock.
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
  // A nonzero status, for instance for bytes that are not valid CP932, marks the test as failed,
  // but what was converted is still returned.
  if (pclose(pipe) != 0) ADD_FAILURE() << "iconv failed on " << testing_support::escapeBytes(bytes);
  return converted;
}

std::string layoutFilterPath() {
  const std::string program = programPath();
  // "build/thermexp" gives "build/thermexp-pdf". Without a slash, rfind gives npos, which wraps to
  // 0 when 1 is added, so the bare name remains.
  return program.substr(0, program.rfind('/') + 1) + "thermexp-pdf";
}

// Files on both sides need no polling: the filter can read and write in any order while the parent
// just waits. If the fork fails, the result keeps its defaults.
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
  // If a signal ended the filter, status keeps its default value.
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

// The job is a PDF where the filter works and UTF-8 text where it does not. Pass the real job
// through comparablePrintJob before comparing, since the creation date is masked here.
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
    // Both are needed: a clean exit alone does not prove that a PDF was written.
    return run.status == 0 && run.output.starts_with("%PDF-");
  }();
  return works;
}

// Overwrites the date with as many X's, "(abc)" becoming "(XXX)", so two jobs made at different
// times compare equal and the byte offsets stored in the PDF stay as they were.
std::string withoutCreationDate(std::string pdf) {
  const std::string key = "/CreationDate (";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const std::size_t end = pdf.find(')', at);
    // A date without a closing bracket is left alone, and the search ends there.
    if (end == std::string::npos) break;
    for (std::size_t i = at + key.size(); i < end; ++i) pdf[i] = 'X';
  }
  return pdf;
}

}  // namespace e2e

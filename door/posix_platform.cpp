#include "door/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "door/platform.h"
#include "door/thread_workers.h"

// NOLINTNEXTLINE(readability-redundant-declaration): POSIX has the program declare it; glibc only with _GNU_SOURCE
extern char** environ;

#ifdef THERMEXP_COVERAGE
extern "C" void __gcov_dump();
#endif

namespace textio {

namespace {

// _exit writes no coverage counters: the coverage build writes them before each
// end, and nothing else is built with it.
void writeCoverageCounters() {
#ifdef THERMEXP_COVERAGE
  __gcov_dump();
#endif
}

// The settings of the terminal on standard input as they were before the program
// changed them, given back at every end; a signal's handler reads them too.
struct termios terminalAtStart {};
volatile sig_atomic_t terminalChanged = 0;

void giveTerminalBack() {
  if (terminalChanged != 0) tcsetattr(0, TCSADRAIN, &terminalAtStart);
}

// The signals that end the program at a terminal: the settings go back first, then
// the signal ends the program as it would have.
constexpr int endingSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

void giveTerminalBackAndEnd(int signal) {
  giveTerminalBack();
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  // Delivered once this handler returns and the signal is no longer blocked.
  static_cast<void>(raise(signal));
}

// Puts a terminal that another program left out of canonical mode (stty -icanon, stty
// raw) back into the line discipline the dialogue is typed in: one line an answer,
// echoed, Enter a line end, Ctrl-C an interrupt, and output processed for the echo.
void keepTerminalCanonical() {
  struct termios settings {};
  if (tcgetattr(0, &settings) != 0 || (settings.c_lflag & ICANON) != 0) return;
  if (terminalChanged == 0) {
    terminalAtStart = settings;
    for (int signal : endingSignals) {
      struct sigaction current {};
      sigaction(signal, nullptr, &current);
      if (current.sa_handler != SIG_DFL) continue;  // ignored or handled by the parent's choice
      struct sigaction restoring {};
      restoring.sa_handler = giveTerminalBackAndEnd;
      sigemptyset(&restoring.sa_mask);
      sigaction(signal, &restoring, nullptr);
    }
    terminalChanged = 1;
  }
  settings.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ISIG | IEXTEN;
  settings.c_iflag |= ICRNL;
  settings.c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR);
  settings.c_oflag |= OPOST | ONLCR;
  tcsetattr(0, TCSADRAIN, &settings);
}

// Waits until the descriptor is ready for events, for a handle that its parent
// left non-blocking.
void waitUntilReady(int handle, short events) {
  pollfd entry{handle, events, 0};
  while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
  }
}

long millisecondsSince(const timespec& start) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// A time limit that runs from its construction, or none at all.
class Deadline {
 public:
  explicit Deadline(std::optional<int> seconds) {
    if (seconds) limit_ = 1000L * *seconds;
    clock_gettime(CLOCK_MONOTONIC, &start_);
  }
  static Deadline none() { return Deadline(std::nullopt); }
  bool limited() const { return limit_.has_value(); }
  // Milliseconds left, 0 once the limit has passed; -1 without a limit, as poll
  // takes it.
  int pollTimeout() const {
    if (!limit_) return -1;
    return static_cast<int>(std::min(std::max(0L, *limit_ - millisecondsSince(start_)), 1L << 30));
  }
  bool passed() const { return pollTimeout() == 0; }

 private:
  timespec start_{};
  std::optional<long> limit_;
};

// How a wait for a started program came out: it ended (with its wait status), its
// time ran out first, or it could not be waited for.
struct Waited {
  enum class Kind { Ended, TimedOut, Lost };
  Kind kind;
  int status = 0;
};

// Waits for the end of a started program, at most until the deadline; a program
// still running then is left as it is.
Waited waitFor(pid_t child, const Deadline& deadline) {
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(child, &status, deadline.limited() ? WNOHANG : 0);
    if (ended == child) return {Waited::Kind::Ended, status};
    if (ended < 0 && errno != EINTR) return {Waited::Kind::Lost};
    if (ended == 0) {
      if (deadline.passed()) return {Waited::Kind::TimedOut};
      timespec pause{0, 2L * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }
}

// One write to a pipe whose reader may be gone: EPIPE instead of SIGPIPE, and the
// SIGPIPE that the write raised taken back before it is delivered. One that was
// already pending is someone else's, and is left to be delivered.
ssize_t writeWithoutPipeSignal(int fd, const void* bytes, std::size_t count, int& error) {
  sigset_t pipeSignal, before;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
  sigset_t pending;
  sigpending(&pending);
  const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  const ssize_t written = ::write(fd, bytes, count);
  error = written < 0 ? errno : 0;
  if (error == EPIPE && !alreadyPending) {
    const timespec now{0, 0};
    while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return written;
}

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void makeNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The layout filter started on two pipes, the printer stream into its standard
// input and its PDF out of its standard output, within its deadline. One whose time
// has run out is fed no more, read no more and killed at its finish: what it would
// still write is of no use.
class PosixFilterRun final : public FilterRun {
 public:
  explicit PosixFilterRun(Deadline deadline) : deadline_(deadline) {}
  PosixFilterRun(const PosixFilterRun&) = delete;
  PosixFilterRun& operator=(const PosixFilterRun&) = delete;
  ~PosixFilterRun() override {
    closeIfOpen(input_);
    closeIfOpen(output_);
  }

  // The filter started, with our ends of its pipes, which it closes.
  void started(pid_t child, int input, int output) {
    child_ = child;
    input_ = input;
    output_ = output;
  }

  void feed(std::string_view bytes, ByteSink& pages) override {
    while (!bytes.empty() && input_ >= 0 && !timedOut_) {
      pollfd entries[2] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}};
      const nfds_t count = output_ >= 0 ? 2 : 1;
      const int ready = poll(entries, count, deadline_.pollTimeout());
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (ready == 0) {
        timedOut_ = true;
        return;
      }
      if (count == 2 && entries[1].revents != 0) copyOutput(pages);
      if (entries[0].revents == 0) continue;
      int error = 0;
      const ssize_t written = writeWithoutPipeSignal(input_, bytes.data(), bytes.size(), error);
      if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
      else if (error != EAGAIN && error != EINTR) closeIfOpen(input_);  // it stopped reading
    }
  }

  FilterEnd finish(ByteSink& pages) override {
    closeIfOpen(input_);
    while (output_ >= 0 && !timedOut_) {
      pollfd entry{output_, POLLIN, 0};
      const int ready = poll(&entry, 1, deadline_.pollTimeout());
      if (ready < 0 && errno != EINTR) break;
      if (ready == 0) timedOut_ = true;
      else if (ready > 0) copyOutput(pages);
    }
    closeIfOpen(output_);
    const pid_t child = std::exchange(child_, -1);
    const Waited waited = waitFor(child, deadline_);
    if (waited.kind == Waited::Kind::TimedOut) {
      kill(child, SIGKILL);
      static_cast<void>(waitFor(child, Deadline::none()));
    }
    if (waited.kind != Waited::Kind::Ended) return {FilterEnd::Kind::NotEnded, 0};
    if (WIFEXITED(waited.status)) return {FilterEnd::Kind::Exited, WEXITSTATUS(waited.status)};
    if (WIFSIGNALED(waited.status)) return {FilterEnd::Kind::Signal, WTERMSIG(waited.status)};
    return {FilterEnd::Kind::NotEnded, 0};
  }

 private:
  // Hands on what the filter has written; its output is closed once it has ended.
  void copyOutput(ByteSink& pages) {
    char block[65536];
    const ssize_t got = ::read(output_, block, sizeof block);
    if (got > 0) pages.take(std::string_view(block, static_cast<std::size_t>(got)));
    else if (got == 0 || (errno != EAGAIN && errno != EINTR)) closeIfOpen(output_);
  }

  pid_t child_ = -1;
  int input_ = -1;   // the filter's standard input, ours to write
  int output_ = -1;  // its standard output, ours to read
  Deadline deadline_;
  bool timedOut_ = false;
};

// The filter's pages collected whole.
class CollectedPages final : public ByteSink {
 public:
  void take(std::string_view bytes) override { bytes_.append(bytes); }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

constexpr std::string_view notInstalledNotice =
    "PRN: thermexp-pdf is not installed beside thermexp; the report goes to lp as text, where "
    "Japanese may not print\r\n";

constexpr std::string_view laidOutAsTextNotice =
    "PRN: thermexp-pdf could not lay out the report; it goes to lp as text, where Japanese may "
    "not print\r\n";

bool cannotBeRun(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENOEXEC || error == EISDIR ||
         error == ELOOP || error == ENAMETOOLONG;
}

// A candidate that fails so is passed over for the next one.
bool passesToTheNext(int error) { return cannotBeRun(error) || error == EACCES || error == EPERM; }

// The errors of a write that end the program with a failure report (or are retried)
// rather than being passed over.
bool writeErrorIsTold(int error) {
  return error == EINTR || error == ENOSPC || error == EDQUOT || error == EACCES ||
         error == EPERM || error == EBADF;
}

void setDisposition(int signal, void (*handler)(int), struct sigaction* previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, previous);
}

// The descriptor moved to 5 or above, close-on-exec: a pipe made while standard
// input, output or error is closed must not take their numbers, which the started
// program gets, nor the printer's.
int movedAbovePrinter(int fd) {
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, standardPrinter + 1);
  close(fd);
  return moved;
}

// SIGINT and SIGQUIT ignored while a started program runs, as system(3) has it: a
// Ctrl-C at the keyboard is for the program, not for the calculator.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    setDisposition(SIGINT, SIG_IGN, &interrupt_);
    setDisposition(SIGQUIT, SIG_IGN, &quit_);
  }
  ~InterruptsIgnored() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
  }
  InterruptsIgnored(const InterruptsIgnored&) = delete;
  InterruptsIgnored& operator=(const InterruptsIgnored&) = delete;

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
};

// What a started program gets in place of ours: its standard input from a pipe
// (or ours), and its standard output into a pipe, on our standard error, or ours;
// and whether SIGPIPE is at its default for it, whatever ours is.
struct ChildDescriptors {
  int input = -1;
  bool outputOnErrors = false;
  int output = -1;
  bool pipeSignalByDefault = false;
};

// How far the bytes for a started program went.
enum class Fed { All, ReaderGone, TimedOut };

class PosixPlatform final : public Platform {
 public:
  // cppcheck-suppress uninitMemberVar ; ahead_ holds bytes only below aheadEnd_
  PosixPlatform(int spoolerWaitSeconds, std::string layoutFilter)
      : printerStreamOpen_(fcntl(standardPrinter, F_GETFD) != -1),
        spoolerWaitSeconds_(spoolerWaitSeconds),
        layoutFilter_(std::move(layoutFilter)) {
    // A parent that ignored SIGCHLD would have the system reap what we start, and
    // every wait would find nothing to wait for.
    setDisposition(SIGCHLD, SIG_DFL, nullptr);
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    interruptIgnoredAtStart_ = current.sa_handler == SIG_IGN;
    sigaction(SIGQUIT, nullptr, &current);
    quitIgnoredAtStart_ = current.sa_handler == SIG_IGN;
    pthread_sigmask(SIG_SETMASK, nullptr, &maskAtStart_);
    if (terminal_[standardInput]) keepTerminalCanonical();
  }

  TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    // A command run at a pause may have left the terminal otherwise.
    if (handle == standardInput && terminal_[standardInput]) keepTerminalCanonical();
    TransferResult got = readRoom(handle, buffer, size);
    // A terminal that has hung up reads as ended or failing, and is no longer one.
    if (got.count <= 0 && handle == standardInput && terminal_[standardInput])
      terminal_[standardInput] = isatty(standardInput) == 1;
    return got;
  }

  TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle == standardPrinter) {
      return printerStreamOpen_ ? writeToPrinterStream(bytes, count)
                                : writeToSpooler(bytes, count);
    }
    for (;;) {
      ssize_t written = ::write(handle, bytes, count);
      if (written >= 0) return {static_cast<long>(written), 0};
      if (errno == EAGAIN) {
        waitUntilReady(handle, POLLOUT);
        continue;
      }
      return {-1, errno};
    }
  }

  // The console's handles are looked at once, at the start: a file or a pipe stays one.
  bool isCharacterDevice(int handle) override {
    if (handle < standardInput || handle > standardError) return isatty(handle) == 1;
    return terminal_[handle];
  }

  std::optional<std::string> environment(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  StartOutcome startAndWait(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    reapLeftSpoolers();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const char* candidates[] = {program.c_str()};
    // Ignored before the program starts, so that no interrupt falls between; the
    // program itself gets SIGINT and SIGQUIT back as they were at our start.
    InterruptsIgnored whileWaiting;
    int error = 0;
    pid_t child = start(candidates, 1, argv.data(), ChildDescriptors{}, error);
    if (child < 0) {
      if (cannotBeRun(error)) return StartOutcome::NotFound;
      if (error == EACCES || error == EPERM) return StartOutcome::AccessDenied;
      return StartOutcome::Failed;
    }
    static_cast<void>(waitFor(child, Deadline::none()));
    return StartOutcome::Finished;
  }

  PrintJobOutcome endPrintJob(std::string_view printerStream, NoticeWriter& notices) override {
    if (printerStreamOpen_) {
      const bool lost = printerStreamFailed_;
      printerStreamFailed_ = false;
      return lost ? PrintJobOutcome{PrintJobOutcome::Kind::StreamClosed, 0} : PrintJobOutcome{};
    }
    if (spoolerJob_.empty()) return {};
    const std::string text = std::exchange(spoolerJob_, std::string());
    // Without a spooler there is nothing to lay out for: the no-printer notice says all.
    if (!startSpooler()) return {PrintJobOutcome::Kind::NoPrinter, 0};
    // The printer stream's own bytes, as descriptor 4 would have had them, are what
    // the filter lays out, within the spooler's wait; the text in UTF-8 is what goes
    // to lp without it.
    const FilterStart filter = startFilter(spoolerWaitSeconds_);
    const std::optional<std::string> pages =
        filter.run ? layOutAsPdf(*filter.run, printerStream) : std::nullopt;
    // A filter that is there but cannot be run has failed; one that is not there was
    // never installed (or never built).
    if (!pages)
      notices.write(filter.kind == FilterStart::Kind::NotInstalled ? notInstalledNotice
                                                                    : laidOutAsTextNotice);
    PrintJobOutcome outcome = sendToSpooler(pages ? *pages : text);
    outcome.laidOutAsText = !pages;
    return outcome;
  }

  void reapLeftPrintJobs() override { reapLeftSpoolers(); }

  bool printerIsSpooler() override { return !printerStreamOpen_; }

  const char* defaultSearchPath() override {
    if (defaultPath_[0] == '\0') {
      std::size_t needed = confstr(_CS_PATH, defaultPath_, sizeof defaultPath_);
      if (needed == 0 || needed > sizeof defaultPath_)
        std::strcpy(defaultPath_, "/bin:/usr/bin");
    }
    return defaultPath_;
  }

  FilterStart startLayoutFilter() override { return startFilter(std::nullopt); }

  unsigned hardwareThreads() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(std::thread::hardware_concurrency(), 1u);
  }

  std::unique_ptr<Workers> makeWorkers(std::size_t conditions) override {
    return makeThreadWorkers(conditions);
  }

  bool readIsServed(int handle, std::size_t size) override {
    return handle == standardInput && aheadEnd_ - aheadAt_ >= size;
  }

  [[noreturn]] void endProcess(int status) override {
    giveBackReadAhead();
    giveTerminalBack();
    reapLeftSpoolers();
    writeCoverageCounters();
    _exit(status & 0xFF);
  }

 private:
  static TransferResult readOnce(int handle, unsigned char* buffer, std::size_t size) {
    for (;;) {
      ssize_t got = ::read(handle, buffer, size);
      if (got >= 0) return {static_cast<long>(got), 0};
      if (errno == EAGAIN) {
        waitUntilReady(handle, POLLIN);
        continue;
      }
      if (errno != EINTR) return {-1, errno};
    }
  }

  // Standard input from a regular file that no output handle shares is read ahead in
  // blocks: a read of a file gives the same bytes whether they come from the file or
  // from what was read ahead of it, and the file's offset is given back (to just
  // after the bytes the reads have given) before anything else can see it: before
  // a program is started and when the program ends.
  bool readsAhead() {
    if (readsAhead_ == Judged::notYet) {
      struct stat in {};
      bool ahead = !terminal_[standardInput] && fstat(standardInput, &in) == 0 &&
                   S_ISREG(in.st_mode);
      for (int handle : {standardOutput, standardError, standardPrinter}) {
        struct stat out {};
        if (ahead && fstat(handle, &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino)
          ahead = false;
      }
      readsAhead_ = ahead ? Judged::yes : Judged::no;
    }
    return readsAhead_ == Judged::yes;
  }

  // One read of standard input served by the bytes read ahead, which are read on
  // where they are fewer than asked for: as much as one read of the file would give.
  TransferResult readAheadOnce(unsigned char* buffer, std::size_t size) {
    if (aheadEnd_ - aheadAt_ < size) {
      const std::size_t kept = aheadEnd_ - aheadAt_;
      std::memmove(ahead_, ahead_ + aheadAt_, kept);
      aheadAt_ = 0;
      aheadEnd_ = kept;
      const TransferResult got = readOnce(standardInput, ahead_ + kept, sizeof ahead_ - kept);
      if (got.count < 0 && kept == 0) return got;
      if (got.count > 0) aheadEnd_ += static_cast<std::size_t>(got.count);
    }
    const std::size_t given = std::min(size, aheadEnd_ - aheadAt_);
    std::memcpy(buffer, ahead_ + aheadAt_, given);
    aheadAt_ += given;
    return {static_cast<long>(given), 0};
  }

  void giveBackReadAhead() {
    if (aheadEnd_ > aheadAt_)
      static_cast<void>(lseek(standardInput, -static_cast<off_t>(aheadEnd_ - aheadAt_), SEEK_CUR));
    aheadAt_ = aheadEnd_ = 0;
  }

  // One read of the room: a terminal gives one typed line; a file or a pipe is read
  // on to the end of a line, so that a pipe gives the same blocks as a file of the
  // same bytes.
  TransferResult readRoom(int handle, unsigned char* buffer, std::size_t size) {
    if (size == 0) return {0, 0};
    if (handle >= standardInput && handle <= standardError && terminal_[handle])
      return readOnce(handle, buffer, size);
    const bool ahead = handle == standardInput && readsAhead();
    std::size_t total = 0;
    while (total < size && (total == 0 || buffer[total - 1] != '\n')) {
      TransferResult part = ahead ? readAheadOnce(buffer + total, size - total)
                                  : readOnce(handle, buffer + total, size - total);
      if (part.count < 0) {
        if (total == 0) return part;
        break;
      }
      if (part.count == 0) break;
      total += static_cast<std::size_t>(part.count);
    }
    return {static_cast<long>(total), 0};
  }

  // Starts the first of the candidates that can be run, passing over those that
  // cannot (not found, not executable, a directory, no interpreter line), with argv
  // and our environment. Gives the program's process id, or -1 with the error of
  // the last candidate tried (or of the start itself). The child tells a failed exec
  // through a close-on-exec pipe, which an exec that succeeds closes unwritten: so
  // a program that cannot start is known as such wherever fork and exec run.
  pid_t start(const char* const candidates[], std::size_t candidateCount, char* const argv[],
              ChildDescriptors descriptors, int& error) {
    giveBackReadAhead();
    char* const* const ourEnvironment = environ;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
      error = errno;
      return -1;
    }
    const int report = movedAbovePrinter(ends[1]);
    const int news = movedAbovePrinter(ends[0]);
    if (report < 0 || news < 0) {
      error = errno;
      if (report >= 0) close(report);
      if (news >= 0) close(news);
      return -1;
    }
    pid_t child = fork();
    if (child == 0)
      startInChild(candidates, candidateCount, argv, ourEnvironment, descriptors, report);
    close(report);
    if (child < 0) {
      error = errno;
      close(news);
      return -1;
    }
    int execError = 0;
    ssize_t got;
    while ((got = ::read(news, &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    close(news);
    if (got == 0) return child;
    // The child has ended (or is ending) after its exec failed: reap it.
    static_cast<void>(waitFor(child, Deadline::none()));
    error = got == static_cast<ssize_t>(sizeof execError) ? execError : EIO;
    return -1;
  }

  // In the child between fork and exec: async-signal-safe calls only, and nothing
  // allocated.
  [[noreturn]] void startInChild(const char* const candidates[], std::size_t candidateCount,
                                 char* const argv[], char* const environment[],
                                 ChildDescriptors descriptors, int report) const {
    if (!interruptIgnoredAtStart_) setDisposition(SIGINT, SIG_DFL, nullptr);
    if (!quitIgnoredAtStart_) setDisposition(SIGQUIT, SIG_DFL, nullptr);
    if (descriptors.pipeSignalByDefault) setDisposition(SIGPIPE, SIG_DFL, nullptr);
    pthread_sigmask(SIG_SETMASK, &maskAtStart_, nullptr);
    if (descriptors.input >= 0) dup2(descriptors.input, standardInput);
    // With no standard error, the program's output goes nowhere rather than into
    // the console's bytes.
    if (descriptors.output >= 0) dup2(descriptors.output, standardOutput);
    else if (descriptors.outputOnErrors && dup2(standardError, standardOutput) < 0)
      close(standardOutput);
    int error = ENOENT;
    for (std::size_t i = 0; i < candidateCount; ++i) {
      execve(candidates[i], argv, environment);
      error = errno;
      if (!passesToTheNext(error)) break;
    }
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    writeCoverageCounters();  // the child's own since the fork, which set them to zero
    _exit(127);
  }

  // Reaps, without waiting, each lp that was still running when its job's wait ran
  // out.
  void reapLeftSpoolers() {
    std::erase_if(leftSpoolers_, [](pid_t pid) {
      int status;
      pid_t reaped;
      while ((reaped = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
      }
      return reaped != 0;
    });
  }

  // Starts lp, found along PATH (or the default search path when PATH is unset,
  // never the current directory for that), with a pipe on its standard input and
  // its messages on our standard error, so that standard output stays the console's.
  bool startSpooler() {
    reapLeftSpoolers();
    const char* path = std::getenv("PATH");
    if (path == nullptr) path = defaultSearchPath();
    std::vector<std::string> candidates;
    searchAlong(path, "lp", [&](const std::string& candidate) {
      candidates.push_back(candidate);
      return false;
    });
    std::vector<const char*> names;
    names.reserve(candidates.size());
    for (const std::string& candidate : candidates) names.push_back(candidate.c_str());
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    const int input = movedAbovePrinter(ends[0]);
    const int output = movedAbovePrinter(ends[1]);
    if (input < 0 || output < 0) {
      if (input >= 0) close(input);
      if (output >= 0) close(output);
      return false;
    }
    char name[] = "lp";
    char titleOption[] = "-t";
    char title[] = "thermexp";
    char* argv[] = {name, titleOption, title, nullptr};
    int error = 0;
    spooler_ = start(names.data(), names.size(), argv, ChildDescriptors{input, true}, error);
    close(input);
    if (spooler_ < 0) {
      close(output);
      return false;
    }
    spoolerInput_ = output;
    return true;
  }

  // A job for the spooler is collected whole and sent at its release, once it has
  // been laid out. Whatever becomes of it there is told by the release, never as a
  // failed write of the printer.
  TransferResult writeToSpooler(const unsigned char* bytes, std::size_t count) {
    spoolerJob_.append(reinterpret_cast<const char*>(bytes), count);
    return {static_cast<long>(count), 0};
  }

  // Writes the bytes into a pipe whose end is non-blocking, waiting for room at most
  // until the deadline. A reader that has gone away ends the feeding, not the program.
  static Fed feed(int fd, std::string_view bytes, const Deadline& deadline) {
    while (!bytes.empty()) {
      int error;
      const ssize_t written = writeWithoutPipeSignal(fd, bytes.data(), bytes.size(), error);
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
        continue;
      }
      if (written < 0 && error == EINTR) continue;
      if (written < 0 && error != EAGAIN) return Fed::ReaderGone;
      pollfd entry{fd, POLLOUT, 0};
      const int ready = poll(&entry, 1, deadline.pollTimeout());
      if (ready == 0) return Fed::TimedOut;
      if (ready < 0 && errno != EINTR) return Fed::ReaderGone;
    }
    return Fed::All;
  }

  // Gives the started lp the job's bytes and waits for its end. Feeding
  // the job has the spooler's wait too: an lp that does not read it does not hold
  // the dialogue up, and is left running as one that does not end.
  PrintJobOutcome sendToSpooler(std::string_view job) {
    makeNonBlocking(spoolerInput_);
    const Fed fed = feed(spoolerInput_, job, Deadline(spoolerWaitSeconds_));
    close(spoolerInput_);
    spoolerInput_ = -1;
    if (fed == Fed::TimedOut) {
      leftSpoolers_.push_back(spooler_);
      return {PrintJobOutcome::Kind::TimedOut, spoolerWaitSeconds_};
    }
    return waitForSpooler();
  }

  // Starts the layout filter, found beside the program by its absolute path (or the
  // one the platform was made with), never along PATH, on two pipes: the stream into
  // its standard input, its PDF out of its standard output, its messages on our
  // standard error. SIGPIPE is at its default for it: where we have ended at a
  // failed write, it ends at its next write without a message of its own. It gets
  // at most the seconds given (none: no limit).
  FilterStart startFilter(std::optional<int> seconds) {
    FilterStart started;
    started.program = layoutFilter_.empty() ? besideProgram("thermexp-pdf") : layoutFilter_;
    const char* const path = started.program.c_str();
    struct stat status {};
    if (started.program.empty() || access(path, F_OK) != 0) return started;
    if (stat(path, &status) != 0 || !S_ISREG(status.st_mode) || access(path, X_OK) != 0) {
      started.kind = FilterStart::Kind::NotExecutable;
      return started;
    }
    started.kind = FilterStart::Kind::Failed;
    // Made first, so that nothing fails for memory once the filter runs.
    auto run = std::make_unique<PosixFilterRun>(Deadline(seconds));
    int toFilter[2];
    int fromFilter[2];
    if (pipe2(toFilter, O_CLOEXEC) != 0) {
      started.error = errno;
      return started;
    }
    if (pipe2(fromFilter, O_CLOEXEC) != 0) {
      started.error = errno;
      close(toFilter[0]);
      close(toFilter[1]);
      return started;
    }
    int ends[] = {movedAbovePrinter(toFilter[0]), movedAbovePrinter(toFilter[1]),
                  movedAbovePrinter(fromFilter[0]), movedAbovePrinter(fromFilter[1])};
    int& filterInput = ends[0];
    int& input = ends[1];
    int& output = ends[2];
    int& filterOutput = ends[3];
    pid_t child = -1;
    if (std::any_of(std::begin(ends), std::end(ends), [](int fd) { return fd < 0; })) {
      started.error = errno;
    } else {
      const char* candidates[] = {path};
      char name[] = "thermexp-pdf";
      char* argv[] = {name, nullptr};
      child = start(candidates, 1, argv, ChildDescriptors{filterInput, false, filterOutput, true},
                    started.error);
    }
    closeIfOpen(filterInput);
    closeIfOpen(filterOutput);
    if (child < 0) {
      closeIfOpen(input);
      closeIfOpen(output);
      return started;
    }
    makeNonBlocking(input);
    makeNonBlocking(output);
    run->started(child, input, output);
    started.run = std::move(run);
    started.kind = FilterStart::Kind::Started;
    return started;
  }

  // Lays the printer stream out as PDF pages with the filter. Gives nothing when it
  // ends other than with status 0, writes no PDF, or has not ended in time.
  static std::optional<std::string> layOutAsPdf(FilterRun& filter, std::string_view stream) {
    CollectedPages pages;
    filter.feed(stream, pages);
    const FilterEnd end = filter.finish(pages);
    if (end.kind != FilterEnd::Kind::Exited || end.value != 0 || !pages.bytes().starts_with("%PDF-"))
      return std::nullopt;
    return pages.bytes();
  }

  // The printer stream on descriptor 4. A write that it does not take, for a reason
  // other than those that end the program, loses the job, which its release tells;
  // the rest of the job is not written.
  TransferResult writeToPrinterStream(const unsigned char* bytes, std::size_t count) {
    if (printerStreamFailed_) return {static_cast<long>(count), 0};
    for (;;) {
      int error;
      ssize_t written = writeWithoutPipeSignal(standardPrinter, bytes, count, error);
      if (written >= 0) return {static_cast<long>(written), 0};
      if (error == EAGAIN) {
        waitUntilReady(standardPrinter, POLLOUT);
        continue;
      }
      if (writeErrorIsTold(error)) return {-1, error};
      printerStreamFailed_ = true;
      return {static_cast<long>(count), 0};
    }
  }

  // Waits for lp to end, at most the spooler wait; one still running then is left
  // to finish on its own, and reaped later.
  PrintJobOutcome waitForSpooler() {
    const Waited waited = waitFor(spooler_, Deadline(spoolerWaitSeconds_));
    if (waited.kind == Waited::Kind::TimedOut) {
      leftSpoolers_.push_back(spooler_);
      return {PrintJobOutcome::Kind::TimedOut, spoolerWaitSeconds_};
    }
    if (waited.kind == Waited::Kind::Lost) return {};
    if (WIFSIGNALED(waited.status)) return {PrintJobOutcome::Kind::Signal, WTERMSIG(waited.status)};
    if (WIFEXITED(waited.status) && WEXITSTATUS(waited.status) != 0)
      return {PrintJobOutcome::Kind::ExitStatus, WEXITSTATUS(waited.status)};
    return {};
  }

  bool printerStreamOpen_;
  int spoolerWaitSeconds_;
  bool interruptIgnoredAtStart_ = false;
  bool quitIgnoredAtStart_ = false;
  sigset_t maskAtStart_{};
  bool terminal_[3] = {isatty(standardInput) == 1, isatty(standardOutput) == 1,
                       isatty(standardError) == 1};
  std::string layoutFilter_;
  pid_t spooler_ = -1;
  int spoolerInput_ = -1;
  std::string spoolerJob_;
  bool printerStreamFailed_ = false;
  std::vector<pid_t> leftSpoolers_;
  char defaultPath_[256] = {};
  enum class Judged : unsigned char { notYet, yes, no };
  Judged readsAhead_ = Judged::notYet;
  std::size_t aheadAt_ = 0;
  std::size_t aheadEnd_ = 0;
  unsigned char ahead_[4096];
};

}  // namespace

std::string besideProgram(std::string_view name) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof self) {
    // Without /proc (a chroot, say): the directory the program was installed to, by
    // the build's installation or by its package, where the program is there.
    for (const char* directory : {THERMEXP_INSTALLED_BINDIR, THERMEXP_PACKAGED_BINDIR}) {
      const std::string program = std::string(directory) + "/thermexp";
      if (access(program.c_str(), X_OK) != 0) continue;
      std::string beside(directory);
      beside += '/';
      beside += name;
      return beside;
    }
    return {};
  }
  const std::string_view path(self, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string beside(path.substr(0, slash + 1));
  beside += name;
  return beside;
}

std::unique_ptr<Platform> makePosixPlatform(int spoolerWaitSeconds, std::string layoutFilter) {
  return std::make_unique<PosixPlatform>(spoolerWaitSeconds, std::move(layoutFilter));
}

Platform& programPosixPlatform() {
  // Made at the first call, which main makes before any other thread runs: so its
  // room and the pointer to it are plain static data, and no start asks for the
  // guard of a static made on the way. It is never destroyed: the process ends
  // with it.
  static PosixPlatform* made = nullptr;
  if (made == nullptr) {
    alignas(PosixPlatform) static unsigned char room[sizeof(PosixPlatform)];
    made = new (room) PosixPlatform(spoolerWaitSeconds, std::string());
  }
  return *made;
}

namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

}  // namespace

bool localeNameIsUtf8(std::string_view name) {
  if (name == "C" || name == "POSIX") return true;
  std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return equalsIgnoringCase(codeset, "UTF-8") || equalsIgnoringCase(codeset, "utf8");
}

bool localeIsUtf8() {
  if (const char* name = std::setlocale(LC_CTYPE, "")) {
    // The C and POSIX locales name no character set of their own: today's
    // terminals are UTF-8.
    if (std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0) return true;
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return localeNameIsUtf8(value);
  }
  return false;
}

}  // namespace textio

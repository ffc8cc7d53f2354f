#include "textio/posix_platform.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "textio/terminal_presentation.h"

// NOLINTNEXTLINE(readability-redundant-declaration): POSIX has the program declare it; glibc only with _GNU_SOURCE
extern char** environ;

namespace textio {

namespace {

// How long a released print job waits for lp to end, in seconds: 30, or what
// THERMEXP_TEST_LP_WAIT_SECONDS says (1 to 30; for the tests, which cannot wait so
// long for a spooler that never ends).
long spoolerWaitSeconds() {
  const char* setting = std::getenv("THERMEXP_TEST_LP_WAIT_SECONDS");
  if (setting != nullptr) {
    long seconds = std::strtol(setting, nullptr, 10);
    if (seconds >= 1 && seconds <= 30) return seconds;
  }
  return 30;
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

bool cannotBeRun(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENOEXEC || error == EISDIR ||
         error == ELOOP || error == ENAMETOOLONG;
}

// SIGINT and SIGQUIT ignored while a started program runs, as system(3) has it: a
// Ctrl-C at the keyboard is for the program, not for the calculator.
class InterruptsIgnored {
 public:
  InterruptsIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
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

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() : printerStreamOpen_(fcntl(standardPrinter, F_GETFD) != -1) {}

  TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    // Bytes moved back come first, followed by what one read of the remaining room
    // gives, as a read from the moved-back position of a file would.
    std::size_t given = std::min(size, unreadLength_);
    if (given > 0) {
      std::memcpy(buffer, unread_, given);
      std::memmove(unread_, unread_ + given, unreadLength_ - given);
      unreadLength_ -= given;
      if (given == size) return {static_cast<long>(given), 0};
    }
    TransferResult rest = readRoom(handle, buffer + given, size - given);
    if (rest.count < 0) return given > 0 ? TransferResult{static_cast<long>(given), 0} : rest;
    return {static_cast<long>(given) + rest.count, 0};
  }

  void unread(int, const unsigned char* bytes, std::size_t count) override {
    count = std::min(count, sizeof unread_ - unreadLength_);
    std::memmove(unread_ + count, unread_, unreadLength_);
    std::memcpy(unread_, bytes, count);
    unreadLength_ += count;
  }

  TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle == standardPrinter && !printerStreamOpen_) return writeToSpooler(bytes, count);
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

  bool isCharacterDevice(int handle) override { return isatty(handle) == 1; }

  std::optional<std::string> environment(const char* name) override {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  StartOutcome startAndWait(const std::string& program,
                            const std::vector<std::string>& arguments) override {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    InterruptsIgnored whileWaiting;
    // The started program gets SIGINT and SIGQUIT back at their defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    int error = posix_spawn(&child, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (cannotBeRun(error)) return StartOutcome::NotFound;
    if (error == EACCES || error == EPERM) return StartOutcome::AccessDenied;
    if (error != 0) return StartOutcome::Failed;
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return StartOutcome::Finished;
  }

  PrintJobOutcome endPrintJob() override {
    PrintJobOutcome outcome;
    if (noPrinter_) outcome.kind = PrintJobOutcome::Kind::NoPrinter;
    noPrinter_ = false;
    if (spoolerInput_ < 0) return outcome;
    close(spoolerInput_);
    spoolerInput_ = -1;
    return waitForSpooler();
  }

  bool printerIsSpooler() override { return !printerStreamOpen_; }

  const char* defaultSearchPath() override {
    if (defaultPath_[0] == '\0') {
      std::size_t needed = confstr(_CS_PATH, defaultPath_, sizeof defaultPath_);
      if (needed == 0 || needed > sizeof defaultPath_)
        std::strcpy(defaultPath_, "/bin:/usr/bin");
    }
    return defaultPath_;
  }

  [[noreturn]] void endProcess(int status) override { _exit(status & 0xFF); }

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

  // One read of the room: a terminal gives one typed line; a file or a pipe is read
  // on to the end of a line, so that a pipe gives the same blocks as a file of the
  // same bytes.
  static TransferResult readRoom(int handle, unsigned char* buffer, std::size_t size) {
    if (size == 0) return {0, 0};
    if (isatty(handle) == 1) return readOnce(handle, buffer, size);
    std::size_t total = 0;
    while (total < size && (total == 0 || buffer[total - 1] != '\n')) {
      TransferResult part = readOnce(handle, buffer + total, size - total);
      if (part.count < 0) {
        if (total == 0) return part;
        break;
      }
      if (part.count == 0) break;
      total += static_cast<std::size_t>(part.count);
    }
    return {static_cast<long>(total), 0};
  }

  // Starts lp, found along PATH (or the default search path when PATH is unset,
  // never the current directory for that), with a pipe on its standard input and
  // its messages on our standard error, so that standard output stays the console's.
  bool startSpooler() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], standardInput);
    posix_spawn_file_actions_adddup2(&actions, standardError, standardOutput);
    char name[] = "lp";
    char* argv[] = {name, nullptr};
    const char* path = std::getenv("PATH");
    if (path == nullptr) path = defaultSearchPath();
    int error = ENOENT;
    searchAlong(path, "lp", [&](const std::string& candidate) {
      error = posix_spawn(&spooler_, candidate.c_str(), &actions, nullptr, argv, environ);
      return error == 0 || !(cannotBeRun(error) || error == EACCES || error == EPERM);
    });
    posix_spawn_file_actions_destroy(&actions);
    close(ends[0]);
    if (error != 0) {
      close(ends[1]);
      return false;
    }
    spoolerInput_ = ends[1];
    return true;
  }

  TransferResult writeToSpooler(const unsigned char* bytes, std::size_t count) {
    if (noPrinter_) return {static_cast<long>(count), 0};
    if (spoolerInput_ < 0 && !startSpooler()) {
      noPrinter_ = true;
      return {static_cast<long>(count), 0};
    }
    // A spooler that has gone away must not end the program: the write is made
    // with SIGPIPE blocked, and a SIGPIPE it raised is taken back.
    sigset_t pipeSignal, previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    ssize_t written = ::write(spoolerInput_, bytes, count);
    int error = errno;
    if (written < 0 && error == EPIPE) {
      timespec noWait{0, 0};
      sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The job is lost with the spooler, not the program's output: it is not judged
    // as a failed write of the printer.
    if (written < 0) return {static_cast<long>(count), 0};
    return {static_cast<long>(written), 0};
  }

  // Waits for lp to end, at most spoolerWaitSeconds(); one still running then is
  // left to finish on its own.
  PrintJobOutcome waitForSpooler() const {
    const long waitSeconds = spoolerWaitSeconds();
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
      int status;
      pid_t ended = waitpid(spooler_, &status, WNOHANG);
      if (ended == spooler_) {
        if (WIFSIGNALED(status)) return {PrintJobOutcome::Kind::Signal, WTERMSIG(status)};
        if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
          return {PrintJobOutcome::Kind::ExitStatus, WEXITSTATUS(status)};
        return {};
      }
      if (ended < 0 && errno != EINTR) return {};
      if (millisecondsSince(start) >= 1000 * waitSeconds)
        return {PrintJobOutcome::Kind::TimedOut, static_cast<int>(waitSeconds)};
      timespec pause{0, 5L * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
  }

  bool printerStreamOpen_;
  unsigned char unread_[2 * 132] = {};
  std::size_t unreadLength_ = 0;
  pid_t spooler_ = -1;
  int spoolerInput_ = -1;
  bool noPrinter_ = false;
  char defaultPath_[256] = {};
};

}  // namespace

Platform& posixPlatform() {
  static PosixPlatform instance;
  return instance;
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

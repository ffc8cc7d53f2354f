#include "textio/posix_platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace textio {

namespace {

constexpr std::string_view noPrinterNotice =
    "PRN: no printer: descriptor 4 is not open and lp could not be started; report not "
    "printed\r\n";

class PosixPlatform final : public Platform {
 public:
  PosixPlatform() : printerStreamOpen_(fcntl(standardPrinter, F_GETFD) != -1) {}

  TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    if (!unread_.empty()) {
      std::size_t count = std::min(size, unread_.size());
      std::memcpy(buffer, unread_.data(), count);
      unread_.erase(0, count);
      return {static_cast<long>(count), 0};
    }
    if (isatty(handle)) return readOnce(handle, buffer, size);
    // A pipe gives what its writer has written so far; read on to the end of the
    // line, so that a pipe gives the same blocks as a file of the same bytes.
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

  void unread(int, const unsigned char* bytes, std::size_t count) override {
    unread_.insert(0, reinterpret_cast<const char*>(bytes), count);
  }

  TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle == standardPrinter && !printerStreamOpen_) return writeToSpooler(bytes, count);
    return writeOnce(handle, bytes, count);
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
    pid_t child;
    int error = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (error == ENOENT || error == ENOTDIR) return StartOutcome::NotFound;
    if (error == EACCES || error == EPERM) return StartOutcome::AccessDenied;
    if (error != 0) return StartOutcome::Failed;
    waitFor(child);
    return StartOutcome::Finished;
  }

  void endPrintJob() override {
    if (spoolerInput_ >= 0) {
      close(spoolerInput_);
      spoolerInput_ = -1;
      waitFor(spooler_);
    }
    noPrinter_ = false;
  }

  [[noreturn]] void endProcess(int status) override { _exit(status & 0xFF); }

 private:
  static TransferResult writeOnce(int handle, const void* bytes, std::size_t count) {
    ssize_t written = ::write(handle, bytes, count);
    if (written < 0) return {-1, errno};
    return {static_cast<long>(written), 0};
  }

  static TransferResult readOnce(int handle, unsigned char* buffer, std::size_t size) {
    for (;;) {
      ssize_t got = ::read(handle, buffer, size);
      if (got >= 0) return {static_cast<long>(got), 0};
      if (errno != EINTR) return {-1, errno};
    }
  }

  static void waitFor(pid_t child) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }

  // The first byte of a print job starts lp with a pipe on its standard input and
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
    int error = posix_spawnp(&spooler_, "lp", &actions, nullptr, argv, environ);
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
      writeAll(standardError, noPrinterNotice);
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
    if (written < 0) return {-1, error};
    return {static_cast<long>(written), 0};
  }

  bool printerStreamOpen_;
  std::string unread_;
  pid_t spooler_ = -1;
  int spoolerInput_ = -1;
  bool noPrinter_ = false;
};

}  // namespace

Platform& posixPlatform() {
  static PosixPlatform instance;
  return instance;
}

}  // namespace textio

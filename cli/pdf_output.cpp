#include "cli/pdf_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "door/forwarding_platform.h"
#include "door/posix_platform.h"
#include "records/channel.h"
#include "records/output.h"

namespace cli {

namespace {

void closeIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// One write to a pipe whose reader may be gone: EPIPE instead of SIGPIPE, and a
// SIGPIPE that the write raised taken back before it is delivered.
ssize_t writeWithoutPipeSignal(int fd, const char* bytes, std::size_t count, int& error) {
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

}  // namespace

PdfFilter::~PdfFilter() {
  closeIfOpen(input_);
  closeIfOpen(output_);
}

int PdfFilter::start(const std::string& path) {
  int toFilter[2], fromFilter[2];
  if (pipe2(toFilter, O_CLOEXEC) != 0) return errno;
  if (pipe2(fromFilter, O_CLOEXEC) != 0) {
    const int error = errno;
    close(toFilter[0]);
    close(toFilter[1]);
    return error;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, toFilter[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fromFilter[1], STDOUT_FILENO);
  // SIGPIPE at its default for the filter: when the command line has ended at a
  // failed write, the filter ends at its next write without a message of its own.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &pipeSignal);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  char name[] = "thermexp-pdf";
  char* argv[] = {name, nullptr};
  const int error = posix_spawn(&child_, path.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(toFilter[0]);
  close(fromFilter[1]);
  input_ = toFilter[1];
  output_ = fromFilter[0];
  if (error != 0) {
    child_ = -1;
    closeIfOpen(input_);
    closeIfOpen(output_);
    return error;
  }
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  return 0;
}

bool PdfFilter::copyOutput(RawOutput& out, int timeout) {
  if (output_ < 0) return false;
  pollfd entry{output_, POLLIN, 0};
  const int ready = poll(&entry, 1, timeout);
  if (ready <= 0) return true;
  char block[65536];
  const ssize_t got = ::read(output_, block, sizeof block);
  if (got > 0) {
    out.append(std::string_view(block, static_cast<std::size_t>(got)));
    wroteAnything_ = true;
    return true;
  }
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  closeIfOpen(output_);
  return false;
}

void PdfFilter::feed(std::string_view bytes, RawOutput& out) {
  while (!bytes.empty() && input_ >= 0) {
    pollfd entries[2] = {{input_, POLLOUT, 0}, {output_, POLLIN, 0}};
    const nfds_t count = output_ >= 0 ? 2 : 1;
    if (poll(entries, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (count == 2 && entries[1].revents != 0) copyOutput(out, 0);
    if (entries[0].revents == 0) continue;
    int error = 0;
    const ssize_t written = writeWithoutPipeSignal(input_, bytes.data(), bytes.size(), error);
    if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    else if (error != EAGAIN && error != EINTR) closeIfOpen(input_);  // it stopped reading
  }
}

int PdfFilter::finish(RawOutput& out) {
  closeIfOpen(input_);
  while (copyOutput(out, -1)) {
  }
  int status = 0;
  while (waitpid(child_, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  child_ = -1;
  return status;
}

// The text layer's platform while the reports are written: the printer stream is
// open (no spooler) and goes into the filter; everything else is the platform below.
class PdfWriter::Printer final : public textio::ForwardingPlatform {
 public:
  Printer(textio::Platform& inner, PdfFilter& filter, RawOutput& out)
      : ForwardingPlatform(inner), filter_(filter), out_(out) {}

  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle != textio::standardPrinter) return inner().write(handle, bytes, count);
    filter_.feed(std::string_view(reinterpret_cast<const char*>(bytes), count), out_);
    return {static_cast<long>(count), 0};
  }
  textio::PrintJobOutcome endPrintJob(std::string_view, textio::NoticeWriter&) override {
    return {};
  }
  bool printerIsSpooler() override { return false; }

 private:
  PdfFilter& filter_;
  RawOutput& out_;
};

namespace {

[[noreturn]] void endWithMessage(textio::Platform& raw, std::string_view message, int status) {
  const std::string line = "thermexp: " + std::string(message) + "\n";
  textio::writeAll(textio::standardError, line);
  textio::endProcessOn(raw, status);
}

bool isExecutableFile(const std::string& path) {
  struct stat status {};
  return !path.empty() && stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

PdfWriter::PdfWriter(textio::Platform& raw, RawOutput& out, const calc::Texts& texts)
    : raw_(raw), out_(out), texts_(texts) {
  if (raw.isCharacterDevice(textio::standardOutput))
    endWithMessage(raw,
                   "-f pdf does not write a PDF to a terminal; send standard output to a file "
                   "or a pipe",
                   2);
  const std::string filter = textio::besideProgram("thermexp-pdf");
  if (!isExecutableFile(filter))
    endWithMessage(raw,
                   "-f pdf needs thermexp-pdf installed beside the program (" +
                       (filter.empty() ? std::string("thermexp-pdf") : filter) +
                       "), and it is not there",
                   1);
  if (const int error = filter_.start(filter); error != 0)
    endWithMessage(raw, "cannot start " + filter + ": " + std::strerror(error), 1);
  before_ = &textio::platform();
  printer_ = std::make_unique<Printer>(*before_, filter_, out_);
  textio::usePlatform(*printer_);
}

PdfWriter::~PdfWriter() {
  if (before_ != nullptr) textio::usePlatform(*before_);
}

void PdfWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results) {
  // Each report is printed as the dialogue prints one; a form feed between two.
  if (!first_) filter_.feed("\f", out_);
  first_ = false;
  textio::connectPrinter(textio::ChannelNumber::printer);
  writeReportOf(texts_, textio::ChannelNumber::printer, material, conditions, results);
  textio::releaseChannel(textio::ChannelNumber::printer);
}

void PdfWriter::finish() {
  const int status = filter_.finish(out_);
  if (status == 0) {
    out_.flush();
    return;
  }
  std::string how = "did not end";
  if (WIFEXITED(status)) how = "ended with status " + std::to_string(WEXITSTATUS(status));
  else if (WIFSIGNALED(status)) how = "ended with signal " + std::to_string(WTERMSIG(status));
  // What it wrote is kept: its own message says what is wrong with it. A filter that
  // fails writes nothing of its own accord; only one that was stopped on the way can
  // have written part of a PDF.
  out_.flush();
  endWithMessage(raw_,
                 "thermexp-pdf " + how +
                     (filter_.wroteAnything() ? "; the PDF is not complete" : "; no PDF was written"),
                 1);
}

}  // namespace cli

// The interactive calculator in the web page's console, the program's run with no
// arguments. The page is its terminal:
// standard input, output and error are the console, and the bytes the program
// writes reach the terminal through the same UTF-8 presentation as at a Linux
// terminal. Its descriptors, as the page's shim takes them:
//   0  the console's input: each read waits until the page has a line, as a read of
//      a terminal does (the module is built so that this read can suspend)
//   1  standard output, 2 standard error: UTF-8 for the terminal
//   4  the printer stream, the report's Shift-JIS bytes as they are
//   5  the same stream in UTF-8, for the printer panel
//   6  a line that a pause would have run, which the page does not run
// The exit status is the program's own.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/console_platform.h"

#include "calc/dialogue.h"
#include "codec/cp932.h"
#include "door/terminal_presentation.h"
#include "records/channel.h"
#include "records/output.h"

namespace {

constexpr int printerText = 5;
constexpr int notRunLines = 6;

void writeOut(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) return;  // the page's shim takes every byte; nothing to retry
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// The page as the operating system: a terminal on 0, 1 and 2, a printer stream on 4,
// no environment and no command interpreter.
class PageConsole final : public textio::Platform {
 public:
  textio::TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    if (handle != textio::standardInput) return {-1, EBADF};
    const ssize_t count = ::read(handle, buffer, size);
    if (count < 0) return {-1, errno};
    return {static_cast<long>(count), 0};
  }
  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle != textio::standardOutput && handle != textio::standardError &&
        handle != textio::standardPrinter)
      return {-1, EBADF};
    writeOut(handle, {reinterpret_cast<const char*>(bytes), count});
    if (handle == textio::standardPrinter) writePrinterText(bytes, count);
    return {static_cast<long>(count), 0};
  }
  bool isCharacterDevice(int handle) override {
    return handle == textio::standardInput || handle == textio::standardOutput ||
           handle == textio::standardError;
  }
  std::optional<std::string> environment(const char*) override { return std::nullopt; }
  // Nothing can be started in a page: the search for an interpreter finds none, and
  // the line that the system's interpreter would have run goes to the page.
  textio::StartOutcome startAndWait(const std::string& program,
                                    const std::vector<std::string>& arguments) override {
    if (program != "/bin/sh" || arguments.empty()) return textio::StartOutcome::NotFound;
    writeOut(notRunLines, arguments.back());
    return textio::StartOutcome::Finished;
  }
  textio::PrintJobOutcome endPrintJob(std::string_view, textio::NoticeWriter&) override {
    return {};
  }
  bool printerIsSpooler() override { return false; }
  const char* defaultSearchPath() override { return ""; }
  // A page starts no filter and runs no thread beside the program's own.
  textio::FilterStart startLayoutFilter() override { return {}; }
  unsigned hardwareThreads() override { return 1; }
  std::unique_ptr<textio::Workers> makeWorkers(std::size_t) override { return nullptr; }
  [[noreturn]] void endProcess(int status) override {
    flushPrinterText();
    std::_Exit(status);
  }

 private:
  // The printer's bytes in UTF-8, converted as they come: a double-byte character
  // split between two writes is converted whole.
  void writePrinterText(const unsigned char* bytes, std::size_t count) {
    constexpr std::size_t piece = 1024;
    unsigned char text[textio::Cp932Decoder::outputCapacity(piece)];
    while (count > 0) {
      const std::size_t taken = count < piece ? count : piece;
      const std::size_t made = printerDecoder_.decode(bytes, taken, text);
      writeOut(printerText, {reinterpret_cast<const char*>(text), made});
      bytes += taken;
      count -= taken;
    }
  }
  void flushPrinterText() {
    unsigned char text[textio::Cp932Decoder::outputCapacity(2)];
    const std::size_t made = printerDecoder_.flush(text);
    writeOut(printerText, {reinterpret_cast<const char*>(text), made});
  }

  textio::Cp932Decoder printerDecoder_;
};

}  // namespace

// Where the page keeps the call stack of a read that waits for a line, laid out as
// binaryen's asyncify takes it: where the saved stack goes on, where its room ends,
// then the room. The page finds it by its exported address.
struct SuspendArea {
  unsigned char* next;
  unsigned char* end;
  unsigned char room[65536];
};

extern "C" {
alignas(16) SuspendArea thermexp_suspend_area = {thermexp_suspend_area.room,
                                                 thermexp_suspend_area.room + sizeof thermexp_suspend_area.room,
                                                 {}};
}

void runConsole() {
  static PageConsole page;
  // The page's terminal is UTF-8, as today's terminals are.
  static textio::TerminalPresentation presentation(page, true);
  textio::usePlatform(presentation);
  textio::setUpConsole();
  calc::runDialogue();
}

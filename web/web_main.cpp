// The program in the web page, with the page for its operating system. Started with
// no argument, it is the console's interactive calculator (console_platform.h); with
// arguments, the command line's run for the form. Each run of the form is one
// instance of the module, started with an argument vector as the program is; its
// outputs reach the page as descriptors:
//   1  standard output as the program writes it (Shift-JIS for the report)
//   2  standard error
//   3  the cells of standard output: for each character, its width in cells ('1' or
//      '2') and the character in UTF-8
// The exit status is the run's own.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/one_shot.h"
#include "textio/channel.h"
#include "textio/cp932.h"
#include "textio/platform.h"
#include "web/console_platform.h"

namespace {

void writeOut(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) return;  // the page's shim takes every byte; nothing to retry
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// Each character of a Shift-JIS text with its width: a double-byte character takes
// two cells, any single byte (ASCII or half-width katakana) one. A lead byte without
// its trail byte is one cell of its own (shown as U+FFFD), and the next byte is taken
// anew.
std::string cellsOf(std::string_view cp932) {
  std::string cells;
  cells.reserve(cp932.size() * 2);
  textio::Cp932Decoder decoder;
  unsigned char character[textio::Cp932Decoder::outputCapacity(2)];
  const auto* bytes = reinterpret_cast<const unsigned char*>(cp932.data());
  std::size_t at = 0;
  while (at < cp932.size()) {
    const bool pair = isLeadByte(bytes[at]) && at + 1 < cp932.size() && isTrailByte(bytes[at + 1]);
    const std::size_t length = pair ? 2 : 1;
    std::size_t made = decoder.decode(bytes + at, length, character);
    made += decoder.flush(character + made);  // a lead byte alone is its own U+FFFD
    cells += pair ? '2' : '1';
    cells.append(reinterpret_cast<const char*>(character), made);
    at += length;
  }
  return cells;
}

// No console to read, no command interpreter, no printer: standard input is an
// ended file and every handle is a file. Writes are kept until the run ends.
class PagePlatform final : public textio::Platform {
 public:
  textio::TransferResult read(int, unsigned char*, std::size_t) override { return {0, 0}; }
  void unread(int, const unsigned char*, std::size_t) override {}
  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    std::string* kept = handle == textio::standardOutput ? &output_
                        : handle == textio::standardError ? &error_
                                                           : nullptr;
    if (kept == nullptr) return {-1, EBADF};
    kept->append(reinterpret_cast<const char*>(bytes), count);
    return {static_cast<long>(count), 0};
  }
  bool isCharacterDevice(int) override { return false; }
  std::optional<std::string> environment(const char*) override { return std::nullopt; }
  textio::StartOutcome startAndWait(const std::string&, const std::vector<std::string>&) override {
    return textio::StartOutcome::NotFound;
  }
  textio::PrintJobOutcome endPrintJob() override {
    return {textio::PrintJobOutcome::Kind::NoPrinter, 0};
  }
  bool printerIsSpooler() override { return true; }
  const char* defaultSearchPath() override { return ""; }
  [[noreturn]] void endProcess(int status) override {
    writeOut(1, output_);
    writeOut(2, error_);
    writeOut(3, cellsOf(output_));
    std::_Exit(status);
  }

 private:
  std::string output_, error_;
};

}  // namespace

int main(int argc, char* argv[]) {
  if (argc <= 1) runConsole();
  static PagePlatform page;
  textio::usePlatform(page);
  textio::setUpConsole();
  cli::runCommandLine(argc, argv, page);
}

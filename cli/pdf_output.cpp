#include "cli/pdf_output.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "door/forwarding_platform.h"
#include "records/channel.h"
#include "records/output.h"

namespace cli {

// The text layer's platform while the reports are written: the printer stream is
// open (no spooler) and goes into the filter; everything else is the platform below.
class PdfWriter::Printer final : public textio::ForwardingPlatform {
 public:
  Printer(textio::Platform& inner, textio::FilterRun& filter, Pages& pages)
      : ForwardingPlatform(inner), filter_(filter), pages_(pages) {}

  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    if (handle != textio::standardPrinter) return inner().write(handle, bytes, count);
    filter_.feed(std::string_view(reinterpret_cast<const char*>(bytes), count), pages_);
    return {static_cast<long>(count), 0};
  }
  textio::PrintJobOutcome endPrintJob(std::string_view, textio::NoticeWriter&) override {
    return {};
  }
  bool printerIsSpooler() override { return false; }

 private:
  textio::FilterRun& filter_;
  Pages& pages_;
};

namespace {

[[noreturn]] void endWithMessage(textio::Platform& raw, std::string_view message, int status) {
  const std::string line = "thermexp: " + std::string(message) + "\n";
  textio::writeAll(textio::standardError, line);
  textio::endProcessOn(raw, status);
}

}  // namespace

PdfWriter::PdfWriter(textio::Platform& raw, RawOutput& out, const calc::Texts& texts)
    : raw_(raw), pages_(out), texts_(texts) {
  if (raw.isCharacterDevice(textio::standardOutput))
    endWithMessage(raw,
                   "-f pdf does not write a PDF to a terminal; send standard output to a file "
                   "or a pipe",
                   2);
  textio::FilterStart started = raw.startLayoutFilter();
  const std::string& filter = started.program;
  if (started.kind == textio::FilterStart::Kind::Failed)
    endWithMessage(raw, "cannot start " + filter + ": " + std::strerror(started.error), 1);
  if (started.kind != textio::FilterStart::Kind::Started || !started.run)
    endWithMessage(raw,
                   "-f pdf needs thermexp-pdf installed beside the program (" +
                       (filter.empty() ? std::string("thermexp-pdf") : filter) +
                       "), and it is not there",
                   1);
  filter_ = std::move(started.run);
  before_ = &textio::platform();
  printer_ = std::make_unique<Printer>(*before_, *filter_, pages_);
  textio::usePlatform(*printer_);
}

PdfWriter::~PdfWriter() {
  // Runs before the members are destroyed, so the text layer no longer refers to printer_ when it
  // is freed.
  if (before_ != nullptr) textio::usePlatform(*before_);
}

void PdfWriter::row(const Material& material, const calc::ExpansionConditions& conditions,
                    const calc::ExpansionResults& results) {
  startPage();
  writeReportOf(texts_, textio::ChannelNumber::printer, material, conditions, results);
  PdfWriter::endPage();
}

void PdfWriter::startPage() {
  // Each report is printed as the dialogue prints one; a form feed between two.
  if (!first_) filter_->feed("\f", pages_);
  first_ = false;
  textio::connectPrinter(textio::ChannelNumber::printer);
}

void PdfWriter::endPage() { textio::releaseChannel(textio::ChannelNumber::printer); }

void PdfWriter::finish() {
  const textio::FilterEnd end = filter_->finish(pages_);
  // What it wrote is kept: its own message says what is wrong with it.
  pages_.flush();
  if (end.kind == textio::FilterEnd::Kind::Exited && end.value == 0) return;
  std::string how = "did not end";
  if (end.kind == textio::FilterEnd::Kind::Exited) how = "ended with status " + std::to_string(end.value);
  else if (end.kind == textio::FilterEnd::Kind::Signal) how = "ended with signal " + std::to_string(end.value);
  // A filter that fails writes nothing of its own accord; only one that was stopped
  // on the way can have written part of a PDF.
  endWithMessage(raw_,
                 "thermexp-pdf " + how +
                     (pages_.wroteAnything() ? "; the PDF is not complete" : "; no PDF was written"),
                 1);
}

}  // namespace cli

// The pdf format: the reports of a request as the printer stream that the dialogue
// would print, laid out as PDF pages by thermexp-pdf, the filter that the platform
// keeps beside the program, and copied to standard output as the filter writes it.
#pragma once

#include <memory>
#include <string_view>

#include "cli/table_writers.h"
#include "door/platform.h"

namespace cli {

// The reports of the table as the printer stream, a form feed between two, so that
// each has a page of its own. Made where standard output is not a terminal and the
// filter could be started; otherwise the run ends with its message: status 2 for a
// terminal, 1 for a filter missing or not started. Its finish ends the run with
// status 1 where the filter fails.
class PdfWriter final : public TableWriter {
 public:
  PdfWriter(textio::Platform& raw, RawOutput& out, const calc::Texts& texts);
  PdfWriter(const PdfWriter&) = delete;
  PdfWriter& operator=(const PdfWriter&) = delete;
  ~PdfWriter() override;
  void row(const Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override;
  void finish() override;
  // A page of its own for other reports: startPage connects the printer channel
  // (after a form feed, but for the first page), the caller writes its records on
  // it, and endPage releases it.
  void startPage();
  static void endPage();

 private:
  // Where the filter's PDF goes: standard output, as it comes.
  class Pages final : public textio::ByteSink {
   public:
    explicit Pages(RawOutput& out) : out_(out) {}
    void take(std::string_view bytes) override {
      out_.append(bytes);
      wroteAnything_ = true;
    }
    void flush() { out_.flush(); }
    // Whether any byte of the filter's output has been copied.
    bool wroteAnything() const { return wroteAnything_; }

   private:
    RawOutput& out_;
    bool wroteAnything_ = false;
  };
  // The text layer's platform with the printer stream on the filter.
  class Printer;

  textio::Platform& raw_;
  Pages pages_;
  const calc::Texts& texts_;  // the reports'
  std::unique_ptr<textio::FilterRun> filter_;
  std::unique_ptr<Printer> printer_;
  textio::Platform* before_ = nullptr;  // the text layer's platform before
  bool first_ = true;
};

}  // namespace cli

// The pdf format: the reports of a request as the printer stream that the dialogue
// would print, laid out as PDF pages by thermexp-pdf, the filter installed beside
// the program, and copied to standard output as the filter writes it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "cli/table_writers.h"

namespace cli {

// The filter started on two pipes: the printer stream into its standard input, its
// PDF out of its standard output into the command line's. Its messages go to
// standard error as they are.
class PdfFilter {
 public:
  PdfFilter() = default;
  PdfFilter(const PdfFilter&) = delete;
  PdfFilter& operator=(const PdfFilter&) = delete;
  ~PdfFilter();

  // Starts the program at path; 0, or the errno value of what failed.
  int start(const std::string& path);
  // Gives the filter all these bytes, copying to out whatever it writes meanwhile, so
  // that neither pipe fills while the other waits. A filter that has stopped reading
  // takes no more; its status will tell.
  void feed(std::string_view bytes, RawOutput& out);
  // Ends its input, copies the rest of its output to out and waits for its end; its
  // wait status.
  int finish(RawOutput& out);
  // Whether any byte of its output has been copied.
  bool wroteAnything() const { return wroteAnything_; }

 private:
  // Copies what the filter has written, waiting at most timeout milliseconds (-1:
  // until it writes or ends). False once its output has ended.
  bool copyOutput(RawOutput& out, int timeout);

  pid_t child_ = -1;
  int input_ = -1;   // the filter's standard input, ours to write
  int output_ = -1;  // its standard output, ours to read
  bool wroteAnything_ = false;
};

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

 private:
  // The text layer's platform with the printer stream on the filter.
  class Printer;

  textio::Platform& raw_;
  RawOutput& out_;
  const calc::Texts& texts_;  // the reports'
  PdfFilter filter_;
  std::unique_ptr<Printer> printer_;
  textio::Platform* before_ = nullptr;  // the text layer's platform before
  bool first_ = true;
};

}  // namespace cli

// The pdf format in the web page: a page starts no filter, so -f pdf ends as the
// command line ends where thermexp-pdf is not installed beside the program. The
// form never asks for it.
#include <cstdlib>
#include <string>

#include "cli/pdf_output.h"
#include "records/output.h"

namespace cli {

class PdfWriter::Printer {};

PdfFilter::~PdfFilter() = default;

PdfWriter::PdfWriter(textio::Platform& raw, RawOutput& out, const calc::Texts& texts)
    : raw_(raw), out_(out), texts_(texts) {
  textio::writeAll(textio::standardError,
                   "thermexp: -f pdf needs thermexp-pdf installed beside the program "
                   "(thermexp-pdf), and it is not there\n");
  raw.endProcess(1);
}

PdfWriter::~PdfWriter() = default;

void PdfWriter::row(const Material&, const calc::ExpansionConditions&,
                    const calc::ExpansionResults&) {
  std::abort();
}

void PdfWriter::finish() { std::abort(); }

}  // namespace cli

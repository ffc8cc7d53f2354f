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
//
// A form's run starts with the page's own first argument, --form-results, and then
// the request without -f: one run gives what three runs of the command line would
// (its csv, its report and its chart), each as that run writes it:
//   1, 3  the report and its cells, as above; a request the program ends early (a
//         refusal, a math failure) gives here what the csv run gives
//   2     standard error
//   4     the csv
//   5     the svg, or nothing where the command line refuses the chart
//   6     that refusal, as the command line writes it to standard error
//   7     the report's refusal, likewise, where the command line refuses -f report
//         (a name of one's own that the report cannot write)
//
// A form's run may ask for windows of rows alone: --form-results --rows TABLE_FIRST
// TABLE_COUNT REPORT_FIRST REPORT_COUNT and then the request. The csv on 4 is then
// its header and the rows from TABLE_FIRST (counted from 0) on, at most TABLE_COUNT
// of them; the report on 1 and 3 the reports of the rows from REPORT_FIRST on, at
// most REPORT_COUNT, each as the whole report has it there, the first without the
// empty record that stands before it in the whole. --form-rows and the same four
// numbers is that run without its chart (nothing on 5 and 6), for rows that come
// into view. Either way, 8 has the csv's header and its first row, whatever the
// window.
//
// A form's check starts with --form-check and then the request without -f: the
// command line's verdict on the request without its calculation, so that a request
// of any size is checked at once. A request that the csv run would refuse ends as
// that run (its refusal on 2, status 2); one it takes gives on 1 its counts of
// materials and of maximum temperatures ("3 11\n") and on 7 the report's refusal.
#include <unistd.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "calc/program_texts.h"
#include "cli/one_shot.h"
#include "cli/options.h"
#include "cli/svg_chart.h"
#include "cli/table_writers.h"
#include "codec/cp932.h"
#include "records/channel.h"
#include "records/output.h"
#include "records/program_end.h"
#include "web/console_platform.h"

namespace {

void writeOut(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written <= 0) return;  // the page's shim takes every byte; nothing to retry
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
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
    const bool pair = textio::isCp932LeadByte(bytes[at]) && at + 1 < cp932.size() &&
                      textio::isCp932TrailByte(bytes[at + 1]);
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
  textio::TransferResult write(int handle, const unsigned char* bytes, std::size_t count) override {
    std::string* kept = handle == textio::standardOutput ? section_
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
  textio::PrintJobOutcome endPrintJob(std::string_view, textio::NoticeWriter&) override {
    return {textio::PrintJobOutcome::Kind::NoPrinter, 0};
  }
  bool printerIsSpooler() override { return true; }
  const char* defaultSearchPath() override { return ""; }
  // A page starts no filter and runs no thread beside the program's own.
  textio::FilterStart startLayoutFilter() override { return {}; }
  unsigned hardwareThreads() override { return 1; }
  std::unique_ptr<textio::Workers> makeWorkers(std::size_t) override { return nullptr; }
  [[noreturn]] void endProcess(int status) override {
    writeOut(1, output_);
    writeOut(2, error_);
    writeOut(3, cellsOf(output_));
    writeOut(4, csv_);
    writeOut(5, svg_);
    writeOut(6, chartRefusal_);
    writeOut(7, reportRefusal_);
    writeOut(8, csvHead_);
    std::_Exit(status);
  }

  // Where standard output goes from now on: the report (as for any run), the csv or
  // the svg of a form's run.
  enum class Section { Report, Csv, CsvHead, Svg };
  void writeTo(Section section) {
    section_ = section == Section::Csv       ? &csv_
               : section == Section::CsvHead ? &csvHead_
               : section == Section::Svg     ? &svg_
                                             : &output_;
  }
  void refuseChart(std::string_view message) { chartRefusal_ = message; }
  void refuseReport(std::string_view message) { reportRefusal_ = message; }

 private:
  std::string output_, error_, csv_, csvHead_, svg_, chartRefusal_, reportRefusal_;
  std::string* section_ = &output_;
};

// argv[0], the request's arguments (from argv[from] on) and "-f" format, as a
// command line of its own.
class FormatRun {
 public:
  FormatRun(int argc, char* argv[], const char* format, int from = 2) {
    arguments_.push_back(argv[0]);
    for (int i = from; i < argc; ++i) arguments_.push_back(argv[i]);
    format_ = format;
    arguments_.push_back(dashF_);
    arguments_.push_back(format_.data());
    arguments_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(arguments_.size()) - 1; }
  char** argv() { return arguments_.data(); }

 private:
  char dashF_[3] = "-f";
  std::string format_;
  std::vector<char*> arguments_;
};

// A refusal as the command line writes it to standard error.
std::string commandLineRefusal(const cli::Refusal& refusal) {
  return "thermexp: " + refusal.message + "\nTry 'thermexp --help' for more information.\n";
}

// The csv run's request of a form's run or check. Whatever the command line would
// not carry out as a calculation in csv is left to it, so that run's refusal or
// listing is this run's.
cli::Request csvRequest(FormatRun& csvRun, PagePlatform& page) {
  std::variant<cli::Request, cli::Refusal> csv = cli::parseArguments(csvRun.argc(), csvRun.argv());
  if (std::holds_alternative<cli::Refusal>(csv) ||
      std::get<cli::Request>(csv).action != cli::Request::Action::Calculate) {
    cli::runCommandLine(csvRun.argc(), csvRun.argv(), page);
  }
  return std::get<cli::Request>(std::move(csv));
}

// Where the command line refuses -f report for the request, says so on 7.
void checkReport(int argc, char* argv[], PagePlatform& page) {
  FormatRun reportRun(argc, argv, "report");
  std::variant<cli::Request, cli::Refusal> report =
      cli::parseArguments(reportRun.argc(), reportRun.argv());
  if (const cli::Refusal* refusal = std::get_if<cli::Refusal>(&report))
    page.refuseReport(commandLineRefusal(*refusal));
}

// A form's check (the table at the top).
[[noreturn]] void checkForm(int argc, char* argv[], PagePlatform& page) {
  FormatRun csvRun(argc, argv, "csv");
  const cli::Request request = csvRequest(csvRun, page);
  const std::string counts = std::to_string(request.materialCount()) + " " +
                             std::to_string(request.maxTemperatures.count()) + "\n";
  (void)page.write(textio::standardOutput, reinterpret_cast<const unsigned char*>(counts.data()),
                   counts.size());
  checkReport(argc, argv, page);
  textio::endProgram(0);
}

// The rows of a table that a form's run writes: count rows from first on.
struct Window {
  std::uint64_t first = 0;
  std::uint64_t count = UINT64_MAX;
};

// A table writer that passes on the rows of a window alone.
class WindowWriter final : public cli::TableWriter {
 public:
  WindowWriter(cli::TableWriter& writer, Window window) : writer_(writer), window_(window) {}
  void row(const cli::Material& material, const calc::ExpansionConditions& conditions,
           const calc::ExpansionResults& results) override {
    if (row_ >= window_.first && row_ - window_.first < window_.count)
      writer_.row(material, conditions, results);
    ++row_;
  }
  void finish() override { writer_.finish(); }

 private:
  cli::TableWriter& writer_;
  Window window_;
  std::uint64_t row_ = 0;
};

// A count of rows as the page writes it: decimal digits alone.
std::optional<std::uint64_t> countOf(const char* text) {
  std::uint64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, fault] = std::from_chars(text, end, value);
  if (fault != std::errc() || stop != end || text == end) return std::nullopt;
  return value;
}

// The csv of the request's rows in the window, on the section given.
void writeCsv(const calc::Texts& texts, const cli::Request& request, Window window,
              PagePlatform& page, PagePlatform::Section section) {
  page.writeTo(section);
  auto out = std::make_unique<cli::RawOutput>(page);
  cli::CsvWriter csv(*out);
  WindowWriter writer(csv, window);
  cli::writeTable(texts, request, writer);
}

// A form's run (the table at the top); with windows (from --rows or --form-rows),
// first is the index of the request's first argument. chart: whether it writes the
// chart.
[[noreturn]] void runForm(int argc, char* argv[], PagePlatform& page, int first, Window table,
                          Window reports, bool chart) {
  FormatRun csvRun(argc, argv, "csv", first);
  const cli::Request request = csvRequest(csvRun, page);
  // A math failure at either end ends the run here, as it ends each format's run.
  const calc::Texts& texts = calc::programTexts;
  const cli::ChartFrame frame = cli::chartFrame(texts, request);
  writeCsv(texts, request, table, page, PagePlatform::Section::Csv);
  writeCsv(texts, request, Window{0, 1}, page, PagePlatform::Section::CsvHead);
  if (chart) {
    FormatRun svgRun(argc, argv, "svg", first);
    std::variant<cli::Request, cli::Refusal> svg = cli::parseArguments(svgRun.argc(), svgRun.argv());
    if (const cli::Refusal* refusal = std::get_if<cli::Refusal>(&svg)) {
      page.refuseChart(commandLineRefusal(*refusal));
    } else {
      page.writeTo(PagePlatform::Section::Svg);
      auto out = std::make_unique<cli::RawOutput>(page);
      cli::SvgWriter writer(*out, frame);
      cli::writeTable(texts, std::get<cli::Request>(svg), writer);
    }
  }
  page.writeTo(PagePlatform::Section::Report);
  FormatRun reportRun(argc, argv, "report", first);
  std::variant<cli::Request, cli::Refusal> report =
      cli::parseArguments(reportRun.argc(), reportRun.argv());
  if (const cli::Request* reportRequest = std::get_if<cli::Request>(&report)) {
    cli::ReportWriter reportWriter(texts);
    WindowWriter writer(reportWriter, reports);
    cli::writeTable(texts, *reportRequest, writer);
  } else {
    page.refuseReport(commandLineRefusal(std::get<cli::Refusal>(report)));
  }
  textio::endProgram(0);
}

// A form's run with the four counts of its windows from argv[at] on.
[[noreturn]] void runFormWindows(int argc, char* argv[], PagePlatform& page, int at, bool chart) {
  std::optional<std::uint64_t> counts[4];
  for (int i = 0; i < 4; ++i) {
    if (at + i < argc) counts[i] = countOf(argv[at + i]);
    if (!counts[i]) {
      const std::string refusal = "thermexp: the windows of a form's run are four counts of rows\n";
      (void)page.write(textio::standardError, reinterpret_cast<const unsigned char*>(refusal.data()),
                       refusal.size());
      textio::endProgram(2);
    }
  }
  runForm(argc, argv, page, at + 4, Window{*counts[0], *counts[1]}, Window{*counts[2], *counts[3]},
          chart);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc <= 1) runConsole();
  static PagePlatform page;
  textio::usePlatform(page);
  textio::setUpConsole();
  if (std::strcmp(argv[1], "--form-results") == 0) {
    if (argc > 2 && std::strcmp(argv[2], "--rows") == 0) runFormWindows(argc, argv, page, 3, true);
    runForm(argc, argv, page, 2, Window{}, Window{}, true);
  }
  if (std::strcmp(argv[1], "--form-rows") == 0) runFormWindows(argc, argv, page, 2, false);
  if (std::strcmp(argv[1], "--form-check") == 0) checkForm(argc, argv, page);
  cli::runCommandLine(argc, argv, page);
}

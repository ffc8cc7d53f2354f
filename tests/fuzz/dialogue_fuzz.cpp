// Fuzz target: the whole dialogue, calc::runDialogue, on the fake platform fed
// arbitrary input, from a file or typed at a terminal.
//
// Input: a first byte, then the input.
//   first byte: bit 0 standard input is a terminal, bit 1 standard output is one,
//     bit 2 standard error is one; bit 3 (input from a file) each line comes from a
//     read of its own, as from a pipe; bits 4..6 how the spooler takes each print
//     job (1 no printer, 2 an exit status, 3 a signal, 4 a timeout, else printed);
//     bit 7 print jobs go to the spooler.
//   At a terminal each line is one read, and once the input is used up the reads
//   fail with EIO (a keyboard never ends; a hung-up one fails).
//
// Invariants: the program ends, with status 0, 1 or 132, within a bound of reads;
// all it writes, on standard output, standard error and the printer, is made of
// its own texts (the layouts, prompts and messages of the dialogue, the catalogue
// and the report, the clear screen, the pause, stop and failure texts, the printer
// notices) and the characters of its fields, blanks and line ends: nothing typed
// comes back out; status 0 comes after the stop text, 1 after a run-time failure
// report of the table (only the notice of a print job that the end completes may
// follow it), 132 after the overflow report; a line typed at a pause starts the
// command interpreter with the line, never with a blank end or fewer than two bytes.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/catalogue.h"
#include "calc/dialogue.h"
#include "calc/report.h"
#include "calc/screen.h"
#include "codec/cp932.h"
#include "records/channel.h"
#include "records/failures.h"
#include "records/output.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

using fuzzing::escaped;

constexpr std::string_view stopText = "Stop - Program terminated.\r\n";
constexpr std::string_view overflowReport =
    "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";

// The texts of the text layer that no table holds: the pause, the stop, the failure
// reports and the printer notices, up to the numbers they show.
constexpr std::string_view textLayerTexts[] = {
    "Pause - Please enter a blank line (to continue) or a DOS command.",
    "Pause - the line is longer than 128 bytes; it was not run.",
    stopText,
    "run-time error F",
    ": READ(",
    ": WRITE(",
    "CON",
    "PRN",
    ")",
    "- ",
    "run-time error M61",
    ": MATH",
    "- floating-point error: ",
    "overflow",
    "PRN: no printer: descriptor 4 is not open and lp could not be started; report not printed",
    "PRN: lp ended with status ",
    "PRN: lp ended with signal ",
    "; report not printed",
    "PRN: lp did not end within ",
    " seconds; the report may not be printed",
    "Press Enter to continue.",
};

// The program's texts: what its output must be made of.
class KnownTexts {
 public:
  KnownTexts() {
    using namespace calc;
    for (textio::Layout layout :
         {textio::Layout(bannerLayout), textio::Layout(printOptionsPrompt),
          textio::Layout(baseTemperaturePrompt), textio::Layout(baseLengthPrompt),
          textio::Layout(maxTemperaturePrompt), textio::Layout(afterMenuPrompt),
          textio::Layout(changeMenuPrompt), textio::Layout(afterMenuLayout),
          textio::Layout(changeMenuLayout), textio::Layout(catalogueLayout),
          textio::Layout(materialPrompt), textio::Layout(materialChangePrompt),
          textio::Layout(materialHeadLayout), textio::Layout(reportHeaderLayout),
          textio::Layout(conditionsLayout), textio::Layout(resultsLayout)})
      addLayout(layout);
    for (const MaterialEntry& entry : materialCatalogue) {
      const auto nameLayout = materialNameLayoutOf(entry.reportName);
      addLayout(nameLayout);
    }
    for (auto texts :
         {textio::FreeFormRecord(printQuestionText), textio::FreeFormRecord(inputErrorText),
          textio::FreeFormRecord(paperMessageText), textio::FreeFormRecord(clearScreenItems)})
      for (std::string_view text : texts) add(text);
    for (const textio::FailureText& entry : textio::failureTable) add(entry.description);
    for (std::string_view text : textLayerTexts) add(text);
    // The fields' characters, blanks (of skipped columns and carriage control) and
    // line ends.
    for (unsigned char byte : std::string_view("0123456789.-* \r\n")) single_[byte] = true;
  }

  // How far bytes are made of the texts: bytes.size() when wholly.
  FUZZ_UNTRACED std::size_t cover(std::string_view bytes) const {
    std::vector<char> reached(bytes.size() + 1);
    reached[0] = true;
    std::size_t furthest = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!reached[i]) continue;
      furthest = i;
      const unsigned char byte = static_cast<unsigned char>(bytes[i]);
      if (single_[byte] || shortTexts_[byte]) reached[i + 1] = true;
      if (i + 1 == bytes.size()) break;
      for (std::string_view text : byFirstBytes_[pair(bytes[i], bytes[i + 1])]) {
        if (text.size() > bytes.size() - i) continue;
        std::size_t k = 2;
        while (k < text.size() && bytes[i + k] == text[k]) ++k;
        if (k == text.size()) reached[i + k] = true;
      }
    }
    return reached[bytes.size()] ? bytes.size() : furthest;
  }

 private:
  static std::size_t pair(char first, char second) {
    return static_cast<unsigned char>(first) << 8 | static_cast<unsigned char>(second);
  }
  void add(std::string_view text) {
    if (text.size() == 1)
      shortTexts_[static_cast<unsigned char>(text[0])] = true;
    else if (text.size() > 1)
      byFirstBytes_[pair(text[0], text[1])].push_back(text);
  }
  void addLayout(textio::Layout layout) {
    for (const textio::LayoutItem& item : layout)
      if (const auto* text = std::get_if<textio::TextItem>(&item)) add(text->text);
  }
  std::vector<std::vector<std::string_view>> byFirstBytes_ =
      std::vector<std::vector<std::string_view>>(65536);
  bool shortTexts_[256] = {};
  bool single_[256] = {};
};

void checkMadeOfTexts(const KnownTexts& known, std::string_view where, std::string_view bytes) {
  const std::size_t covered = known.cover(bytes);
  const std::size_t from = covered > 60 ? covered - 60 : 0;
  FUZZ_CHECK(covered == bytes.size(),
             std::string(where) + " is not the program's texts from byte " +
                 std::to_string(covered) + ": ..." + escaped(bytes.substr(from, covered - from)) +
                 " | " + escaped(bytes.substr(covered, 40)));
}

// Whether text is only printer notices, each perhaps followed by the wait for Enter.
bool onlyPrinterNotices(std::string_view text) {
  while (!text.empty()) {
    const std::size_t end = text.find("\r\n");
    if (!text.starts_with("PRN: ") || end == std::string_view::npos) return false;
    text.remove_prefix(end + 2);
    if (text.starts_with("Press Enter to continue.")) text.remove_prefix(24);
  }
  return true;
}

// The failure report that ends standard error for status 1, but for the notice of a
// print job that the end of the program completes.
void checkFailureReport(const std::string& errors) {
  const std::size_t at = errors.rfind("\r\nrun-time error F");
  FUZZ_CHECK(at != std::string::npos,
             "status 1 without a failure report: '" + escaped(errors) + "'");
  const std::string_view report = std::string_view(errors).substr(at);
  const int number = std::atoi(errors.c_str() + at + 18);
  const std::string_view description = textio::failureDescription(number);
  FUZZ_CHECK(!description.empty(), "failure " + std::to_string(number) + " is not in the table");
  const std::string tail = "\r\n- " + std::string(description) + "\r\n";
  const std::string head = "\r\nrun-time error F" + std::to_string(number);
  bool whole = false;
  for (const char* word : {": READ(CON)", ": WRITE(CON)"}) {
    const std::string expected = head + word + tail;
    whole = whole ||
            (report.starts_with(expected) && onlyPrinterNotices(report.substr(expected.size())));
  }
  FUZZ_CHECK(whole, "report '" + escaped(report) + "'");
}

// Standard error less the text that follows each notice of a job that was not
// printed: the job's Shift-JIS bytes, on a terminal as on a file.
std::string withoutJobTexts(std::string errors, const std::vector<std::string>& jobs,
                            std::size_t told) {
  std::size_t from = 0;
  for (const std::string& job : jobs) {
    if (told-- == 0) break;
    const std::size_t notice = errors.find("PRN: ", from);
    const std::size_t end = notice == std::string::npos ? notice : errors.find("\r\n", notice);
    FUZZ_CHECK(end != std::string::npos, "a job not printed without its notice");
    const std::string& shown = job;
    FUZZ_CHECK(errors.compare(end + 2, shown.size(), shown) == 0,
               "the notice at " + std::to_string(notice) + " without its job's text");
    errors.erase(end + 2, shown.size());
    from = end + 2;
  }
  return errors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const KnownTexts known;
  if (size == 0) return 0;
  const unsigned char header = data[0];
  const bool terminalInput = (header & 1) != 0;
  const std::string_view input = fuzzing::bytesOf(data + 1, size - 1);

  testing_support::FakePlatform fake;
  fake.setTerminal(textio::standardInput, terminalInput);
  fake.setTerminal(textio::standardOutput, (header & 2) != 0);
  fake.setTerminal(textio::standardError, (header & 4) != 0);
  fake.setPrinterIsSpooler((header & 0x80) != 0);
  std::size_t steps = 0;
  if (terminalInput || (header & 8) != 0) {
    for (std::size_t from = 0; from < input.size(); ++steps) {
      std::size_t end = input.find('\n', from);
      end = end == std::string_view::npos ? input.size() : end + 1;
      fake.addInput(std::string(input.substr(from, end - from)));
      from = end;
    }
  } else if (!input.empty()) {
    fake.addInput(std::string(input));
    steps = 1;
  }
  if (terminalInput) fake.addReadFailure(EIO);
  const int outcome = header >> 4 & 7;
  if (outcome >= 1 && outcome <= 4) {
    using Kind = textio::PrintJobOutcome::Kind;
    const textio::PrintJobOutcome job =
        outcome == 1   ? textio::PrintJobOutcome{Kind::NoPrinter, 0}
        : outcome == 2 ? textio::PrintJobOutcome{Kind::ExitStatus, 1}
        : outcome == 3 ? textio::PrintJobOutcome{Kind::Signal, 15}
                       : textio::PrintJobOutcome{Kind::TimedOut, 10};
    for (std::size_t i = 0; i <= steps; ++i) fake.addPrintJobOutcome(job);
  }

  textio::usePlatform(fake);
  textio::setUpConsole();
  int status = -1;
  try {
    calc::runDialogue();
  } catch (const testing_support::ProgramEnded& ended) {
    status = ended.status;
  }

  const std::string out = fake.written(textio::standardOutput);
  const bool notices = outcome >= 1 && outcome <= 4;
  const std::string errors =
      notices ? withoutJobTexts(fake.written(textio::standardError), fake.printJobs(), steps + 1)
              : fake.written(textio::standardError);
  FUZZ_CHECK(status == 0 || status == 1 || status == 132, "status " + std::to_string(status));
  FUZZ_CHECK(
      fake.readCount() <= input.size() + steps + 8,
      std::to_string(fake.readCount()) + " reads of " + std::to_string(input.size()) + " bytes");
  checkMadeOfTexts(known, "standard output", out);
  checkMadeOfTexts(known, "standard error", errors);
  checkMadeOfTexts(known, "the printer", fake.written(textio::standardPrinter));
  FUZZ_CHECK(fake.written(textio::standardInput).empty() && fake.written(3).empty(),
             "a write on another handle");
  if (status == 0) {
    FUZZ_CHECK(out.ends_with(stopText) || out.ends_with(std::string(stopText) + "\r\n"),
               "status 0 without the stop text");
  } else if (status == 1) {
    checkFailureReport(errors);
  } else {
    FUZZ_CHECK(errors.ends_with(overflowReport), "status 132 without the overflow report");
  }
  for (const testing_support::StartCall& start : fake.starts()) {
    const bool shell = start.program == "/bin/sh";
    FUZZ_CHECK(
        shell || start.program == "/bin/command.com" || start.program == "/usr/bin/command.com",
        "started '" + escaped(start.program) + "'");
    const std::vector<std::string> head =
        shell ? std::vector<std::string>{"-c", "--"} : std::vector<std::string>{"/c"};
    FUZZ_CHECK(start.arguments.size() == head.size() + 1 &&
                   std::equal(head.begin(), head.end(), start.arguments.begin()),
               "the interpreter's arguments");
    const std::string& line = start.arguments.back();
    FUZZ_CHECK(line.size() >= 2 && line.size() <= 128 && line.back() != ' ' && line.back() != '\t',
               "a pause started '" + escaped(line) + "'");
  }
  return 0;
}

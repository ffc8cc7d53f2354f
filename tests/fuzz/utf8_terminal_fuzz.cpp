// Fuzz target: the whole dialogue, calc::runDialogue, behind the terminal
// presentation (textio::TerminalPresentation) on a fake terminal, against a second
// run of the dialogue on the fake alone that is typed the same input in CP932.
//
// Input: two bytes, then what is typed, in UTF-8 when the locale is.
//   first byte: bit 0 standard input is a terminal, bit 1 standard output is one,
//     bit 2 standard error is one; bit 3 the locale is UTF-8 (else one of another
//     character set); bit 4 reads as a terminal gives them: each ends after a line
//     end, or at a Ctrl-D (04h, which is taken off; one at the start of a read is a
//     read of 0 bytes) (else the reads are cut at random); bits 5..6 how the spooler takes each print job (0 printed, 1 no
//     printer, 2 an exit status, 3 a timeout); bit 7 print jobs go to the spooler.
//   second byte: the seed of the random cuts; a cut of length 0 is a read of 0
//     bytes (Ctrl-D on an empty line). Once the input is used up, reads from a
//     terminal fail with EIO.
//
// The second run is fed, read for read, the reference conversion of each read from
// UTF-8 to CP932 (each scalar its code or '?', each maximal ill-formed subsequence
// '?', a sequence the read leaves open '?'), when the first run's input is a
// converted terminal; otherwise the same bytes. Both use the program's CP932 table
// as data only: the conversions here are this file's own.
//
// Invariants: both runs end with the same status and start the same programs; the
// first run writes on each handle what the reference presentation of the second
// run's writes is: at a converted terminal (and for the spooler) the CP932 bytes in
// UTF-8, a lead byte at the end of a write waiting for the next write on its handle
// and shown as U+FFFD where the program reads, starts a command or ends (for the
// spooler, where the job ends), a lead byte before a byte that cannot trail it
// U+FFFD with that byte taken anew, an unassigned code U+FFFD; at any terminal each
// clear screen followed by the cursor's return home; elsewhere the bytes as they
// are. A command started at a pause gets in the first run exactly the bytes that
// were typed for the whole characters of the line the second run started it with.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/dialogue.h"
#include "codec/cp932_table.h"
#include "door/terminal_presentation.h"
#include "records/channel.h"
#include "records/output.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

namespace table = textio::cp932_table;
using fuzzing::escaped;

// The cuts of the input into reads, from a seed.
class Cuts {
 public:
  explicit Cuts(unsigned seed) : state_(seed * 2654435761u + 7) {}
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_ % 25;  // 0..24
  }

 private:
  std::uint32_t state_;
};

// The longest read the presentation takes from a terminal at once.
constexpr std::size_t longestRead = 4096;

// One character of a typed read: its CP932 bytes and the bytes typed for it.
struct Unit {
  std::string cp932;
  std::string typed;
};

void appendUtf8(char32_t scalar, std::string& out) {
  if (scalar < 0x80) {
    out += static_cast<char>(scalar);
  } else if (scalar < 0x800) {
    out += static_cast<char>(0xC0 | scalar >> 6);
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | scalar >> 12);
    out += static_cast<char>(0x80 | (scalar >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (scalar & 0x3F));
  }
}

// The CP932 bytes of a scalar, or "?" when CP932 has no form for it.
std::string codeOf(char32_t scalar) {
  if (scalar > 0xFFFF) return "?";
  std::size_t low = 0, high = std::size(table::encodings);
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const table::Encoding& entry = table::encodings[middle];
    if (entry.scalar == scalar) {
      if (entry.code < 0x100) return std::string(1, static_cast<char>(entry.code));
      return {static_cast<char>(entry.code >> 8), static_cast<char>(entry.code & 0xFF)};
    }
    if (entry.scalar < scalar) low = middle + 1;
    else high = middle;
  }
  return "?";
}

// A read typed in UTF-8, character by character, by the well-formed byte sequences
// of UTF-8: a first byte, then continuation bytes each in its range. The bytes
// before the first that does not fit (or the end of the read) are one maximal
// ill-formed subsequence.
std::vector<Unit> unitsOf(std::string_view typed) {
  std::vector<Unit> units;
  for (std::size_t at = 0; at < typed.size();) {
    const unsigned char first = static_cast<unsigned char>(typed[at]);
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    char32_t scalar = first;
    if (first >= 0xC2 && first <= 0xDF) {
      more = 1;
      scalar = first & 0x1F;
    } else if (first >= 0xE0 && first <= 0xEF) {
      more = 2;
      scalar = first & 0x0F;
      if (first == 0xE0) low = 0xA0;
      if (first == 0xED) high = 0x9F;
    } else if (first >= 0xF0 && first <= 0xF4) {
      more = 3;
      scalar = first & 0x07;
      if (first == 0xF0) low = 0x90;
      if (first == 0xF4) high = 0x8F;
    } else if (first >= 0x80) {
      units.push_back({"?", std::string(typed.substr(at, 1))});
      ++at;
      continue;
    }
    std::size_t length = 1;
    bool whole = true;
    for (int k = 0; k < more; ++k, ++length) {
      const bool inRange = at + length < typed.size() &&
                           static_cast<unsigned char>(typed[at + length]) >= (k == 0 ? low : 0x80) &&
                           static_cast<unsigned char>(typed[at + length]) <= (k == 0 ? high : 0xBF);
      if (!inRange) {
        whole = false;
        break;
      }
      scalar = scalar << 6 | (static_cast<unsigned char>(typed[at + length]) & 0x3F);
    }
    units.push_back({whole ? codeOf(scalar) : "?", std::string(typed.substr(at, length))});
    at += length;
  }
  return units;
}

bool isLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}
bool isTrailByte(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// How one handle of the second run would be shown: CP932 decoded or not, clear
// screens followed by the return home or not.
class ReferenceOutput {
 public:
  ReferenceOutput(bool decode, bool terminal) : decode_(decode), terminal_(terminal) {}

  void write(std::string_view bytes) {
    for (char c : bytes) {
      const unsigned char byte = static_cast<unsigned char>(c);
      if (!decode_) {
        shown += c;
      } else if (lead_ >= 0 && isTrailByte(byte)) {
        appendUtf8(table::doubleByteCharacters[table::doubleByteIndex(
                       static_cast<unsigned>(lead_), byte)],
                   shown);
        lead_ = -1;
      } else {
        flush();
        if (isLeadByte(byte)) lead_ = byte;
        else appendUtf8(table::singleByteCharacters[byte], shown);
      }
      last_ = last_ << 8 | byte;
      if (terminal_ && last_ == 0x1B5B324Au) shown += "\x1B[H";  // ESC [ 2 J
    }
  }
  // A lead byte still waiting is shown as U+FFFD.
  void flush() {
    if (lead_ >= 0) appendUtf8(0xFFFD, shown);
    lead_ = -1;
  }

  std::string shown;

 private:
  bool decode_;
  bool terminal_;
  int lead_ = -1;
  std::uint32_t last_ = 0;  // the last four bytes written
};

// The run without the presentation, which notes where in the typed reads each read
// of a terminal took its bytes, and which read each started command came after.
class SecondRun final : public testing_support::FakePlatform {
 public:
  struct ReadAt {
    std::size_t step;    // among the reads with bytes
    std::size_t offset;  // of the first byte given, in that read's CP932
    std::size_t count;
  };

  std::vector<std::size_t> stepSizes;  // of the reads with bytes, in order
  std::vector<std::optional<ReadAt>> readBeforeStart;

  textio::TransferResult read(int handle, unsigned char* buffer, std::size_t size) override {
    const textio::TransferResult result = FakePlatform::read(handle, buffer, size);
    if (handle != textio::standardInput) return result;
    if (result.error != 0 || result.count <= 0) {
      last_.reset();
      return result;
    }
    // A read of a terminal never reaches over two typed reads: nothing is moved
    // back there.
    while (step_ < stepSizes.size() && offset_ == stepSizes[step_]) {
      ++step_;
      offset_ = 0;
    }
    last_ = ReadAt{step_, offset_, static_cast<std::size_t>(result.count)};
    offset_ += static_cast<std::size_t>(result.count);
    return result;
  }
  textio::StartOutcome startAndWait(const std::string& program,
                                    const std::vector<std::string>& arguments) override {
    readBeforeStart.push_back(last_);
    return FakePlatform::startAndWait(program, arguments);
  }

 private:
  std::size_t step_ = 0;
  std::size_t offset_ = 0;
  std::optional<ReadAt> last_;
};

// The typed bytes of the whole characters among count CP932 bytes from offset of a
// typed read.
std::string typedFor(const std::vector<Unit>& units, std::size_t offset, std::size_t count) {
  std::string typed;
  std::size_t at = 0;
  for (const Unit& unit : units) {
    if (at >= offset && at + unit.cp932.size() <= offset + count) typed += unit.typed;
    at += unit.cp932.size();
  }
  return typed;
}

void setUp(testing_support::FakePlatform& fake, unsigned char header, int jobs) {
  fake.setTerminal(textio::standardInput, (header & 1) != 0);
  fake.setTerminal(textio::standardOutput, (header & 2) != 0);
  fake.setTerminal(textio::standardError, (header & 4) != 0);
  fake.setPrinterIsSpooler((header & 0x80) != 0);
  using Kind = textio::PrintJobOutcome::Kind;
  const int outcome = header >> 5 & 3;
  if (outcome == 0) return;
  const textio::PrintJobOutcome job = outcome == 1   ? textio::PrintJobOutcome{Kind::NoPrinter, 0}
                                      : outcome == 2 ? textio::PrintJobOutcome{Kind::ExitStatus, 2}
                                                     : textio::PrintJobOutcome{Kind::TimedOut, 30};
  for (int i = 0; i < jobs; ++i) fake.addPrintJobOutcome(job);
}

int runDialogueOn(textio::Platform& platform) {
  textio::usePlatform(platform);
  textio::setUpConsole();
  try {
    calc::runDialogue();
  } catch (const testing_support::ProgramEnded& ended) {
    return ended.status;
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned char header = data[0];
  const bool terminalInput = (header & 1) != 0;
  const bool utf8Locale = (header & 8) != 0;
  const bool convertInput = terminalInput && utf8Locale;
  const std::string_view input = fuzzing::bytesOf(data + 2, size - 2);

  // The typed reads: nullopt for a read of 0 bytes.
  std::vector<std::optional<std::string>> reads;
  Cuts cuts(data[1]);
  for (std::size_t from = 0; from < input.size();) {
    std::size_t stop;  // where the read ends
    bool ctrlD = false;
    if ((header & 0x10) != 0) {
      stop = std::min(input.find_first_of("\n\x04", from), input.size());
      ctrlD = stop < input.size() && input[stop] == '\x04';
      if (!ctrlD) stop = std::min(stop + 1, input.size());
    } else {
      stop = from + cuts.next();
    }
    const std::size_t length = std::min({stop - from, input.size() - from, longestRead});
    if (length == 0) reads.emplace_back();
    else reads.emplace_back(std::string(input.substr(from, length)));
    from += length;
    if (ctrlD && from == stop) ++from;  // taken off
  }

  testing_support::FakePlatform first;
  SecondRun second;
  const int jobs = static_cast<int>(reads.size()) + 2;
  setUp(first, header, jobs);
  setUp(second, header, jobs);
  std::vector<std::vector<Unit>> typedUnits;
  for (const std::optional<std::string>& read : reads) {
    if (!read) {
      first.addEndOfInput();
      second.addEndOfInput();
      continue;
    }
    first.addInput(*read);
    if (!convertInput) {
      second.addInput(*read);
      second.stepSizes.push_back(read->size());
      continue;
    }
    typedUnits.push_back(unitsOf(*read));
    std::string cp932;
    for (const Unit& unit : typedUnits.back()) cp932 += unit.cp932;
    second.stepSizes.push_back(cp932.size());
    second.addInput(cp932);
  }
  if (terminalInput) {
    first.addReadFailure(EIO);
    second.addReadFailure(EIO);
  }

  const auto presentation = std::make_unique<textio::TerminalPresentation>(first, utf8Locale);
  const int firstStatus = runDialogueOn(*presentation);
  const int secondStatus = runDialogueOn(second);
  FUZZ_CHECK(firstStatus == secondStatus,
             std::to_string(firstStatus) + " against " + std::to_string(secondStatus));

  // The second run's writes as the presentation shows them.
  ReferenceOutput console(utf8Locale && first.isCharacterDevice(textio::standardOutput),
                          first.isCharacterDevice(textio::standardOutput));
  ReferenceOutput errors(utf8Locale && first.isCharacterDevice(textio::standardError),
                         first.isCharacterDevice(textio::standardError));
  ReferenceOutput printer(first.printerIsSpooler(), false);
  for (const std::string& event : second.events()) {
    if (event.starts_with("write 1: ")) {
      console.write(std::string_view(event).substr(9));
    } else if (event.starts_with("write 2: ")) {
      errors.write(std::string_view(event).substr(9));
    } else if (event.starts_with("write 4: ")) {
      printer.write(std::string_view(event).substr(9));
    } else if (event == "endPrintJob") {
      printer.flush();
    } else if (event.starts_with("read ") || event.starts_with("start ") ||
               event.starts_with("exit ")) {
      console.flush();
      errors.flush();
    }
  }
  struct Handle {
    const char* name;
    int handle;
    const ReferenceOutput& reference;
  };
  for (const Handle& handle : {Handle{"standard output", textio::standardOutput, console},
                               Handle{"standard error", textio::standardError, errors},
                               Handle{"the printer", textio::standardPrinter, printer}}) {
    const std::string shown = first.written(handle.handle);
    const std::string& expected = handle.reference.shown;
    std::size_t differ = 0;
    while (differ < shown.size() && differ < expected.size() && shown[differ] == expected[differ])
      ++differ;
    const std::size_t from = differ > 40 ? differ - 40 : 0;
    FUZZ_CHECK(shown == expected,
               std::string(handle.name) + " differs at byte " + std::to_string(differ) + ": ..." +
                   escaped(shown.substr(from, differ - from + 40)) + " against ..." +
                   escaped(expected.substr(from, differ - from + 40)));
  }
  FUZZ_CHECK(first.endPrintJobCount() == second.endPrintJobCount(), "print jobs");

  // Each command started with what was typed for the line the second run has.
  FUZZ_CHECK(first.starts().size() == second.starts().size(),
             std::to_string(first.starts().size()) + " commands against " +
                 std::to_string(second.starts().size()));
  for (std::size_t i = 0; i < first.starts().size(); ++i) {
    const testing_support::StartCall& started = first.starts()[i];
    const testing_support::StartCall& reference = second.starts()[i];
    FUZZ_CHECK(started.program == reference.program &&
                   started.arguments.size() == reference.arguments.size() &&
                   !reference.arguments.empty(),
               "started '" + escaped(started.program) + "' against '" +
                   escaped(reference.program) + "'");
    std::vector<std::string> expected = reference.arguments;
    if (convertInput) {
      const std::optional<SecondRun::ReadAt>& read = second.readBeforeStart[i];
      FUZZ_CHECK(read.has_value() && read->step < typedUnits.size(), "a command after no read");
      FUZZ_CHECK(expected.back().size() <= read->count, "a line longer than its read");
      expected.back() = typedFor(typedUnits[read->step], read->offset, expected.back().size());
    }
    for (std::size_t k = 0; k < expected.size(); ++k)
      FUZZ_CHECK(started.arguments[k] == expected[k],
                 "argument " + std::to_string(k) + " '" + escaped(started.arguments[k]) +
                     "' against '" + escaped(expected[k]) + "'");
  }
  return 0;
}

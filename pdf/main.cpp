// thermexp-pdf: the calculator's printer stream (Shift-JIS lines with their carriage
// control) on standard input, laid out as PDF pages on standard output.
//
// Exit status: 0 the PDF was written; 1 the stream has nothing to print or is not
// Shift-JIS text; 2 a wrong command line, or standard output is a terminal; 3 no face
// serves (none found, or it lacks a character of the stream); 4 standard input could
// not be read, the PDF could not be held until it was whole, or standard output could
// not be written; 5 memory ran out.
//
// The stream is laid out and drawn a page at a time as it is read, and the PDF held
// back (pdf/held_output.h) until the whole stream has been read and found good: a
// failure writes nothing on standard output.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "codec/cp932_table.h"
#include "pdf/allocation_watch.h"
#include "pdf/face.h"
#include "pdf/held_output.h"
#include "pdf/layout.h"
#include "pdf/render.h"

namespace {

constexpr int statusStream = 1;
constexpr int statusUsage = 2;
constexpr int statusFace = 3;
constexpr int statusInputOutput = 4;
constexpr int statusMemory = 5;

constexpr char outOfMemoryText[] = "thermexp-pdf: out of memory; no PDF was written\n";

constexpr const char* defaultPattern = "monospace:lang=ja";

const char usageText[] =
    "usage: thermexp-pdf [-p PAPER] [--font PATTERN] < STREAM > FILE.pdf\n"
    "  or:  thermexp-pdf --help | --version\n"
    "Lays out the printer stream of thermexp (Shift-JIS lines ended by CR LF, a form\n"
    "feed for a new page, a CR alone to print over the line) as PDF pages, the way a\n"
    "line printer puts them on paper: a full-width character in two cells, a\n"
    "half-width one in one, a new page when the page is full.\n"
    "\n"
    "  -p, --paper PAPER     the paper size (default a4)\n"
    "      --font PATTERN    the fontconfig pattern of the face (default\n"
    "                        monospace:lang=ja)\n"
    "  -h, --help            show this help and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "Exit status: 0 the PDF was written, 1 nothing to print or not Shift-JIS,\n"
    "2 a wrong command line, 3 no face serves, 4 a read or write failed,\n"
    "5 out of memory.\n";

const char versionText[] = "thermexp-pdf " THERMEXP_VERSION "\nLicense: MIT\n";

void writeAll(int descriptor, std::string_view bytes, int& error) {
  error = pdf::writeAll(descriptor, bytes.data(), bytes.size());
}

void say(const std::string& message) {
  int ignored = 0;
  writeAll(STDERR_FILENO, "thermexp-pdf: " + message + "\n", ignored);
}

int fail(int status, const std::string& message) {
  say(message);
  return status;
}

// Reads at most size bytes of standard input into buffer, waiting while there are
// none; the count, 0 at its end, -1 with errno set when a read fails.
ssize_t readSome(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, size);
    if (count >= 0) return count;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd entry{STDIN_FILENO, POLLIN, 0};
      while (poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) return -1;
      }
    } else if (errno != EINTR) {
      return -1;
    }
  }
}

// Two hexadecimal digits of each byte, separated by blanks.
std::string hexBytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char byte : bytes) {
    if (!text.empty()) text += ' ';
    text += digits[byte >> 4];
    text += digits[byte & 0xF];
  }
  return text;
}

std::string streamErrorText(const pdf::StreamError& error) {
  const std::string place = "line " + std::to_string(error.streamLine) + " of the stream (byte " +
                            std::to_string(error.offset) + ")";
  const std::string_view bytes(reinterpret_cast<const char*>(error.bytes.data()), error.length);
  if (error.kind == pdf::StreamError::Kind::ControlByte) {
    return "control byte " + hexBytes(bytes) + " at " + place + " cannot be printed";
  }
  if (bytes.size() == 1 &&
      textio::cp932_table::singleByteCharacters[error.bytes[0]] == textio::cp932_table::leadByteMark) {
    return "lead byte " + hexBytes(bytes) + " at " + place + " ends the stream without its trail byte";
  }
  if (bytes.size() == 2 && !textio::cp932_table::isTrailByte(error.bytes[1])) {
    return "lead byte " + hexBytes(bytes.substr(0, 1)) + " at " + place +
           " is not followed by a trail byte (" + hexBytes(bytes.substr(1)) + ")";
  }
  return "bytes " + hexBytes(bytes) + " at " + place + " are not a Shift-JIS character";
}

// U+ and at least four hexadecimal digits.
std::string scalarName(char32_t scalar) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const unsigned digit = (scalar >> shift) & 0xF;
    if (digit != 0 || !hex.empty() || shift < 16) hex += digits[digit];
  }
  return "U+" + hex;
}


// A character as a reader can look it up: U+2211 (∑), the character in UTF-8.
std::string characterName(char32_t scalar) {
  std::string name = scalarName(scalar) + " (";
  pdf::appendUtf8(name, scalar);
  return name + ")";
}

// A character of the stream and where it is.
struct Sighting {
  pdf::PlacedCharacter character;
  std::size_t streamLine;
};

// The laid-out pages drawn into the document, one at a time. A character that the
// face has no glyph for stops the drawing, not the layout: the rest of the stream is
// still checked, and an error in it is the one told.
class PageDrawer final : public pdf::LayoutSink {
 public:
  PageDrawer(const pdf::Face& face, pdf::PageGeometry geometry, pdf::PdfDocument& document)
      : face_(face), grid_(geometry), document_(document) {}

  bool print(const pdf::PlacedCharacter& character, std::size_t streamLine) override {
    if (!missing_ && face_.glyphOf(character.scalar) == 0) missing_ = Sighting{character, streamLine};
    if (grid_.add(character) != pdf::PageGrid::Added::CellFull) return true;
    overstruck_ = Sighting{character, streamLine};
    return false;
  }
  bool endPage() override {
    const bool drawn = missing_.has_value() || document_.addPage(grid_);
    grid_.clear();
    return drawn;
  }

  // The first character that the face has no glyph for.
  const std::optional<Sighting>& missing() const { return missing_; }
  // The character that one cell had no room for.
  const std::optional<Sighting>& overstruck() const { return overstruck_; }

 private:
  const pdf::Face& face_;
  pdf::PageGrid grid_;
  pdf::PdfDocument& document_;
  std::optional<Sighting> missing_;
  std::optional<Sighting> overstruck_;
};

// The stream on standard input laid out into the document; 0, or the status of the
// failure after its message.
int layOutInput(pdf::StreamLayout& layout, const PageDrawer& drawer) {
  static char buffer[65536];
  bool going = true;
  while (going) {
    const ssize_t count = readSome(buffer, sizeof buffer);
    if (count < 0) {
      return fail(statusInputOutput,
                  std::string("cannot read the printer stream: ") + std::strerror(errno));
    }
    going = count == 0 ? (layout.finish(), false)
                       : layout.feed(std::string_view(buffer, static_cast<std::size_t>(count)));
  }
  if (layout.error()) {
    return fail(statusStream, streamErrorText(*layout.error()) + "; no PDF was written");
  }
  if (const auto& overstruck = drawer.overstruck()) {
    return fail(statusStream,
                "line " + std::to_string(overstruck->streamLine) + " of the stream (byte " +
                    std::to_string(overstruck->character.offset) + ") prints " +
                    characterName(overstruck->character.scalar) + " over a cell that has " +
                    std::to_string(pdf::PageGrid::maxStrikes) +
                    " different characters already, the most one cell takes; no PDF was written");
  }
  return 0;
}

// The PDF that failed on the way: its message and status.
int documentFailure(const pdf::PdfDocument& document, const pdf::HeldOutput& held) {
  switch (document.failure()) {
    case pdf::PdfDocument::Failure::OutOfMemory:
      return fail(statusMemory, "out of memory; no PDF was written");
    case pdf::PdfDocument::Failure::Output:
      if (held.error() == ENOMEM) return fail(statusMemory, "out of memory; no PDF was written");
      return fail(statusInputOutput, "cannot hold the PDF in a temporary file in " + held.place() +
                                         ": " + std::strerror(held.error()) +
                                         "; no PDF was written");
    default:
      return fail(statusInputOutput, "cairo could not make the PDF: " + document.failureText() +
                                         "; no PDF was written");
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// In a sanitizer build the leak checker would fail every run for the blocks that the
// system's fontconfig allocates while it reads its configuration and never frees;
// the calculator starts this filter too, so the suppression travels with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

namespace {

int run(int argc, char** argv) {
  // A closed standard error would hand its number to the next file opened.
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) {
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0 && null != STDERR_FILENO) close(null);
  }

  const pdf::Paper* paper = pdf::paperNamed("a4");
  std::string pattern = defaultPattern;
  const option longOptions[] = {
      {"paper", required_argument, nullptr, 'p'},
      {"font", required_argument, nullptr, 'f'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  int choice = 0;
  while ((choice = getopt_long(argc, argv, ":p:hV", longOptions, nullptr)) != -1) {
    int error = 0;
    switch (choice) {
      case 'p':
        paper = pdf::paperNamed(optarg);
        if (paper == nullptr) {
          return fail(statusUsage, std::string("unknown paper '") + optarg + "' (choose " +
                                       pdf::paperNames() + ")");
        }
        break;
      case 'f':
        pattern = optarg;
        break;
      case 'h':
        writeAll(STDOUT_FILENO, usageText, error);
        return error == 0 ? 0 : fail(statusInputOutput, std::string("cannot write the help: ") +
                                                             std::strerror(error));
      case 'V':
        writeAll(STDOUT_FILENO, versionText, error);
        return error == 0 ? 0 : fail(statusInputOutput, std::string("cannot write the version: ") +
                                                             std::strerror(error));
      case ':':
        return fail(statusUsage, std::string("option '") + argv[optind - 1] +
                                     "' needs a value\n" + usageText);
      default:
        return fail(statusUsage,
                    std::string("unknown option '") + argv[optind - 1] + "'\n" + usageText);
    }
  }
  if (optind < argc) {
    return fail(statusUsage, std::string("unexpected argument '") + argv[optind] +
                                 "': the stream is read from standard input\n" + usageText);
  }

  if (fcntl(STDOUT_FILENO, F_GETFD) < 0) {
    return fail(statusInputOutput, "standard output is closed; no PDF was written");
  }
  if (isatty(STDOUT_FILENO) != 0) {
    return fail(statusUsage, "standard output is a terminal; send the PDF to a file or a pipe");
  }

  pdf::Face::Failure faceFailure;
  std::unique_ptr<pdf::Face> face = pdf::Face::find(pattern, faceFailure);
  if (face == nullptr && faceFailure.outOfMemory) {
    return fail(statusMemory, faceFailure.reason + "; no PDF was written");
  }
  if (face == nullptr) {
    return fail(statusFace, faceFailure.reason + "; install fonts-ipafont-gothic or fonts-noto-cjk");
  }
  const pdf::PrintLayout layout = pdf::printLayoutFor(*paper, *face);
  pdf::HeldOutput held;
  pdf::PdfDocument document(*face, layout, "thermexp", held);
  PageDrawer drawer(*face, layout.geometry, document);
  pdf::StreamLayout streamLayout(layout.geometry, drawer);
  if (const int status = layOutInput(streamLayout, drawer); status != 0) return status;
  if (!streamLayout.printedAnything()) {
    return fail(statusStream, streamLayout.size() == 0
                                  ? "the printer stream is empty; no PDF was written"
                                  : "the printer stream has nothing to print; no PDF was written");
  }
  if (const auto& missing = drawer.missing()) {
    return fail(statusFace,
                "the face " + face->family() + " (" + face->file() + ") has no glyph for " +
                    characterName(missing->character.scalar) + " at line " +
                    std::to_string(missing->streamLine) + " of the stream" +
                    (face->isJapanese() ? "" : "; choose a Japanese face (install "
                                               "fonts-ipafont-gothic or fonts-noto-cjk)") +
                    "; no PDF was written");
  }
  if (document.failure() != pdf::PdfDocument::Failure::None || !document.finish()) {
    return documentFailure(document, held);
  }
  if (pdf::anAllocationFailed()) return fail(statusMemory, "out of memory; no PDF was written");
  bool readingBack = false;
  if (const int error = held.copyTo(STDOUT_FILENO, readingBack); error != 0) {
    if (readingBack) {
      return fail(statusInputOutput, "cannot read back the PDF from its temporary file in " +
                                         held.place() + ": " + std::strerror(error) +
                                         "; no PDF was written");
    }
    return fail(statusInputOutput,
                std::string("cannot write the PDF to standard output: ") + std::strerror(error));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Nothing more is allocated for the message.
    const ssize_t ignored = write(STDERR_FILENO, outOfMemoryText, sizeof outOfMemoryText - 1);
    static_cast<void>(ignored);
    return statusMemory;
  }
}

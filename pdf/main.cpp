// thermexp-pdf: the calculator's printer stream (Shift-JIS lines with their carriage
// control) on standard input, laid out as PDF pages on standard output.
//
// Exit status: 0 the PDF was written; 1 the stream has nothing to print or is not
// Shift-JIS text; 2 a wrong command line, or standard output is a terminal; 3 no face
// serves (none found, or it lacks a character of the stream); 4 standard input could
// not be read or standard output could not be written.
#include <fcntl.h>
#include <getopt.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "pdf/face.h"
#include "pdf/layout.h"
#include "pdf/render.h"
#include "textio/cp932_table.h"

namespace {

constexpr int statusStream = 1;
constexpr int statusUsage = 2;
constexpr int statusFace = 3;
constexpr int statusInputOutput = 4;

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
    "2 a wrong command line, 3 no face serves, 4 a read or write failed.\n";

const char versionText[] = "thermexp-pdf " THERMEXP_VERSION "\nLicense: MIT\n";

void writeAll(int descriptor, std::string_view bytes, int& error);

void say(const std::string& message) {
  int ignored = 0;
  writeAll(STDERR_FILENO, "thermexp-pdf: " + message + "\n", ignored);
}

int fail(int status, const std::string& message) {
  say(message);
  return status;
}

bool waitFor(int descriptor, short events) {
  pollfd entry{descriptor, events, 0};
  while (poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Writes every byte, retrying after EINTR and waiting after EAGAIN; error is the
// errno of a failed write (ENOSPC for one that wrote nothing), 0 when all went out.
void writeAll(int descriptor, std::string_view bytes, int& error) {
  error = 0;
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0) {
      error = ENOSPC;
      return;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(descriptor, POLLOUT)) {
        error = errno;
        return;
      }
    } else if (errno != EINTR) {
      error = errno;
      return;
    }
  }
}

// Reads standard input to its end; false with errno set when a read fails.
bool readAll(std::string& stream) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
    if (count > 0) {
      stream.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return true;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!waitFor(STDIN_FILENO, POLLIN)) return false;
    } else if (errno != EINTR) {
      return false;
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

std::string streamErrorText(std::string_view stream, const pdf::StreamError& error) {
  const std::string place = "line " + std::to_string(error.streamLine) + " of the stream (byte " +
                            std::to_string(error.offset) + ")";
  const std::string_view bytes = stream.substr(error.offset, error.length);
  if (error.kind == pdf::StreamError::Kind::ControlByte) {
    return "control byte " + hexBytes(bytes) + " at " + place + " cannot be printed";
  }
  if (bytes.size() == 1 && error.offset + 1 == stream.size() &&
      textio::cp932_table::singleByteCharacters[static_cast<unsigned char>(bytes[0])] ==
          textio::cp932_table::leadByteMark) {
    return "lead byte " + hexBytes(bytes) + " at " + place + " ends the stream without its trail byte";
  }
  if (bytes.size() == 2 &&
      !textio::cp932_table::isTrailByte(static_cast<unsigned char>(bytes[1]))) {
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

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// In a sanitizer build the leak checker would fail every run for the blocks that the
// system's fontconfig allocates while it reads its configuration and never frees;
// the calculator starts this filter too, so the suppression travels with it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

int main(int argc, char** argv) {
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

  std::string stream;
  if (!readAll(stream)) {
    return fail(statusInputOutput,
                std::string("cannot read the printer stream: ") + std::strerror(errno));
  }

  std::string error;
  std::unique_ptr<pdf::Face> face = pdf::Face::find(pattern, error);
  if (face == nullptr) {
    return fail(statusFace, error + "; install fonts-ipafont-gothic or fonts-noto-cjk");
  }
  const pdf::PrintLayout layout = pdf::printLayoutFor(*paper, *face);
  const pdf::LaidOutStream laidOut = pdf::layOutStream(stream, layout.geometry);
  if (laidOut.error) {
    return fail(statusStream, streamErrorText(stream, *laidOut.error) + "; no PDF was written");
  }
  if (laidOut.pages.empty()) {
    return fail(statusStream, stream.empty()
                                  ? "the printer stream is empty; no PDF was written"
                                  : "the printer stream has nothing to print; no PDF was written");
  }
  for (const pdf::Page& page : laidOut.pages) {
    for (const pdf::PlacedCharacter& character : page.characters) {
      if (face->glyphOf(character.scalar) == 0) {
        return fail(statusFace,
                    "the face " + face->family() + " (" + face->file() + ") has no glyph for " +
                        scalarName(character.scalar) + " at line " +
                        std::to_string(pdf::streamLineAt(stream, character.offset)) +
                        " of the stream; choose a Japanese face (install fonts-ipafont-gothic "
                        "or fonts-noto-cjk); no PDF was written");
      }
    }
  }

  const std::string document = pdf::renderPdf(laidOut.pages, *face, layout, "thermexp", error);
  if (document.empty()) return fail(statusInputOutput, error);
  int writeError = 0;
  writeAll(STDOUT_FILENO, document, writeError);
  if (writeError != 0) {
    return fail(statusInputOutput,
                std::string("cannot write the PDF to standard output: ") + std::strerror(writeError));
  }
  return 0;
}

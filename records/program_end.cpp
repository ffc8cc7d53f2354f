/*
 * Ends the program, normally or after a failure. Each report is built in a fixed buffer and
 * written to standard error before endProgram, the shared shutdown, releases a connected printer,
 * closes the console line, writes what is still collected and ends the process.
 */
#include "records/program_end.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "records/channel.h"
#include "records/output.h"

namespace textio {

namespace {

std::string_view wordText(StatementWord word) {
  switch (word) {
    case StatementWord::Read:
      return ": READ(";
    case StatementWord::Write:
      return ": WRITE(";
    case StatementWord::Open:
      return ": OPEN(";
    case StatementWord::Close:
      return ": CLOSE(";
  }
  return ": (";
}

// Indexed by condition number; condition 9 has no word.
constexpr std::string_view mathConditionWords[] = {
    "",         "invalid",  "denormal",       "divide by 0",     "overflow",
    "underflow", "inexact", "unemulated",     "square root",     "",
    "stack overflow", "stack underflow", "explicitly generated"};

}  // namespace

void stop() {
  breakLine(console);
  collect(standardOutput, "Stop - Program terminated.\r\n");
  endProgram(0);
}

// The process ends last because collected output, the stop text included, may be unwritten until
// then. A record piece that fails in writeCollectedOutput can lead back here through
// reportRunTimeFailure, with status 1.
void endProgram(int status) {
  if (printerConnected()) releaseChannel(ChannelNumber::printer);
  closeLine(console);
  writeCollectedOutput();
  endProcessOn(platform(), status);
}

namespace {

// Appends text to the report being made in a fixed buffer: a report must be possible
// when no memory is left.
class ReportText {
 public:
  ReportText& operator<<(std::string_view text) {
    // Text beyond the buffer is cut: with 150 of the 160 bytes used, a 20-byte text adds 10.
    // length_ never passes the buffer size, so the subtraction cannot wrap.
    const std::size_t taken = std::min(text.size(), sizeof bytes_ - length_);
    std::memcpy(bytes_ + length_, text.data(), taken);
    length_ += taken;
    return *this;
  }
  ReportText& operator<<(int number) {
    // Holds the longest 32-bit int, the 11 characters of -2147483648, so the conversion does not
    // fail.
    char digits[12];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
    static_cast<void>(error);
    return *this << std::string_view(digits, static_cast<std::size_t>(end - digits));
  }
  std::string_view text() const { return {bytes_, length_}; }

 private:
  char bytes_[160] = {};
  std::size_t length_ = 0;
};

void writeRunTimeReport(int number, StatementWord word, const char* channelName) {
  ReportText report;
  report << "\r\nrun-time error F" << number << wordText(word) << channelName << ")\r\n";
  const std::string_view description = failureDescription(number);
  if (!description.empty()) report << "- " << description;
  report << "\r\n";
  writeAll(standardError, report.text());
}

}  // namespace

void reportRunTimeFailure(int number, StatementWord word, const char* channelName) {
  writeRunTimeReport(number, word, channelName);
  endProgram(1);
}

void reportOutOfMemory() {
  // Written before the shutdown, which may itself throw for want of memory.
  writeRunTimeReport(failure::noPrinterMemory, runningStatement.word,
                     runningStatement.channelName);
  try {
    endProgram(1);
  } catch (const std::bad_alloc&) {
    // The print job could not be completed either: it is given up, and the rest of
    // the end needs nothing more.
    forgetPrinter();
    closeLine(console);
    writeCollectedOutput();
    endProcessOn(platform(), 1);
  }
}

void reportMathFailure(int condition) {
  // Keeps the table index in range; such a condition is reported as 9, with no word after the
  // colon.
  if (condition < 1 || condition > 12) condition = 9;
  ReportText report;
  // Pads to two digits: condition 3 gives M6103 and exit status 131, condition 12 gives M6112 and
  // 140.
  report << "\r\nrun-time error M61" << std::string_view(condition < 10 ? "0" : "") << condition
         << ": MATH\r\n- floating-point error: " << mathConditionWords[condition] << "\r\n";
  writeAll(standardError, report.text());
  endProgram(128 + condition);
}

}  // namespace textio

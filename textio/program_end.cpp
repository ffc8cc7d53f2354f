#include "textio/program_end.h"

#include <cstdlib>
#include <string>

#include "textio/pause_printer.h"
#include "textio/platform.h"
#include "textio/records.h"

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

std::string_view failureDescription(int number) {
  switch (number) {
    case 6100: return "integer too large";
    case 6101: return "invalid character in integer";
    case 6102: return "decimal point without digits";
    case 6103: return "invalid real number";
    case 6104: return "real number out of range";
    case 6302: return "more than one # in integer";
    case 6303: return "radix not in 2 to 36";
    case 6407: return "input line too long";
    case 6421: return "access denied";
    case 6422: return "device full";
    case 6500: return "read error on standard input";
    case 6501: return "end of input";
    case 6700: return "no memory for the printer";
  }
  return "";
}

void stop() {
  breakLine(console);
  writeAll(standardOutput, "Stop - Program terminated.\r\n");
  endProgram(0);
}

void endProgram(int status) {
  if (printerConnected()) releaseChannel(printerChannelNumber);
  closeLine(console);
  platform().endProcess(status);
  std::abort();  // a platform's endProcess never returns
}

void reportRunTimeFailure(int number, StatementWord word, const char* channelName) {
  std::string report = "\r\nrun-time error F" + std::to_string(number);
  report += wordText(word);
  report += channelName;
  report += ")\r\n";
  std::string_view description = failureDescription(number);
  if (!description.empty()) {
    report += "- ";
    report += description;
  }
  report += "\r\n";
  writeAll(standardError, report);
  endProgram(1);
}

void reportMathFailure(int condition) {
  if (condition < 1 || condition > 12) condition = 9;
  std::string report = "\r\nrun-time error M61";
  report += static_cast<char>('0' + condition / 10);
  report += static_cast<char>('0' + condition % 10);
  report += ": MATH\r\n- floating-point error: ";
  report += mathConditionWords[condition];
  report += "\r\n";
  writeAll(standardError, report);
  endProgram(128 + condition);
}

}  // namespace textio

/*
 * Each way of ending the program leads to endProgram: stop and the two failure reports first
 * produce their text, then pass on an exit status. The stop text is collected for standard output
 * and written during endProgram, while reports go to standard error before the printer and console
 * are closed.
 */
#include "textio/program_end.h"

#include <string>
#include <string_view>

#include "textio/channel.h"
#include "textio/platform.h"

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
  // Reached only by a value outside the enumeration; the report then names no statement.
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

void endProgram(int status) {
  if (printerConnected()) releaseChannel(ChannelNumber::printer);
  closeLine(console);
  // stop has only collected its text, so this must come before the process ends.
  writeCollectedOutput();
  endProcessOn(platform(), status);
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
  // Keeps the table index in range: 0 or 13 becomes 9, whose word is empty, giving M6109 and exit
  // status 137.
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

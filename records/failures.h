// The run-time failure numbers of the text layer, each with the one-line English
// description that its report shows.
#pragma once

#include <string_view>

namespace textio {

namespace failure {
inline constexpr int integerTooLarge = 6100;
inline constexpr int invalidIntegerCharacter = 6101;
inline constexpr int pointWithoutDigits = 6102;
inline constexpr int invalidReal = 6103;
inline constexpr int realOutOfRange = 6104;
inline constexpr int secondRadixMark = 6302;
inline constexpr int radixOutOfRange = 6303;
inline constexpr int lineTooLong = 6407;
inline constexpr int accessDenied = 6421;
inline constexpr int deviceFull = 6422;
inline constexpr int readError = 6500;
inline constexpr int endOfInput = 6501;
inline constexpr int noPrinterMemory = 6700;
}  // namespace failure

struct FailureText {
  int number;
  std::string_view description;
};

// Every failure number the program can report, in ascending order.
inline constexpr FailureText failureTable[] = {
    {failure::integerTooLarge, "integer too large"},
    {failure::invalidIntegerCharacter, "invalid character in integer"},
    {failure::pointWithoutDigits, "decimal point without digits"},
    {failure::invalidReal, "invalid real number"},
    {failure::realOutOfRange, "real number out of range"},
    {failure::secondRadixMark, "more than one # in integer"},
    {failure::radixOutOfRange, "radix not in 2 to 36"},
    {failure::lineTooLong, "input line too long"},
    {failure::accessDenied, "access denied"},
    {failure::deviceFull, "device full"},
    {failure::readError, "read error on standard input"},
    {failure::endOfInput, "end of input"},
    {failure::noPrinterMemory, "no memory for the printer"},
};

// The description of a failure number; empty for a number not in the table.
constexpr std::string_view failureDescription(int number) {
  for (const FailureText& entry : failureTable)
    if (entry.number == number) return entry.description;
  return {};
}

}  // namespace textio

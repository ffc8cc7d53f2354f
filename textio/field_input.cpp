#include "textio/field_input.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "textio/platform.h"
#include "textio/program_end.h"

namespace textio {

namespace {

constexpr unsigned char controlZ = 0x1A;
constexpr int maximumTypedLine = 130;

struct Failure {
  int number;
};

bool isStandardInputTerminal() { return platform().isCharacterDevice(standardInput); }

// Takes the next byte of the current line, reading a block when none is left.
unsigned char takeByte(Channel& input) {
  if (input.inputPosition == input.inputCount) {
    if (int failure = readBlock(input)) throw Failure{failure};
  }
  return input.recordBuffer[input.inputPosition++];
}

unsigned char peekByte(Channel& input) {
  if (input.inputPosition == input.inputCount) {
    if (int failure = readBlock(input)) throw Failure{failure};
  }
  return input.recordBuffer[input.inputPosition];
}

// Gathers at most width bytes: leading zeros, blanks and tabs are dropped, CR or LF
// ends the field untaken, a comma ends it taken.
std::string gatherField(Channel& input, int width) {
  std::string field;
  for (int taken = 0; taken < width; ++taken) {
    unsigned char byte = peekByte(input);
    if (byte == '\r' || byte == '\n') break;
    ++input.inputPosition;
    if (byte == ',') break;
    if (byte == ' ' || byte == '\t') continue;
    if (byte == '0' && field.empty()) continue;
    field += static_cast<char>(byte);
  }
  return field;
}

// What is left of the line: dropped at a terminal, read up to its LF from a file.
void finishLine(Channel& input) {
  if (isStandardInputTerminal()) {
    input.inputPosition = input.inputCount = 0;
    return;
  }
  while (takeByte(input) != '\n') {
  }
}

int digitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'Z') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'z') return byte - 'a' + 10;
  return 99;
}

std::int32_t convertInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t value = 0;
  std::uint64_t limit = 2147483647u;
  std::uint64_t radix = 10;
  bool radixForm = false;
  for (; i < text.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte == '#') {
      if (radixForm) throw Failure{6302};
      if (value == 1 || value > 36) throw Failure{6303};
      radix = value == 0 ? 16 : value;
      radixForm = true;
      if (radix != 10) limit = 4294967295u;
      value = 0;
      continue;
    }
    int digit = radixForm ? digitValue(byte) : (byte >= '0' && byte <= '9' ? byte - '0' : 99);
    if (digit >= static_cast<int>(radix)) throw Failure{6101};
    value = value * radix + static_cast<std::uint64_t>(digit);
    if (value > limit) throw Failure{6100};
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

bool isExponentLetter(char c) { return c == 'E' || c == 'e' || c == 'D' || c == 'd'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

float convertReal(const std::string& text, int decimals) {
  if (text.size() > 100) throw Failure{6103};
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Mantissa: the first 18 significant digits make the integer; later digits and
  // the point only move the decimal exponent.
  std::uint64_t mantissa = 0;
  int significant = 0;
  long scale = 0;  // value = mantissa * 10^scale
  bool anyDigit = false, point = false, nonZero = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (isDigit(c)) {
      anyDigit = true;
      if (c != '0') nonZero = true;
      if (!nonZero) {
        if (point) --scale;
      } else if (significant < 18) {
        mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        ++significant;
        if (point) --scale;
      } else if (!point) {
        ++scale;
      }
    } else if (c == '.') {
      if (!point) {
        point = true;
      } else {
        if (!anyDigit) throw Failure{6102};
        break;  // left over: judged below
      }
    } else {
      break;
    }
  }
  if (!point) scale -= decimals;

  long exponent = 0;
  if (i < text.size() && (isExponentLetter(text[i]) || text[i] == '+' || text[i] == '-')) {
    bool letter = isExponentLetter(text[i]);
    ++i;
    bool exponentNegative = false;
    if (letter && i < text.size() && (text[i] == '+' || text[i] == '-'))
      exponentNegative = text[i++] == '-';
    else if (!letter)
      exponentNegative = text[i - 1] == '-';
    bool exponentDigit = false;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      exponentDigit = true;
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!exponentDigit) throw Failure{6103};
    if (exponentNegative) exponent = -exponent;
  }
  if (i != text.size()) throw Failure{6103};

  if (!nonZero) return 0.0f;

  long power = scale + exponent;
  long double value = static_cast<long double>(mantissa);
  if (power > 0) {
    value *= std::pow(10.0L, static_cast<long double>(power));
  } else if (power < 0) {
    value /= std::pow(10.0L, static_cast<long double>(-power));
  }
  if (!(value <= static_cast<long double>(DBL_MAX))) throw Failure{6104};
  double wide = static_cast<double>(value);
  const double largestSingle = static_cast<double>(FLT_MAX);
  if (wide > std::nextafter(largestSingle, std::numeric_limits<double>::infinity()))
    throw Failure{6104};
  float single = wide > largestSingle ? FLT_MAX : static_cast<float>(wide);
  return negative ? -single : single;
}

// Runs one input statement; convert turns the field text into the target.
template <typename Convert>
int inputStatement(int width, bool returnOnFailure, Convert convert) {
  Channel& input = consoleInputSide();
  beginInput(input);
  try {
    convert(gatherField(input, width));
    finishLine(input);
  } catch (const Failure& failure) {
    if (!returnOnFailure) reportRunTimeFailure(failure.number, StatementWord::Read, "CON");
    if (!splitConsole) input.inputPosition = input.inputCount = 0;
    return failure.number == 6501 ? endOfInputStatus : failure.number;
  }
  endInput(input);
  return 0;
}

}  // namespace

bool standardInputIsTerminal() { return isStandardInputTerminal(); }

int readBlock(Channel& input) {
  unsigned char* block = input.recordBuffer;
  input.inputPosition = input.inputCount = 0;
  TransferResult result = platform().read(standardInput, block, recordBufferSize);
  if (result.error != 0 || result.count < 0) return 6500;
  std::size_t length = static_cast<std::size_t>(result.count);

  // Trailing Ctrl-Z and NUL bytes go back, so that the next read from a file meets
  // them again and the file stays ended. The keyboard keeps no such mark: there the
  // next statement reads what the user types next.
  std::size_t kept = length;
  while (kept > 0 && (block[kept - 1] == controlZ || block[kept - 1] == 0)) --kept;
  if (kept < length && !isStandardInputTerminal())
    platform().unread(standardInput, block + kept, length - kept);
  length = kept;

  if (length == 0) return 6501;
  if (length < recordBufferSize && block[length - 1] != '\n') block[length++] = '\n';
  if (isStandardInputTerminal()) {
    // A typed line may hold at most 130 bytes before its line end.
    std::size_t text = length;
    if (block[text - 1] == '\n') {
      --text;
      if (text > 0 && block[text - 1] == '\r') --text;
    }
    if (text > maximumTypedLine) return 6407;
  }
  if (length > 2 && block[length - 3] == controlZ) return 6501;
  input.inputCount = length;
  return 0;
}

int readField(IntField field, std::int32_t& target, bool returnOnFailure) {
  return inputStatement(field.width, returnOnFailure,
                        [&](const std::string& text) { target = convertInteger(text); });
}

int readField(RealField field, float& target, bool returnOnFailure) {
  return inputStatement(field.width, returnOnFailure, [&](const std::string& text) {
    target = convertReal(text, field.decimals);
  });
}

}  // namespace textio

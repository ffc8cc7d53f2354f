// The conversions of an input field's text into its value, free of any input or
// output, so that the command line and the tests can use them on any text.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/extended.h"

namespace textio {

// A field's text as input gathers it from a typed line: at most the field's width
// of bytes from the start of the line, ended early by a line end (not taken) or a
// comma (taken, not kept), with every blank and tab and the leading zeros left out.
// Dropping leading zeros changes no value, so any text of that kind converts the
// same with or without them; the text holds no blank, tab, comma, CR or LF.
//
// Each conversion gives 0 and stores the value in target, or gives the failure
// number and leaves target untouched.
//
// convertInteger: an optional sign, then decimal digits; or a radix form "R#digits"
// (R 2..36, an empty R meaning 16) whose digits are 0-9 and letters of either case.
// The value is checked on the whole 32-bit range: decimal up to 2147483647 in
// magnitude, a radix form up to 4294967295 taken as its 32-bit pattern. Failures:
// 6100 too large, 6101 a character that is not a digit, 6302 a second #, 6303 R out
// of range. An empty text is 0.
int convertInteger(std::string_view text, std::int32_t& target);

// convertReal: an optional sign, digits with at most one point, then an optional
// exponent (E or D of either case, with an optional sign, or a bare sign) with at
// least one digit. Without a point the last `decimals` digits are the fraction. The
// first 18 significant digits are kept; the exact value they make with the power of
// ten is rounded once to the 64-bit significand, then to double and to single
// precision; a value beyond single precision that does not round to its largest
// value fails. Failures: 6102
// a second point before any digit, 6103 anything else that is not a real or a text
// longer than 100 bytes, 6104 out of range. An empty text is 0.
int convertReal(std::string_view text, int decimals, float& target);

// The second half of convertReal, for a caller that has the number's digits already:
// (negative ? -1 : 1) * digits * 10^power converted, checked and stored as convertReal
// does once it has read a text whose first 18 significant digits make digits (0 for a
// text of no digit but zeros) and whose point and exponent make power. Gives 0 or
// 6104 as convertReal does.
int convertDecimal(bool negative, std::uint64_t digits, long power, float& target);

// digits * 10^power exactly, rounded once to the 64-bit significand. Needs digits
// not zero and below 10^19, and power from -400 to 330.
Extended decimalValue(std::uint64_t digits, int power);

}  // namespace textio

// A material of the user's own on the command line: its coefficient converted as the
// catalogue's are, its name checked for the table formats and for the report.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// The coefficient of a text in the command line's value syntax: the single nearest
// to its exact value, rounded once, as the compiler rounds the catalogue's
// constants. Nothing for a text that is not a value, a negative value (-0 is 0), or
// one beyond single precision (too large, or so small that it would become 0).
std::optional<float> ownCoefficient(std::string_view text);

// The coefficient as the catalogue writes one: its shortest digits in millionths,
// with at least one decimal, and "E-06" ("23.1E-06", "9.9E-06", "0.0E-06").
std::string catalogueCoefficientText(float coefficient);

// The display columns of a UTF-8 text: two for a wide or full-width character and
// for any that Shift-JIS writes in two bytes, one for any other (half-width katakana
// among them). Nothing where the text is not well-formed UTF-8 or holds a control
// character (U+0000 to U+001F, U+007F to U+009F) or U+FFFE or U+FFFF.
std::optional<std::size_t> displayColumns(std::string_view utf8);

// The name in Shift-JIS for the report: nothing where a character has no CP932
// form that decodes to it again.
std::optional<std::string> shiftJisName(std::string_view utf8);

}  // namespace cli

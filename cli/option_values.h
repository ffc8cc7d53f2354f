// The parsers of option values and the refusals that the calculation's options and
// the joint's share. Each parse of a value gives an empty string or its refusal, the
// text after "thermexp: ".
#pragma once

#include <getopt.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"

namespace cli {

// The text as given between quotes, for a message: control bytes and bytes that
// are not UTF-8 as \xNN.
std::string quoted(std::string_view text);

// A value of the command line, converted as the dialogue converts a typed answer;
// false for a text that is not a value or one beyond single precision.
bool convertValue(std::string_view text, float& value);

// The parts of text between separators (one more than there are separators).
std::vector<std::string_view> split(std::string_view text, char separator);

// The items of a list: split at each comma, with the blanks next to it. Blanks at the
// start or the end of the whole text stay, as they do in any other value.
std::vector<std::string_view> listItems(std::string_view text);

// The refusal of an empty item (nothing or blanks between two commas, or before the
// first or after the last) of a list given as text to --option.
std::string emptyItemRefusal(std::string_view option, std::string_view text);

// "the table would have more than 10000000 rows".
std::string tooManyRows();

// The values of -m, of a list or range of temperatures given to --option, of -f
// (for a calculation, or for the listing), of -a (appended to own) and of --name
// (for the last of one's own materials).
std::string parseMaterials(std::string_view text, std::vector<std::int32_t>& materials);
std::string parseTemperatures(std::string_view text, Temperatures& temperatures,
                              std::string_view option);
std::string parseFormat(std::string_view text, bool listing, Format& format);
std::string parseCoefficient(std::string_view text, std::vector<OwnMaterial>& own);
std::string parseName(std::string_view text, OwnMaterial& material);

// The report writes each name in Shift-JIS in the field of the catalogue's names:
// the refusal of a name of one's own that it cannot write.
std::string checkReportNames(const std::vector<OwnMaterial>& own);

// What getopt_long could not take with the long options given: an operand (c is 1),
// an unknown option or one with an argument it does not allow ('?'), or one without
// the argument it needs (':'). argument is where it came from.
std::string malformedRefusal(const option* options, int c, std::string_view argument);

}  // namespace cli

// The command line: an argument vector becomes a request or a refusal. Nothing is
// written here, so any argument vector can be parsed as often as wanted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/decimal.h"

struct option;  // getopt_long's

namespace cli {

inline constexpr std::uint64_t maxRows = 10000000;
inline constexpr std::uint64_t maxChartPoints = 10000;  // per material, in a chart

enum class Format { Report, Csv, Json, Svg, Pdf, Text };

// The longest name of a material in the report: the catalogue's longest, in bytes.
inline constexpr std::size_t reportNameBytes = 31;
// The most display columns of a name given with --name.
inline constexpr std::size_t nameColumns = 30;
// The most reports of one PDF: each is a page of its own.
inline constexpr std::uint64_t maxPdfReports = 10000;

// A material of the user's own, given by its coefficient (-a) and named by --name.
struct OwnMaterial {
  float coefficient = 0;        // per degree C, the nearest single to the text given
  std::string coefficientText;  // as the catalogue writes one: "23.1E-06"
  std::string name;             // UTF-8
  bool nameGiven = false;       // by --name; else the name is "coefficient ALPHA"
};

// The maximum temperatures of a calculation: values given one by one, or a range.
struct Temperatures {
  std::vector<float> values;          // when range is empty
  std::optional<DecimalRange> range;  // FROM:TO:STEP
  std::uint64_t count() const { return range ? range->count() : values.size(); }
};

struct Request {
  enum class Action { Calculate, ListMaterials, Help, Version };
  Action action = Action::Calculate;
  std::vector<std::int32_t> materials;  // in the order given, 1..calc::lastMaterial
  std::vector<OwnMaterial> ownMaterials;  // after the catalogue's, in the order given
  float baseTemperature = 0;
  float baseLength = 0;
  Temperatures maxTemperatures;
  Format format = Format::Report;
  // The materials of the table: the catalogue's, then one's own.
  std::size_t materialCount() const { return materials.size() + ownMaterials.size(); }
};

// Why a command line was refused: the text after "thermexp: ".
struct Refusal {
  std::string message;
};

// The parsers of option values and the refusals that the calculation's options and
// the joint's share. Each parse of a value gives an empty string or its refusal, the
// text after "thermexp: ".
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
// (for the last of one's own materials, which must not have one yet).
std::string parseMaterials(std::string_view text, std::vector<std::int32_t>& materials);
std::string parseTemperatures(std::string_view text, Temperatures& temperatures,
                              std::string_view option);
std::string parseFormat(std::string_view text, bool listing, Format& format);
std::string parseCoefficient(std::string_view text, std::vector<OwnMaterial>& own);
std::string parseName(std::string_view text, std::vector<OwnMaterial>& own);

// The report writes each name in Shift-JIS in the field of the catalogue's names:
// the refusal of a name of one's own that it cannot write.
std::string checkReportNames(const std::vector<OwnMaterial>& own);

// What getopt_long could not take with the long options given: an operand (c is 1),
// an unknown option or one with an argument it does not allow ('?'), or one without
// the argument it needs (':'). argument is where it came from.
std::string malformedRefusal(const option* options, int c, std::string_view argument);

// Parses argv[1..argc-1] with getopt_long, its own messages off. The first fault in
// argument order wins; then missing options, in the order -m -b -l -t. A --help or
// --version met before any fault is the request.
std::variant<Request, Refusal> parseArguments(int argc, char* argv[]);

// The usage text of --help, and the two lines of --version.
extern const std::string_view helpText;
extern const char versionText[];

}  // namespace cli

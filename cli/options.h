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

// Parses argv[1..argc-1] with getopt_long, its own messages off. The first fault in
// argument order wins; then missing options, in the order -m -b -l -t. A --help or
// --version met before any fault is the request.
std::variant<Request, Refusal> parseArguments(int argc, char* argv[]);

// The usage text of --help, and the two lines of --version.
extern const std::string_view helpText;
extern const char versionText[];

}  // namespace cli

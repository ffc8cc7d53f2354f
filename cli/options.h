// The command line: an argument vector becomes a request or a refusal. Nothing is
// written here, so any argument vector can be parsed as often as wanted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/decimal.h"

namespace cli {

inline constexpr std::uint64_t maxRows = 10000000;
inline constexpr std::uint64_t maxChartPoints = 10000;  // per material, in a chart

enum class Format { Report, Csv, Json, Svg, Text };

// The maximum temperatures of a calculation: values given one by one, or a range.
struct Temperatures {
  std::vector<float> values;          // when range is empty
  std::optional<DecimalRange> range;  // FROM:TO:STEP
  std::uint64_t count() const { return range ? range->count() : values.size(); }
};

struct Request {
  enum class Action { Calculate, ListMaterials, Help, Version };
  Action action = Action::Calculate;
  std::vector<std::int32_t> materials;  // in the order given, 1..11
  float baseTemperature = 0;
  float baseLength = 0;
  Temperatures maxTemperatures;
  Format format = Format::Report;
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
extern const char helpText[];
extern const char versionText[];

}  // namespace cli

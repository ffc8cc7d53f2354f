// The joint's command line, `thermexp joint ...`: its argument vector becomes a
// request or a refusal. Nothing is written here.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/options.h"

namespace cli {

// The width of a sealant joint over a design range of the member's temperature.
struct JointRequest {
  enum class Action { Calculate, Help };
  Action action = Action::Calculate;
  std::vector<std::int32_t> materials;    // in the order given, 1..calc::lastMaterial
  std::vector<OwnMaterial> ownMaterials;  // after the catalogue's, in the order given
  float baseLength = 0;                   // mm: the length whose movement the joint takes
  float lowTemperature = 0;               // degrees C, below highTemperature
  float highTemperature = 0;
  float extension = 0;    // the sealant's capability in extension, % of the width
  float compression = 0;  // in compression, %: above 0, at most 100
  float tolerance = 0;    // mm, not negative
  // The installation temperatures, all inside the design range: the values or the
  // range given, then the values after it (the high end where the default steps
  // miss it).
  Temperatures installTemperatures;
  // The joint's width fixed by the drawing (not negative) at the reference
  // temperature (inside the design range).
  std::optional<float> jointWidth;
  float baseTemperature = 20;
  Format format = Format::Report;

  std::size_t materialCount() const { return materials.size() + ownMaterials.size(); }
  // The installation temperatures, a range's and then the values after it.
  std::uint64_t installCount() const {
    return (installTemperatures.range ? installTemperatures.range->count() : 0) +
           installTemperatures.values.size();
  }
};

// Parses argv[1..argc-1], the words after "joint" (argv[0]). The first fault in
// argument order wins; then the options left out, in the order -m -l -r -x; then the
// temperatures outside the design range, the limits of the table and the names.
std::variant<JointRequest, Refusal> parseJointArguments(int argc, char* argv[]);

// The usage text of `thermexp joint --help`.
extern const std::string_view jointHelpText;

}  // namespace cli

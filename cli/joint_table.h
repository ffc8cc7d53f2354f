// The joint: the movement of a member over its design range, the width its sealant
// joint needs, and the width or the gap for each installation temperature, each from
// the calculator's own elongations; the table that the joint's formats write.
#pragma once

#include <optional>
#include <string_view>

#include "calc/texts.h"
#include "cli/joint_options.h"
#include "cli/table_writers.h"

namespace cli {

// The elongation of length from one temperature to another, as the calculator
// computes it for -b from -l length -t to (its elongation_mm).
float elongationBetween(float coefficient, float from, float length, float to);

// What holds for a material over the whole range.
struct JointFigures {
  float movement = 0;  // mm: the elongation from the low to the high temperature
  float width = 0;     // mm: movement * 100 / min(extension, compression) + tolerance
};

enum class JointState { Ok, Over, Closed };
std::string_view jointStateName(JointState state);  // "ok", "over", "closed"

// One installation temperature. Each figure is the exact value of its formula over
// the stored elongations and inputs, rounded once to single precision.
struct JointRow {
  float installTemperature = 0;
  float opening = 0;       // mm: the shortening from it to the low temperature
  float closing = 0;       // mm: the elongation from it to the high temperature
  float installWidth = 0;  // mm: max(opening * 100 / extension, closing * 100 / compression) + tolerance
  // With the joint's width: the gap to set (the width less the elongation from the
  // reference temperature), the strain of the narrowest gap (none where it is
  // closed), and the state.
  float setGap = 0;
  std::optional<float> strain;  // % of the gap less the tolerance
  JointState state = JointState::Ok;
};

// A result beyond single precision ends the program with the math failure report.
JointFigures jointFiguresOf(const JointRequest& request, float coefficient);
JointRow jointRowOf(const JointRequest& request, float coefficient, float installTemperature);

// The width as the report shows it: its shortest decimal text rounded up to a
// tenth (32.4 stays 32.4, 19.44 becomes 19.5), as the single nearest to that.
float widthShown(float width);

// The joint's table: each material's figures, then its rows, the catalogue's
// materials first.
class JointWriter {
 public:
  virtual ~JointWriter() = default;
  virtual void material(const Material& material, const JointFigures& figures) = 0;
  virtual void row(const Material& material, const JointFigures& figures, const JointRow& row) = 0;
  virtual void finish() = 0;
};

// Every row of the request handed to writer, then writer.finish().
void writeJointTable(const calc::Texts& texts, const JointRequest& request, JointWriter& writer);

}  // namespace cli

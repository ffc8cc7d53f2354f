// The joint's chart: for each material the width needed W(Ti), and with the joint's
// width the gap to set G(Ti), against the installation temperature, and its width W
// as a level line, drawn by the calculator's chart writer under its rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "calc/texts.h"
#include "cli/joint_table.h"
#include "cli/svg_chart.h"
#include "cli/table_writers.h"

namespace cli {

// What the chart needs before its first point: every figure of the table is computed
// for the axes' ends, so a result beyond single precision ends the run here.
ChartFrame jointChartFrame(const calc::Texts& texts, const JointRequest& request);

// The chart of a frame that jointChartFrame made for the same request.
class JointSvgWriter final : public JointWriter {
 public:
  JointSvgWriter(RawOutput& out, const ChartFrame& frame, const JointRequest& request);
  void material(const Material& material, const JointFigures& figures) override;
  void row(const Material& material, const JointFigures& figures, const JointRow& row) override;
  void finish() override;

 private:
  SvgWriter chart_;
  bool gaps_;
  std::uint64_t pointsPerLine_;
  std::size_t line_ = 0;       // the material being drawn
  std::size_t materials_ = 0;  // seen so far
  std::uint64_t points_ = 0;   // in its lines so far
  std::string gapLine_;        // its G(Ti) line, written after its W(Ti) line
};

}  // namespace cli

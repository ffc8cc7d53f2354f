/*
 * Sizes a sealant joint and streams the results to a writer. For each material, writeJointTable
 * computes the figures that hold over the whole range, then a row for each installation
 * temperature. The elongations arrive as single-precision values, but the formulas combine them as
 * exact binary fractions, so rounding can't tip a comparison and each result is rounded once.
 */
#include "cli/joint_table.h"

#include <cstdint>
#include <string>
#include <vector>

#include "calc/calculation.h"
#include "cli/decimal.h"
#include "cli/options.h"
#include "number/binary_fraction.h"
#include "records/floating_point.h"
#include "records/program_end.h"

namespace cli {

// The target may lie below the start: jointRowOf asks for the way down to the low temperature and
// gets a negative elongation from a positive coefficient.
float elongationBetween(float coefficient, float from, float length, float to) {
  return calc::expansionOf({coefficient, from, length, to}).elongation;
}

std::string_view jointStateName(JointState state) {
  switch (state) {
    case JointState::Ok:
      return "ok";
    case JointState::Over:
      return "over";
    case JointState::Closed:
      break;
  }
  return "closed";
}

namespace {

using textio::BinaryFraction;

BinaryFraction exact(float value) { return BinaryFraction(value); }

float rounded(const BinaryFraction& value) {
  bool overflow = false;
  const float result = textio::toSingle(value, overflow);
  if (overflow) textio::reportMathFailure(textio::mathOverflow);
  return result;
}

float roundedQuotient(const BinaryFraction& dividend, const BinaryFraction& divisor) {
  bool overflow = false;
  const float result = textio::quotientToSingle(dividend, divisor, overflow);
  if (overflow) textio::reportMathFailure(textio::mathOverflow);
  return result;
}

// movement * 100 / capability + tolerance, exactly, rounded once.
float widthFor(float movement, float capability, float tolerance) {
  // Scaling the tolerance by the divisor brings it under the one division: movement 4.5,
  // capability 25 and tolerance 2 give (450 + 50) / 25 = 20.
  const BinaryFraction divisor = exact(capability);
  return roundedQuotient(exact(movement) * exact(100.0f) + exact(tolerance) * divisor, divisor);
}

}  // namespace

JointFigures jointFiguresOf(const JointRequest& request, float coefficient) {
  JointFigures figures;
  figures.movement = elongationBetween(coefficient, request.lowTemperature, request.baseLength,
                                       request.highTemperature);
  // The weaker direction governs, since an installation at either end of the range puts the whole
  // movement into one direction.
  const float least =
      request.compression < request.extension ? request.compression : request.extension;
  figures.width = widthFor(figures.movement, least, request.tolerance);
  return figures;
}

JointRow jointRowOf(const JointRequest& request, float coefficient, float installTemperature) {
  JointRow row;
  row.installTemperature = installTemperature;
  const float shortening =
      elongationBetween(coefficient, installTemperature, request.baseLength, request.lowTemperature);
  // Negating a zero would give -0, so zero is set apart.
  row.opening = shortening == 0 ? 0.0f : -shortening;
  row.closing = elongationBetween(coefficient, installTemperature, request.baseLength,
                                  request.highTemperature);
  // The larger of opening / extension and closing / compression, told apart exactly.
  const bool openingRules = compare(exact(row.opening) * exact(request.compression),
                                    exact(row.closing) * exact(request.extension)) >= 0;
  // With opening 3, extension 25, closing 4 and compression 20, 3 * 20 is below 4 * 25, so closing
  // rules: 400 / 20 = 20, plus the tolerance.
  row.installWidth = openingRules ? widthFor(row.opening, request.extension, request.tolerance)
                                  : widthFor(row.closing, request.compression, request.tolerance);
  if (!request.jointWidth) return row;
  const float fromReference = elongationBetween(coefficient, request.baseTemperature,
                                                request.baseLength, installTemperature);
  const BinaryFraction gap = exact(*request.jointWidth) - exact(fromReference);
  // Only the stored figure is rounded; the checks below go on with the exact gap.
  row.setGap = rounded(gap);
  const BinaryFraction narrowest = gap - exact(request.tolerance);
  // A gap equal to the tolerance counts as closed too. Past this point narrowest is positive, so
  // it can divide, and multiplying by it keeps the comparisons' direction.
  if (narrowest.sign() <= 0) {
    row.state = JointState::Closed;
    return row;
  }
  const float moved = row.opening < row.closing ? row.closing : row.opening;
  row.strain = roundedQuotient(exact(moved) * exact(100.0f), narrowest);
  // Each movement is held against its own capability, and reaching it exactly is still ok: opening
  // 3 in a gap of 12 at 25 % compares 300 with 300.
  const bool over =
      compare(exact(row.opening) * exact(100.0f), exact(request.extension) * narrowest) > 0 ||
      compare(exact(row.closing) * exact(100.0f), exact(request.compression) * narrowest) > 0;
  row.state = over ? JointState::Over : JointState::Ok;
  return row;
}

float widthShown(float width) {
  const std::string text = numberText(width);
  std::optional<Decimal> value = parseDecimal(text);
  if (!value || value->exponent >= -1) return width;
  // For 19.44 the magnitude 1944 is divided by 10: whole becomes 194, the remainder 4 stays in
  // tenths, and the raised 195 is read back as 195e-1.
  Natural tenths = value->magnitude;
  Natural divisor(1);
  divisor.shiftUp(static_cast<std::size_t>(-1 - value->exponent));
  Natural whole = tenths.divideBy(divisor);
  // Up is toward +infinity: a remainder raises a positive width, not a negative one.
  if (!tenths.isZero() && !value->negative) whole.add(Natural(1));
  const std::string ceiling = (value->negative ? "-" : "") + whole.digits() + "e-1";
  float shown = width;
  if (!convertValue(ceiling, shown)) return width;
  return shown;
}

void writeJointTable(const calc::Texts& texts, const JointRequest& request, JointWriter& writer) {
  Request table;
  table.materials = request.materials;
  table.ownMaterials = request.ownMaterials;
  const std::vector<Material> materials = materialsOf(texts, table);
  for (const Material& material : materials) {
    const JointFigures figures = jointFiguresOf(request, material.coefficient);
    writer.material(material, figures);
    // Stepping changes the range and the request is const, so each material walks its own copy.
    Temperatures temperatures = request.installTemperatures;
    if (temperatures.range) {
      DecimalRange& range = *temperatures.range;
      writer.row(material, figures, jointRowOf(request, material.coefficient, range.firstFloat()));
      for (std::uint64_t i = 1; i < range.count(); ++i)
        writer.row(material, figures, jointRowOf(request, material.coefficient, range.nextFloat()));
    }
    for (float temperature : temperatures.values)
      writer.row(material, figures, jointRowOf(request, material.coefficient, temperature));
  }
  writer.finish();
}
}  // namespace cli

// Fuzz target: the joint's command line, cli::parseJointArguments and `thermexp
// joint` through cli::runCommandLine on the fake platform.
//
// Input: the words after "joint", separated by NUL bytes (an empty input: no word).
//
// Invariants: the same words parse the same way twice; a request is consistent (at
// least one material, each 1..11; finite values; a length, a tolerance and a width
// not negative and never -0; the low temperature below the high one; the
// capabilities above 0, the compression's at most 100; every installation
// temperature, and the reference temperature with a width, inside the range; at most
// 10000000 rows; a format of a calculation, the chart's at most 10000 points a
// material); a
// refusal is one line of printable text, and the run ends with status 2, nothing on
// standard output and exactly "thermexp: MESSAGE" and "Try 'thermexp joint --help'
// for more information." on standard error. A csv request of at most 200 rows is
// run: it ends with 0 and a header and a row for each material and installation
// temperature in order, whose opening and closing are the calculator's own
// elongations and whose widths lie within a single's unit in the last place of the
// same formulas in double precision; or with 132 and the overflow report alone.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/calculation.h"
#include "calc/catalogue.h"
#include "cli/joint_options.h"
#include "cli/one_shot.h"
#include "records/channel.h"
#include "records/output.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

using cli::Format;
using cli::JointRequest;
using fuzzing::escaped;

constexpr std::uint64_t largestRunRows = 200;
constexpr std::size_t mostWords = 64;

// An argument vector of its own for each parse; its first word is "joint".
struct Arguments {
  explicit Arguments(const std::vector<std::string>& givenWords, bool withProgram)
      : words(givenWords) {
    words.insert(words.begin(), "joint");
    if (withProgram) words.insert(words.begin(), "thermexp");
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words.size()); }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool printableLine(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return !text.empty();
}

bool notNegative(float value) { return value >= 0 && !std::signbit(value) && std::isfinite(value); }

// The installation temperatures in the order of the rows (only for a small table).
std::vector<float> installTemperaturesOf(const JointRequest& request) {
  std::vector<float> temperatures;
  cli::Temperatures copy = request.installTemperatures;
  if (copy.range) {
    temperatures.push_back(copy.range->firstFloat());
    for (std::uint64_t i = 1; i < copy.range->count(); ++i)
      temperatures.push_back(copy.range->nextFloat());
  }
  temperatures.insert(temperatures.end(), copy.values.begin(), copy.values.end());
  return temperatures;
}

void checkRequest(const JointRequest& request) {
  if (request.action == JointRequest::Action::Help) return;
  FUZZ_CHECK(request.materialCount() > 0, "no material");
  for (std::int32_t material : request.materials)
    FUZZ_CHECK(material >= 1 && material <= calc::lastMaterial, std::to_string(material));
  for (const cli::OwnMaterial& own : request.ownMaterials)
    FUZZ_CHECK(notNegative(own.coefficient), "coefficient " + std::to_string(own.coefficient));
  FUZZ_CHECK(notNegative(request.baseLength), "length");
  FUZZ_CHECK(notNegative(request.tolerance), "tolerance");
  FUZZ_CHECK(std::isfinite(request.lowTemperature) && std::isfinite(request.highTemperature) &&
                 request.lowTemperature < request.highTemperature,
             "range");
  FUZZ_CHECK(request.extension > 0 && std::isfinite(request.extension), "extension");
  FUZZ_CHECK(request.compression > 0 && request.compression <= 100, "compression");
  if (request.jointWidth) {
    FUZZ_CHECK(notNegative(*request.jointWidth), "width");
    FUZZ_CHECK(request.baseTemperature >= request.lowTemperature &&
                   request.baseTemperature <= request.highTemperature,
               "reference temperature");
  }
  const std::uint64_t points = request.installCount();
  FUZZ_CHECK(points > 0 && request.materialCount() * points <= cli::maxRows, "rows");
  FUZZ_CHECK(request.format != Format::Text, "format");
  FUZZ_CHECK(request.format != Format::Svg || points <= cli::maxChartPoints, "chart points");
  if (request.materialCount() * points > largestRunRows) return;
  for (float temperature : installTemperaturesOf(request))
    FUZZ_CHECK(temperature >= request.lowTemperature && temperature <= request.highTemperature,
               "installation temperature " + std::to_string(temperature));
}

float fieldValue(std::string_view text) {
  float value = std::numeric_limits<float>::quiet_NaN();
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  FUZZ_CHECK(result.ec == std::errc() && result.ptr == text.data() + text.size(),
             "a figure '" + std::string(text) + "'");
  return value;
}

// Whether value is within a unit in the last place of a single from estimate.
bool near(float value, double estimate) {
  const double unit = std::ldexp(1.0, std::max(std::ilogb(value == 0 ? 1.0f : value), -126) - 23);
  return std::fabs(static_cast<double>(value) - estimate) <= unit;
}

void checkCsv(const JointRequest& request, const std::string& out) {
  std::vector<std::string_view> lines = split(out, '\n');
  FUZZ_CHECK(!lines.empty() && lines.back().empty(), "the csv does not end its last line");
  lines.pop_back();
  const std::vector<float> temperatures = installTemperaturesOf(request);
  FUZZ_CHECK(lines.size() == 1 + request.materialCount() * temperatures.size(),
             std::to_string(lines.size()) + " lines");
  const std::size_t columns = request.jointWidth ? 20 : 15;
  FUZZ_CHECK(split(lines[0], ',').size() == columns, "header '" + std::string(lines[0]) + "'");
  std::size_t line = 1;
  std::vector<float> coefficients;
  for (std::int32_t number : request.materials)
    coefficients.push_back(calc::materialFacts[static_cast<std::size_t>(number - 1)].coefficient);
  for (const cli::OwnMaterial& own : request.ownMaterials) coefficients.push_back(own.coefficient);
  const double x = request.extension, y = request.compression, e = request.tolerance;
  for (float coefficient : coefficients) {
    for (float temperature : temperatures) {
      // The name may hold commas in quotes: the figures are counted from the end.
      const std::vector<std::string_view> fields = split(lines[line++], ',');
      FUZZ_CHECK(fields.size() >= columns, "row '" + escaped(lines[line - 1]) + "'");
      const std::size_t at = fields.size() - columns;
      const auto field = [&](std::size_t column) { return fieldValue(fields[at + column]); };
      FUZZ_CHECK(field(11) == temperature, "installation temperature");
      const float shortening = calc::expansionOf(
          {coefficient, temperature, request.baseLength, request.lowTemperature}).elongation;
      const float closing = calc::expansionOf(
          {coefficient, temperature, request.baseLength, request.highTemperature}).elongation;
      const float movement = calc::expansionOf(
          {coefficient, request.lowTemperature, request.baseLength, request.highTemperature})
                                 .elongation;
      FUZZ_CHECK(field(9) == movement, "movement");
      FUZZ_CHECK(field(12) == -shortening, "opening");
      FUZZ_CHECK(field(13) == closing, "closing");
      const double opening = -static_cast<double>(shortening);
      FUZZ_CHECK(near(field(10), movement * 100.0 / std::min(x, y) + e), "width");
      FUZZ_CHECK(near(field(14), std::max(opening * 100.0 / x, closing * 100.0 / y) + e),
                 "installation width");
      if (!request.jointWidth) continue;
      const float fromReference = calc::expansionOf(
          {coefficient, request.baseTemperature, request.baseLength, temperature}).elongation;
      const double gap = static_cast<double>(*request.jointWidth) - fromReference;
      FUZZ_CHECK(field(17) == static_cast<float>(gap), "set gap");
      const std::string_view state = fields[at + 19];
      // The program's gap is exact; this one, in doubles, is not where the width, the
      // tolerance and the elongation nearly cancel: there only the state's word is
      // checked, elsewhere the side of zero and the strain too.
      const double cancelled = std::fabs(static_cast<double>(*request.jointWidth)) + e +
                               std::fabs(static_cast<double>(fromReference));
      if (std::fabs(gap - e) <= std::ldexp(cancelled, -26)) {
        FUZZ_CHECK(state == "closed" || state == "ok" || state == "over", "state");
      } else if (gap - e < 0) {
        FUZZ_CHECK(state == "closed" && fields[at + 18].empty(), "closed");
      } else if (!(state == "closed")) {
        FUZZ_CHECK(near(field(18), std::max(opening, static_cast<double>(closing)) * 100.0 / (gap - e)),
                   "strain");
        FUZZ_CHECK(state == "ok" || state == "over", "state");
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> words;
  if (size > 0) {
    for (std::string_view word : split(fuzzing::bytesOf(data, size), '\0')) {
      if (words.size() == mostWords) break;
      words.emplace_back(word);
    }
  }
  Arguments first(words, false), second(words, false);
  const std::variant<JointRequest, cli::Refusal> parsed =
      cli::parseJointArguments(first.count(), first.pointers.data());
  const std::variant<JointRequest, cli::Refusal> again =
      cli::parseJointArguments(second.count(), second.pointers.data());
  FUZZ_CHECK(parsed.index() == again.index(), "two parses differ");
  const cli::Refusal* refusal = std::get_if<cli::Refusal>(&parsed);
  if (refusal != nullptr) {
    FUZZ_CHECK(std::get<cli::Refusal>(again).message == refusal->message, "two refusals differ");
    FUZZ_CHECK(printableLine(refusal->message), "refusal '" + escaped(refusal->message) + "'");
  } else {
    const JointRequest& request = std::get<JointRequest>(parsed);
    checkRequest(request);
    if (request.action == JointRequest::Action::Calculate &&
        (request.format != Format::Csv ||
         request.materialCount() * request.installCount() > largestRunRows))
      return 0;
  }

  testing_support::FakePlatform fake;
  textio::usePlatform(fake);
  textio::setUpConsole();
  Arguments run(words, true);
  int status = -1;
  try {
    cli::runCommandLine(run.count(), run.pointers.data(), fake);
  } catch (const testing_support::ProgramEnded& ended) {
    status = ended.status;
  }
  FUZZ_CHECK(status != -1, "the command line did not end the program");
  const std::string out = fake.written(textio::standardOutput);
  const std::string errors = fake.written(textio::standardError);
  if (refusal != nullptr) {
    FUZZ_CHECK(status == 2, "a refusal ended with " + std::to_string(status));
    FUZZ_CHECK(out.empty(), "a refusal wrote on standard output");
    FUZZ_CHECK(errors == "thermexp: " + refusal->message +
                             "\nTry 'thermexp joint --help' for more information.\n",
               "standard error '" + escaped(errors) + "'");
    return 0;
  }
  const JointRequest& request = std::get<JointRequest>(parsed);
  if (request.action == JointRequest::Action::Help) {
    FUZZ_CHECK(status == 0 && out == cli::jointHelpText && errors.empty(), "help");
    return 0;
  }
  if (status == 132) {
    FUZZ_CHECK(out.empty(), "a math failure after output");
    return 0;
  }
  FUZZ_CHECK(status == 0 && errors.empty(), "status " + std::to_string(status) + " '" + escaped(errors) + "'");
  checkCsv(request, out);
  return 0;
}

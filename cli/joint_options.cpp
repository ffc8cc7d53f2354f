/*
 * Turns the words of the joint command into a JointRequest, or into a Refusal with the message to
 * show. parseJointArguments walks the options in order, and a small parser for each value fills
 * the request and returns an empty string when it is content. Checks that need several options
 * wait until all are read, because the options may come in any order; jointRefusal makes them and
 * also fills in the default installation temperatures. The first refusal found ends the parsing,
 * so a half-filled request does not reach the caller.
 */
#include "cli/joint_options.h"

#include <getopt.h>

#include <string>

#include "cli/options.h"

namespace cli {

// The defaults and limits named here are plain words, repeated from the code: the steps of 5 from
// defaultInstallTemperatures, for one, and the chart's 10000 points from jointRefusal's message.
// They must be changed together.
const std::string_view jointHelpText =
    "Usage: thermexp joint [-m LIST] [-a ALPHA [--name TEXT]]... -l L -r TLOW:THIGH\n"
    "                      -x X[/Y] [-e E] [-i LIST] [-w W0 [-b TREF]] [-f FORMAT]\n"
    "\n"
    "How wide a sealant joint must be for the movement of a member of length L over\n"
    "the design range of its temperature, and the width needed, or the gap to set,\n"
    "when the joint is made at each installation temperature; every elongation is\n"
    "the calculator's own. One row for each material and installation temperature.\n"
    "\n"
    "  -m, --material=LIST          material numbers 1 to 11, separated by commas,\n"
    "                               or all\n"
    "  -a, --coefficient=ALPHA      a material of your own, as in thermexp --help\n"
    "      --name=TEXT              the name of the -a before it\n"
    "  -l, --base-length=L          the length whose movement the joint takes, mm\n"
    "  -r, --design-range=TLOW:THIGH\n"
    "                               the lowest and highest temperature of the member,\n"
    "                               degrees C, TLOW below THIGH\n"
    "  -x, --movement-capability=X[/Y]\n"
    "                               the sealant's movement capability, % of the\n"
    "                               joint's width: X in extension, Y in compression\n"
    "                               (Y = X when left out); above 0, Y at most 100\n"
    "  -e, --tolerance=E            the construction tolerance, mm (default 0)\n"
    "  -i, --install-temperature=LIST\n"
    "                               installation temperatures inside the design\n"
    "                               range, separated by commas, or one range\n"
    "                               FROM:TO:STEP (default TLOW to THIGH in steps\n"
    "                               of 5, and THIGH)\n"
    "  -w, --joint-width=W0         the joint's width on the drawing, mm: the gap to\n"
    "                               set and the sealant's strain at each temperature\n"
    "  -b, --base-temperature=TREF  the temperature at which the drawing's width\n"
    "                               holds, inside the design range (default 20)\n"
    "  -f, --format=FORMAT          report (the default, Shift-JIS), csv or json\n"
    "                               (UTF-8), svg (a chart: W(T), and with -w the gap\n"
    "                               to set, against T, a line of each a material,\n"
    "                               W a level line; at most 10000 points a material)\n"
    "                               or pdf (the reports, one a page; not to a\n"
    "                               terminal)\n"
    "  -h, --help                   show this help and exit\n"
    "\n"
    "Movement: d = the elongation of L from TLOW to THIGH. Width: W = d * 100 /\n"
    "min(X, Y) + E; made at T, W(T) = max(o * 100 / X, c * 100 / Y) + E, with o the\n"
    "shortening from T to TLOW and c the elongation from T to THIGH. With -w, the gap\n"
    "to set at T is W0 less the elongation from TREF to T.\n"
    "\n"
    "Exit status: 0 done, 1 a write failed, memory ran out or thermexp-pdf is missing\n"
    "or failed, 2 the command line was refused, 132 a result beyond single precision.\n";

namespace {

// A code for --name, which has no short form: N is missing from the short options, so -N is
// refused as unknown.
constexpr int nameOption = 'N';

// getopt_long finds the end of the table by the entry of zeros, so that one must stay last.
const option jointOptions[] = {
    {"material", required_argument, nullptr, 'm'},
    {"coefficient", required_argument, nullptr, 'a'},
    {"name", required_argument, nullptr, nameOption},
    {"base-length", required_argument, nullptr, 'l'},
    {"design-range", required_argument, nullptr, 'r'},
    {"movement-capability", required_argument, nullptr, 'x'},
    {"tolerance", required_argument, nullptr, 'e'},
    {"install-temperature", required_argument, nullptr, 'i'},
    {"joint-width", required_argument, nullptr, 'w'},
    {"base-temperature", required_argument, nullptr, 'b'},
    {"format", required_argument, nullptr, 'f'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// As the calculation's: every argument in order, a missing argument told apart.
constexpr char jointShortOptions[] = "-:m:a:l:r:x:e:i:w:b:f:h";

// -0 is taken as 0, so that no table shows "-0".
float withoutNegativeZero(float value) { return value == 0 ? 0.0f : value; }

// Needs exactly two parts, so 0:40:5 is refused. The comparison is negated as a whole, which
// refuses equal ends such as 20:20 along with reversed ones.
std::string parseDesignRange(std::string_view text, JointRequest& request) {
  std::string refused =
      "invalid design range " + quoted(text) + " (TLOW:THIGH with TLOW below THIGH)";
  const std::vector<std::string_view> parts = split(text, ':');
  if (parts.size() != 2) return refused;
  if (!convertValue(parts[0], request.lowTemperature) ||
      !convertValue(parts[1], request.highTemperature) ||
      !(request.lowTemperature < request.highTemperature))
    return refused;
  return {};
}

std::string parseCapability(std::string_view text, JointRequest& request) {
  std::string refused = "invalid movement capability " + quoted(text) +
                              " (X or X/Y, percent above 0, Y at most 100)";
  const std::vector<std::string_view> parts = split(text, '/');
  if (parts.size() > 2) return refused;
  if (!convertValue(parts[0], request.extension)) return refused;
  // Y starts as X and is replaced if a second part follows: 25 gives 25 and 25, 50/25 gives 50 and
  // 25.
  request.compression = request.extension;
  if (parts.size() == 2 && !convertValue(parts[1], request.compression)) return refused;
  // The limit of 100 binds compression alone. So 120/50 passes, but 120 by itself is refused,
  // because the copied Y is then 120 as well.
  if (!(request.extension > 0) || !(request.compression > 0) || request.compression > 100)
    return refused;
  return {};
}

// A value of --option that must not be below 0.
std::string parseNotNegative(std::string_view text, std::string_view option, std::string_view what,
                             float& value) {
  if (!convertValue(text, value))
    return "invalid value for --" + std::string(option) + ": " + quoted(text);
  // -0 is not below 0 and passes this test; the next step turns it into 0.
  if (value < 0)
    return "invalid value for --" + std::string(option) + ": " + quoted(text) + " (" +
           std::string(what) + " below 0)";
  value = withoutNegativeZero(value);
  return {};
}

// The design range's default installation temperatures: from TLOW in steps of 5 up
// to THIGH, and THIGH where the steps miss it.
std::string defaultInstallTemperatures(std::string_view rangeText, JointRequest& request) {
  // Works from the text of the range and not from its floats, so the steps are counted in decimal.
  // The text has passed parseDesignRange by now and therefore has two parts.
  const std::vector<std::string_view> parts = split(rangeText, ':');
  const std::optional<Decimal> low = parseDecimal(parts[0]);
  const std::optional<Decimal> high = parseDecimal(parts[1]);
  const std::optional<Decimal> step = parseDecimal("5");
  DecimalRange::Fault fault;
  Temperatures& temperatures = request.installTemperatures;
  temperatures = Temperatures{};
  temperatures.range = DecimalRange::make(*low, *high, *step, maxRows, fault);
  // Too many steps get the same refusal as a table with too many rows; the other faults concern
  // the length of the steps' text.
  if (fault == DecimalRange::Fault::TooMany) return tooManyRows();
  if (fault != DecimalRange::Fault::None)
    return "invalid design range " + quoted(rangeText) +
           " (its steps of 5 would need more than 100 bytes; give -i)";
  float last = 0;
  convertValue(temperatures.range->text(temperatures.range->count() - 1), last);
  // For 0:12 the steps are 0, 5 and 10, and 12 is added as a single value; for 0:10 the last step
  // is THIGH itself and nothing is added, so it does not appear twice. Both sides were converted
  // by convertValue, so they can be compared exactly.
  if (last != request.highTemperature) temperatures.values.push_back(request.highTemperature);
  return {};
}

bool insideRange(const JointRequest& request, float temperature) {
  // Both ends belong to the range, so a joint may be made at TLOW or THIGH itself.
  return temperature >= request.lowTemperature && temperature <= request.highTemperature;
}

std::string outsideRange(std::string_view option, std::string_view text,
                         std::string_view rangeText) {
  return "invalid value for --" + std::string(option) + ": " + quoted(text) +
         " (outside the design range " + std::string(rangeText) + ")";
}

// The options that the arguments gave, and the texts that the later checks quote.
struct GivenJointOptions {
  // The flags tell an option that was given from a default left in the request, which the values
  // alone cannot show. The texts are kept so that a later refusal can quote what was typed.
  bool material = false, baseLength = false, designRange = false, capability = false;
  bool installTemperature = false, baseTemperature = false;
  std::string rangeText, installText, baseTemperatureText;
};

// Returns the first fault as a message, or an empty string. The order matters: the range checks
// need the design range, and the counts at the end need the installation temperatures, which the
// default may have to supply first.
std::string jointRefusal(JointRequest& request, const GivenJointOptions& given) {
  // One material of the user's own is enough; --material may then be left out.
  if (!given.material && request.ownMaterials.empty())
    return "missing option --material (-m) or --coefficient (-a)";
  if (!given.baseLength) return "missing option --base-length (-l)";
  if (!given.designRange) return "missing option --design-range (-r)";
  if (!given.capability) return "missing option --movement-capability (-x)";
  if (given.baseTemperature && !request.jointWidth)
    return "--base-temperature (-b) needs --joint-width (-w)";
  const std::string_view rangeText = given.rangeText;
  if (given.installTemperature) {
    const Temperatures& temperatures = request.installTemperatures;
    // Checking the two ends is enough, as the steps between them cannot leave the design range.
    if (temperatures.range) {
      float first = 0, last = 0;
      convertValue(temperatures.range->text(0), first);
      convertValue(temperatures.range->text(temperatures.range->count() - 1), last);
      if (!insideRange(request, first) || !insideRange(request, last))
        return "invalid range " + quoted(given.installText) + " (outside the design range " +
               std::string(rangeText) + ")";
    }
    // The list is split again to quote the item as it was typed; items[i] must therefore be the
    // text of values[i].
    const std::vector<std::string_view> items = listItems(given.installText);
    for (std::size_t i = 0; i < temperatures.values.size(); ++i)
      if (!insideRange(request, temperatures.values[i]))
        return outsideRange("install-temperature", items[i], rangeText);
  } else {
    std::string refusal = defaultInstallTemperatures(rangeText, request);
    if (!refusal.empty()) return refusal;
  }
  // The default is checked as well: with -r 30:60 and -w but no -b, the 20 lies outside the range
  // and is quoted as if it had been typed. Without a joint width the temperature is not used and
  // not checked.
  if (request.jointWidth && !insideRange(request, request.baseTemperature))
    return outsideRange("base-temperature",
                        given.baseTemperature ? std::string_view(given.baseTemperatureText) : "20",
                        rangeText);
  const std::uint64_t points = request.installCount();
  // Dividing avoids a product that could overflow. Were the limit 100, 30 points would give 100 /
  // 30 = 3: three materials make 90 rows and pass, a fourth would make 120 and is refused. points
  // must not be 0 here.
  if (request.materialCount() > maxRows / points) return tooManyRows();
  // The chart's limit counts the points of one material, while the one above counts the rows of
  // the whole table.
  if (request.format == Format::Svg && points > maxChartPoints)
    return "the chart would have more than 10000 points per material";
  if (request.format == Format::Pdf && request.materialCount() > maxPdfReports)
    return "the PDF would have more than 10000 reports";
  // Only the report formats put the names through this check, so a name refused here may still be
  // used with csv, json or svg.
  if (request.format == Format::Report || request.format == Format::Pdf)
    return checkReportNames(request.ownMaterials);
  return {};
}

}  // namespace

std::variant<JointRequest, Refusal> parseJointArguments(int argc, char* argv[]) {
  // getopt prints no message of its own; the text comes from the Refusal instead.
  opterr = 0;
  JointRequest request;
  GivenJointOptions given;
  // Setting 0 makes glibc's getopt start afresh, whatever was scanned before, and read the leading
  // - of the short options again. The scan then begins at argv[1].
  optind = 0;
  // before holds the index at which the option's argument starts. For -l 500 -r 0:40 it is 1 at
  // -l; getopt then leaves optind at 3, which is where -r stands.
  for (int before = 1, c;
       (c = getopt_long(argc, argv, jointShortOptions, jointOptions, nullptr)) != -1;
       before = optind) {
    // The argument that this option came from, as the calculation's options find it.
    const std::string_view argument = argv[before] != nullptr ? argv[before] : "";
    std::string refusal;
    switch (c) {
      // The leading - makes getopt return a plain word as code 1, and the colon after it makes a
      // missing argument come back as ':' instead of '?'.
      case 1:
      case '?':
      case ':':
        refusal = malformedRefusal(jointOptions, c, argument);
        break;
      case 'm':
        given.material = true;
        refusal = parseMaterials(optarg, request.materials);
        break;
      case 'a':
        refusal = parseCoefficient(optarg, request.ownMaterials);
        break;
      case nameOption:
        // The name is applied to the materials read so far, so --name has to follow its -a.
        refusal = parseName(optarg, request.ownMaterials);
        break;
      case 'l':
        given.baseLength = true;
        refusal = parseNotNegative(optarg, "base-length", "a length", request.baseLength);
        break;
      case 'r':
        given.designRange = true;
        given.rangeText = optarg;
        refusal = parseDesignRange(optarg, request);
        break;
      case 'x':
        given.capability = true;
        refusal = parseCapability(optarg, request);
        break;
      case 'e':
        refusal = parseNotNegative(optarg, "tolerance", "a tolerance", request.tolerance);
        break;
      case 'i':
        given.installTemperature = true;
        given.installText = optarg;
        refusal = parseTemperatures(optarg, request.installTemperatures, "install-temperature");
        break;
      // Read into a local because the request's width is optional. A width of 0 still counts as
      // given.
      case 'w': {
        float width = 0;
        refusal = parseNotNegative(optarg, "joint-width", "a width", width);
        request.jointWidth = width;
        break;
      }
      // Whether it lies in the design range is left to jointRefusal, as -r may come later.
      case 'b':
        given.baseTemperature = true;
        given.baseTemperatureText = optarg;
        if (!convertValue(optarg, request.baseTemperature))
          refusal = "invalid value for --base-temperature: " + quoted(optarg);
        break;
      case 'f':
        refusal = parseFormat(optarg, false, request.format);
        break;
      case 'h':
        // Help returns at once: missing options do not matter and later words are not looked at,
        // but a fault in an earlier word has already been refused.
        request.action = JointRequest::Action::Help;
        return request;
    }
    if (!refusal.empty()) return Refusal{refusal};
  }
  // Plain words before this were met as code 1, so what is left here stood behind a "--".
  if (optind < argc) return Refusal{"unexpected argument " + quoted(argv[optind])};
  std::string refusal = jointRefusal(request, given);
  if (!refusal.empty()) return Refusal{refusal};
  return request;
}

}  // namespace cli

#include "cli/options.h"

#include <getopt.h>

#include <cstdio>
#include <string_view>

#include "calc/catalogue.h"
#include "cli/own_material.h"
#include "records/field_conversion.h"

namespace cli {

namespace {

// A text composed while compiling, in a buffer of its own.
struct ComposedText {
  char text[4096] = {};
  std::size_t length = 0;

  constexpr void append(std::string_view part) {
    for (char c : part) text[length++] = c;
  }
  constexpr void appendNumber(std::uint64_t value) {
    char digits[20] = {};
    std::size_t count = 0;
    do digits[count++] = static_cast<char>('0' + value % 10);
    while ((value /= 10) != 0);
    while (count > 0) text[length++] = digits[--count];
  }
  // The words of text, each after a blank where the line stays shorter than width
  // columns, else at the start of a new line indented to indent columns. column:
  // where the text starts, and then where it ends.
  constexpr void appendWrapped(std::string_view words, std::size_t indent, std::size_t width,
                               std::size_t& column) {
    bool first = true;
    while (!words.empty()) {
      std::size_t end = 0;
      while (end < words.size() && words[end] != ' ') ++end;
      const std::string_view word = words.substr(0, end);
      words.remove_prefix(end < words.size() ? end + 1 : end);
      if (!first && column + 1 + word.size() < width) {
        append(" ");
        ++column;
      } else if (!first) {
        append("\n");
        for (column = 0; column < indent; ++column) append(" ");
      }
      append(word);
      column += word.size();
      first = false;
    }
  }
  constexpr std::string_view view() const { return {text, length}; }
};

// The formats that -f names: for a calculation, for the listing of --materials, or
// both, in the order that the help and the messages name them.
struct FormatName {
  std::string_view name;
  Format format;
  bool calculation;
  bool listing;
  // What the help says of the format after its name; a format without a note shares
  // the next one's: "csv or json (UTF-8)".
  std::string_view helpNote;
};

constexpr FormatName formatNames[] = {
    {"text", Format::Text, false, true, ""},
    {"report", Format::Report, true, false, "(Shift-JIS, as the interactive report)"},
    {"csv", Format::Csv, true, true, ""},
    {"json", Format::Json, true, true, "(UTF-8)"},
    {"svg", Format::Svg, true, false, "(a chart of the elongation against the maximum temperature)"},
    {"pdf", Format::Pdf, true, false,
     "(the reports as printed, one a page, laid out by thermexp-pdf; not to a terminal)"},
};

constexpr bool namesFormat(const FormatName& entry, bool listing) {
  return listing ? entry.listing : entry.calculation;
}

// The names of the formats for a calculation or for the listing: "a, b or c".
constexpr void appendFormatChoice(ComposedText& out, bool listing) {
  std::size_t left = 0;
  for (const FormatName& entry : formatNames) left += namesFormat(entry, listing) ? 1 : 0;
  for (const FormatName& entry : formatNames) {
    if (!namesFormat(entry, listing)) continue;
    out.append(entry.name);
    if (--left > 1) out.append(", ");
    else if (left == 1) out.append(" or ");
  }
}

// The formats of a calculation with their notes, "a (note), b or c (note), or d
// (note)", and then those of the listing.
constexpr ComposedText formatHelp() {
  ComposedText out;
  std::size_t groups = 0;
  for (const FormatName& entry : formatNames)
    groups += entry.calculation && !entry.helpNote.empty() ? 1 : 0;
  bool grouped = false;  // the last name waits for the next one's note
  for (const FormatName& entry : formatNames) {
    if (!entry.calculation) continue;
    if (grouped) out.append(" or ");
    out.append(entry.name);
    grouped = entry.helpNote.empty();
    if (grouped) continue;
    out.append(" ");
    out.append(entry.helpNote);
    if (--groups > 1) out.append(", ");
    else if (groups == 1) out.append(", or ");
  }
  return out;
}

constexpr ComposedText listingFormatHelp() {
  ComposedText out;
  out.append("with --materials: ");
  appendFormatChoice(out, true);
  return out;
}

// The English word of the number of materials.
constexpr std::string_view numberWords[] = {
    "no",      "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen", "twenty"};
static_assert(calc::materialCount < std::size(numberWords), "no word for the number of materials");

// The help's options start their text at this column. No line of the help is longer
// than helpWidth columns; the wrapped paragraph of the formats keeps shorter.
constexpr std::size_t helpIndent = 31;
constexpr std::size_t helpWidth = 80;

constexpr ComposedText composeHelp() {
  ComposedText out;
  out.append(
      "Usage: thermexp                          the interactive calculator\n"
      "  or:  thermexp -m LIST -b T -l L -t LIST [-f FORMAT]\n"
      "  or:  thermexp [-m LIST] -a ALPHA [--name TEXT] -b T -l L -t LIST [-f FORMAT]\n"
      "  or:  thermexp --materials [-f FORMAT]\n"
      "  or:  thermexp joint ...                 a sealant joint's width (joint --help)\n"
      "  or:  thermexp --help | --version\n"
      "\n"
      "Computes how much a piece of building material grows when it warms from the\n"
      "reference temperature to each maximum temperature, one row for each material\n"
      "and maximum temperature, with the same arithmetic as the interactive report.\n"
      "\n"
      "  -m, --material=LIST          material numbers 1 to ");
  out.appendNumber(calc::materialCount);
  out.append(
      ", separated by commas,\n"
      "                               or all\n"
      "  -a, --coefficient=ALPHA      a material of your own: its coefficient of linear\n"
      "                               expansion per degree C (23.1e-6, 0.0000231),\n"
      "                               taken as the nearest single-precision value;\n"
      "                               its rows follow those of -m; repeat for more\n"
      "      --name=TEXT              the name of the -a before it (UTF-8, at most 30\n"
      "                               columns, a full-width character taking two);\n"
      "                               default \"coefficient ALPHA\"\n"
      "  -b, --base-temperature=T     the reference temperature, degrees C\n"
      "  -l, --base-length=L          the reference length, mm\n"
      "  -t, --max-temperature=LIST   maximum temperatures, degrees C, separated by\n"
      "                               commas, or one range FROM:TO:STEP\n"
      "  -f, --format=FORMAT          ");
  std::size_t column = helpIndent;
  out.appendWrapped(formatHelp().view(), helpIndent, helpWidth, column);
  out.append(";\n");
  for (column = 0; column < helpIndent; ++column) out.append(" ");
  out.appendWrapped(listingFormatHelp().view(), helpIndent, helpWidth, column);
  out.append("\n      --materials              list the ");
  out.append(numberWords[calc::materialCount]);
  out.append(
      " materials and their coefficients\n"
      "  -h, --help                   show this help and exit\n"
      "  -V, --version                show the version and exit\n"
      "\n"
      "A value is [sign] digits [. digits] with an optional exponent (e or E), at most\n"
      "100 bytes; each value of a range is handed on as a plain decimal, which must fit\n"
      "in 100 bytes too. A table has at most 10000000 rows, a chart at most 10000\n"
      "points for each material, a PDF at most 10000 reports. In the report and the\n"
      "PDF a name of your own must have a Shift-JIS form of at most 31 bytes.\n"
      "\n"
      "Exit status: 0 done, 1 a write failed, memory ran out or thermexp-pdf is missing\n"
      "or failed, 2 the command line was refused, 132 a result beyond single precision.\n");
  return out;
}

constexpr ComposedText composedHelp = composeHelp();

constexpr bool linesFit(std::string_view text, std::size_t width) {
  std::size_t column = 0;
  for (char c : text) {
    column = c == '\n' ? 0 : column + 1;
    if (column > width) return false;
  }
  return true;
}
static_assert(linesFit(composedHelp.view(), helpWidth), "a line of the help is too long");

}  // namespace

constexpr std::string_view helpText = composedHelp.view();

const char versionText[] = "thermexp 4.13\nLicense: MIT\n";

namespace {

// Whether text, after the first place where it says lead, gives limit in digits.
constexpr bool statesLimit(std::string_view text, std::string_view lead, std::uint64_t limit) {
  // The first occurrence decides, so a lead has to be long enough to find the right sentence.
  const std::size_t at = text.find(lead);
  if (at == std::string_view::npos) return false;
  std::uint64_t value = 0;
  std::size_t digits = 0;
  // Reading stops at the first byte that is not a digit: "at most 10000000 rows" yields 10000000,
  // and a line break ends a number just as a space does.
  for (std::size_t i = at + lead.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    ++digits;
  }
  // Without the digit count, a lead followed by no number would pass for a stated limit of 0.
  return digits > 0 && value == limit;
}
// The build stops here when a limit changes in the code but not in the help, or the other way
// round.
static_assert(statesLimit(helpText, "A table has at most ", maxRows));
static_assert(statesLimit(helpText, "a chart at most ", maxChartPoints));
static_assert(statesLimit(helpText, "a PDF at most ", maxPdfReports));

}  // namespace

// Shared by the range parse, where a single range is too long, and by the final check of materials
// times temperatures.
std::string tooManyRows() {
  return "the table would have more than " + std::to_string(maxRows) + " rows";
}

namespace {

// Codes for the long options that have no short letter. They are absent from shortOptions, so -M
// and -N are still refused as unknown; a new code must not equal a letter in use there.
constexpr int materialsOption = 'M';
constexpr int nameOption = 'N';

// The last entry, all null and zero, is the end mark getopt_long needs. A unique beginning of a
// name is accepted too: --base-t means --base-temperature, while --mat fits two names and is
// refused.
const option longOptions[] = {
    {"material", required_argument, nullptr, 'm'},
    {"base-temperature", required_argument, nullptr, 'b'},
    {"base-length", required_argument, nullptr, 'l'},
    {"max-temperature", required_argument, nullptr, 't'},
    {"coefficient", required_argument, nullptr, 'a'},
    {"name", required_argument, nullptr, nameOption},
    {"format", required_argument, nullptr, 'f'},
    {"materials", no_argument, nullptr, materialsOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Every argument in order (a leading '-': operands come as option 1); a leading
// ':' after it tells a missing argument from an unknown option.
constexpr char shortOptions[] = "-:m:b:l:t:a:f:hV";

const char* longNameOf(const option* options, int value) {
  for (const option* entry = options; entry->name != nullptr; ++entry)
    if (entry->val == value) return entry->name;
  return "";
}

}  // namespace

namespace {

// The length of the UTF-8 sequence at text, or 0 where it is not well formed.
std::size_t utf8Length(std::string_view text) {
  // The first byte is read without a length check, so text must not be empty; the loop in shown
  // guarantees that.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  std::size_t length;
  // The range allowed for the second byte, narrowed below for four lead bytes.
  unsigned char low = 0x80, high = 0xBF;
  if (first < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; 80 to BF are
  // continuation bytes and cannot start a sequence.
  if (first >= 0xC2 && first <= 0xDF) length = 2;
  else if (first >= 0xE0 && first <= 0xEF) length = 3;
  else if (first >= 0xF0 && first <= 0xF4) length = 4;
  else return 0;
  // After E0 a second byte below A0 would be an overlong form: E0 80 80 is refused, E0 A0 80 is
  // the first valid one. The F0 limit does the same for four bytes.
  if (first == 0xE0) low = 0xA0;
  // ED followed by A0 or more would encode a surrogate, which UTF-8 does not allow.
  if (first == 0xED) high = 0x9F;
  if (first == 0xF0) low = 0x90;
  // F4 90 and above would lie past U+10FFFF.
  if (first == 0xF4) high = 0x8F;
  // A sequence cut off by the end of the text is malformed; this also keeps the loop below inside
  // the view.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (byte(i) < low || byte(i) > high) return 0;
    // The narrowed range holds for the second byte alone; later bytes may be anything from 80 to
    // BF.
    low = 0x80;
    high = 0xBF;
  }
  return length;
}

// The text as given, for a message: control bytes and bytes that are not UTF-8 as
// \xNN.
std::string shown(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    const unsigned char first = static_cast<unsigned char>(text[0]);
    std::size_t length = utf8Length(text);
    if (length == 0 || first < 0x20 || first == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing null.
      char escaped[5];
      (void)std::snprintf(escaped, sizeof escaped, "\\x%02X", first);
      out += escaped;
      // One byte is consumed, not the length its lead byte promised, so the next byte is judged
      // afresh: a lone E3 81 becomes \xE3\x81, and a valid character after a bad byte is still
      // shown as itself.
      length = 1;
    } else {
      out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace

std::string quoted(std::string_view text) {
  // Appended in steps: g++ 12 at -O3 warns falsely (-Wrestrict) of "'" + shown(text).
  std::string out = "'";
  out += shown(text);
  out += '\'';
  return out;
}

// A value of the command line, converted as the dialogue converts a typed answer.
bool convertValue(std::string_view text, float& value) {
  // The text has to pass both steps: the syntax and length rules of parseDecimal first, then the
  // conversion to a float. The parsed decimal is dropped here; parseTemperatures parses again
  // where it needs the exact value.
  if (!parseDecimal(text)) return false;
  return textio::convertReal(text, 0, value) == 0;
}

// Empty parts are kept, so "1,,2" gives three parts and an empty text gives one. The callers rely
// on this to refuse stray separators. The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string_view> listItems(std::string_view text) {
  std::vector<std::string_view> items = split(text, ',');
  for (std::size_t i = 0; i < items.size(); ++i) {
    std::string_view& item = items[i];
    if (i > 0)
      while (!item.empty() && isBlank(item.front())) item.remove_prefix(1);
    if (i + 1 < items.size())
      while (!item.empty() && isBlank(item.back())) item.remove_suffix(1);
  }
  return items;
}

std::string emptyItemRefusal(std::string_view option, std::string_view text) {
  return "invalid value for --" + std::string(option) + ": " + quoted(text) + " (an empty item)";
}

std::string parseMaterials(std::string_view text, std::vector<std::int32_t>& materials) {
  materials.clear();
  if (text == "all") {
    for (const calc::MaterialFacts& material : calc::materialFacts) materials.push_back(material.number);
    return {};
  }
  const std::vector<std::string_view> items = listItems(text);
  for (std::string_view part : items) {
    if (part.empty() && items.size() > 1) return emptyItemRefusal("material", text);
    std::int32_t number = 0;
    bool digits = !part.empty() && part.size() <= 9;
    for (char c : part) {
      if (c < '0' || c > '9') digits = false;
      else if (digits) number = number * 10 + (c - '0');
    }
    if (!digits || number < 1 || number > calc::lastMaterial)
      return "invalid material " + quoted(part) + " (choose 1 to " +
             std::to_string(calc::lastMaterial) + ", or all)";
    materials.push_back(number);
  }
  return {};
}

std::string parseTemperatures(std::string_view text, Temperatures& temperatures,
                              std::string_view option) {
  temperatures = Temperatures{};
  if (text.find(':') != std::string_view::npos) {
    std::string refused =
        "invalid range " + quoted(text) + " (FROM:TO:STEP with STEP > 0 and FROM <= TO)";
    std::vector<std::string_view> parts = split(text, ':');
    if (parts.size() != 3) return refused;
    std::optional<Decimal> bounds[3];
    for (std::size_t i = 0; i < 3; ++i) {
      bounds[i] = parseDecimal(parts[i]);
      if (!bounds[i]) return refused;
    }
    // Every value of the range lies between FROM and TO; STEP must be a value too.
    for (std::string_view part : parts) {
      float ignored;
      if (!convertValue(part, ignored))
        return "invalid range " + quoted(text) + " (a value beyond single precision)";
    }
    DecimalRange::Fault fault;
    temperatures.range = DecimalRange::make(*bounds[0], *bounds[1], *bounds[2], maxRows, fault);
    switch (fault) {
      case DecimalRange::Fault::None:
        return {};
      case DecimalRange::Fault::TooLong:
        return "invalid range " + quoted(text) + " (a value would need more than 100 bytes)";
      case DecimalRange::Fault::TooMany:
        return tooManyRows();
      case DecimalRange::Fault::Invalid:
        break;
    }
    return refused;
  }
  const std::vector<std::string_view> items = listItems(text);
  for (std::string_view part : items) {
    if (part.empty() && items.size() > 1) return emptyItemRefusal(option, text);
    float value;
    if (!convertValue(part, value))
      return "invalid value for --" + std::string(option) + ": " + quoted(part);
    temperatures.values.push_back(value);
  }
  return {};
}

std::string parseFormat(std::string_view text, bool listing, Format& format) {
  for (const FormatName& entry : formatNames) {
    if (namesFormat(entry, listing) && entry.name == text) {
      format = entry.format;
      return {};
    }
  }
  ComposedText choice;
  appendFormatChoice(choice, listing);
  return "invalid format " + quoted(text) + " (choose " + std::string(choice.view()) + ")";
}

std::string parseCoefficient(std::string_view text, std::vector<OwnMaterial>& own) {
  const std::optional<float> coefficient = ownCoefficient(text);
  if (!coefficient) return "invalid coefficient " + quoted(text);
  own.push_back({*coefficient, catalogueCoefficientText(*coefficient),
                 "coefficient " + std::string(text), false});
  return {};
}

std::string parseName(std::string_view text, std::vector<OwnMaterial>& own) {
  if (own.empty()) return "--name must follow the --coefficient (-a) that it names";
  OwnMaterial& material = own.back();
  if (material.nameGiven) return "--name given twice for one --coefficient (-a)";
  const std::optional<std::size_t> columns = displayColumns(text);
  if (text.empty() || !columns || *columns > nameColumns)
    return "invalid name " + quoted(text) + " (1 to 30 columns of UTF-8 text, no control characters)";
  material.name = text;
  material.nameGiven = true;
  return {};
}

std::string checkReportNames(const std::vector<OwnMaterial>& own) {
  for (const OwnMaterial& material : own) {
    const std::optional<std::string> bytes = shiftJisName(material.name);
    if (!bytes)
      return "the name " + quoted(material.name) +
             " has a character that the report cannot write in Shift-JIS (give -f csv, json "
             "or svg, or another --name)";
    // Only the default name can be too long: a given one has at most 30 columns,
    // and no character has more bytes than columns.
    if (bytes->size() > reportNameBytes && !material.nameGiven)
      return "the default name " + quoted(material.name) +
             " is too long for the report (at most 31 bytes in Shift-JIS; give --name, or -f "
             "csv, json or svg)";
    if (bytes->size() > reportNameBytes)
      return "the name " + quoted(material.name) +
             " is too long for the report (at most 31 bytes in Shift-JIS, as the longest "
             "catalogue name)";
  }
  return {};
}

namespace {

// A first look for --materials, which decides the formats that -f may name.
bool listsMaterials(int argc, char* argv[]) {
  bool listing = false;
  // In glibc, 0 rather than 1 also resets getopt's hidden position inside a bundle of short
  // options, so a new scan starts clean.
  optind = 0;
  // Errors are passed over here because the second scan meets them again and reports them. Using
  // the same tables matters: in "--name --materials" the second word is the name's argument in
  // both scans, not a request for the listing.
  for (int c; (c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1;)
    if (c == materialsOption) listing = true;
  return listing;
}

}  // namespace

std::string malformedRefusal(const option* options, int c, std::string_view argument) {
  const bool longForm = argument.substr(0, 2) == "--";
  if (c == 1) return "unexpected argument " + quoted(optarg);
  if (c == ':') {
    if (longForm) return "option '--" + std::string(longNameOf(options, optopt)) + "' requires an argument";
    return "option requires an argument -- " + quoted(std::string(1, static_cast<char>(optopt)));
  }
  if (longForm && optopt != 0)
    return "option '--" + std::string(longNameOf(options, optopt)) + "' doesn't allow an argument";
  if (longForm || optopt == 0) return "unrecognized option " + quoted(argument);
  return "invalid option -- " + quoted(std::string(1, static_cast<char>(optopt)));
}

namespace {

// The calculation's options that the arguments gave.
struct GivenOptions {
  // Kept apart from the request because its numbers cannot show whether they were given: 0 is an
  // accepted base temperature.
  bool material = false, baseTemperature = false, baseLength = false, maxTemperature = false;
  bool any = false;  // any of them, -a or --name
};

// Why a complete request of a calculation is refused: an option it needs left out,
// a table beyond its limits, or a name of one's own that its format cannot show.
// Empty when it is not.
std::string calculationRefusal(const Request& request, const GivenOptions& given) {
  if (!given.material && request.ownMaterials.empty())
    return "missing option --material (-m) or --coefficient (-a)";
  if (!given.baseTemperature) return "missing option --base-temperature (-b)";
  if (!given.baseLength) return "missing option --base-length (-l)";
  if (!given.maxTemperature) return "missing option --max-temperature (-t)";
  // At least 1, since the check above ensures that -t was parsed: a list has one part or more, and
  // a valid range contains FROM. The divisions below depend on it.
  const auto points = request.maxTemperatures.count();
  // Dividing the limit avoids a product that could overflow, and gives the same answer: for 3
  // materials and 4000000 temperatures, 10000000 / 4000000 is 2, and 3 > 2 refuses the 12000000
  // rows.
  if (request.materialCount() > maxRows / points) return tooManyRows();
  // The chart's limit applies to each material's line, so the number of materials does not enter.
  if (request.format == Format::Svg && points > maxChartPoints)
    return "the chart would have more than 10000 points per material";
  // With more temperatures than the limit the quotient is 0, and a single material is already too
  // many.
  if (request.format == Format::Pdf && request.materialCount() > maxPdfReports / points)
    return "the PDF would have more than 10000 reports";
  if (request.format == Format::Report || request.format == Format::Pdf)
    return checkReportNames(request.ownMaterials);
  return {};
}

}  // namespace

std::variant<Request, Refusal> parseArguments(int argc, char* argv[]) {
  opterr = 0;
  const bool listing = listsMaterials(argc, argv);
  Request request;
  request.format = listing ? Format::Text : Format::Report;
  GivenOptions given;
  optind = 0;
  for (int before = 1, c; (c = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1;
       before = optind) {
    // The argument that this option came from: getopt_long moves optind past an
    // argument only once it is done with it, so while a bundle such as -qx is being
    // read, optind still stands at it. (No argument is moved: '-' keeps the order.)
    const std::string_view argument = argv[before] != nullptr ? argv[before] : "";
    std::string refusal;
    switch (c) {
      case 1:
      case '?':
      case ':':
        refusal = malformedRefusal(longOptions, c, argument);
        break;
      case 'm':
        given.material = given.any = true;
        refusal = parseMaterials(optarg, request.materials);
        break;
      case 'b':
        given.baseTemperature = given.any = true;
        if (!convertValue(optarg, request.baseTemperature))
          refusal = "invalid value for --base-temperature: " + quoted(optarg);
        break;
      case 'l':
        given.baseLength = given.any = true;
        if (!convertValue(optarg, request.baseLength))
          refusal = "invalid value for --base-length: " + quoted(optarg);
        break;
      case 't':
        given.maxTemperature = given.any = true;
        refusal = parseTemperatures(optarg, request.maxTemperatures, "max-temperature");
        break;
      case 'a':
        given.any = true;
        refusal = parseCoefficient(optarg, request.ownMaterials);
        break;
      case nameOption:
        given.any = true;
        refusal = parseName(optarg, request.ownMaterials);
        break;
      case 'f':
        refusal = parseFormat(optarg, listing, request.format);
        break;
      case materialsOption:
        break;
      case 'h':
        request.action = Request::Action::Help;
        return request;
      case 'V':
        request.action = Request::Action::Version;
        return request;
    }
    if (!refusal.empty()) return Refusal{refusal};
  }
  // Operands after "--".
  if (optind < argc) return Refusal{"unexpected argument " + quoted(argv[optind])};

  if (listing) {
    if (given.any) return Refusal{"--materials takes no calculation options"};
    request.action = Request::Action::ListMaterials;
    return request;
  }
  std::string refusal = calculationRefusal(request, given);
  if (!refusal.empty()) return Refusal{refusal};
  return request;
}

}  // namespace cli

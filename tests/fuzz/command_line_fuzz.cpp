// Fuzz target: the command line, cli::parseArguments and cli::runCommandLine on the
// fake platform (which serves as the raw platform too, as in the program's tests).
//
// Input: the words after the program's name, separated by NUL bytes (an empty
// input: no word); words that start with "joint" are left to joint_options_fuzz.
//
// Invariants: the same words parse the same way twice; a request is consistent
// (materials 1..11 and at least one of the catalogue's or of one's own for a
// calculation, at most 10000000 rows, a chart of at most 10000 points per material,
// a PDF of at most 10000 reports, finite values, a coefficient of one's own finite,
// not negative and its text, a name of at most 30 columns without control characters
// that the report can write where the report or the PDF is asked for, a format the
// action can have, a range whose values come in order and as its own texts give them, each
// the plain text of its value in at most 100 bytes); a refusal is one line of
// well-formed UTF-8 without control bytes, and the run ends with status 2, nothing
// on standard output and exactly "thermexp: MESSAGE" and "Try 'thermexp --help'
// for more information." on standard error. A request of at
// most 1000 rows is run too (but for a PDF, which would start the filter): it ends with 0 (standard error empty; the help and
// version texts, the listing, the table with a row for each material and
// temperature, in order, each row's figures those of the calculation) or, for a
// calculation, 132 with the overflow report alone.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "calc/calculation.h"
#include "calc/catalogue.h"
#include "calc/report.h"
#include "cli/decimal.h"
#include "cli/one_shot.h"
#include "cli/options.h"
#include "cli/own_material.h"
#include "records/channel.h"
#include "records/field_conversion.h"
#include "records/output.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/support/fake_platform.h"

namespace {

using cli::Format;
using cli::Request;
using fuzzing::escaped;

constexpr std::uint64_t largestRunRows = 1000;
constexpr std::size_t mostWords = 256;

// An argument vector of its own for each parse.
struct Arguments {
  explicit Arguments(const std::vector<std::string>& givenWords) : words(givenWords) {
    words.insert(words.begin(), "thermexp");
    for (std::string& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
  }
  int count() const { return static_cast<int>(words.size()); }
  std::vector<std::string> words;
  std::vector<char*> pointers;
};

std::uint32_t bitsOf(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

float valueOf(const std::string& text) {
  float value = 0;
  FUZZ_CHECK(textio::convertReal(text, 0, value) == 0,
             "a range value '" + text + "' does not convert");
  return value;
}

// The maximum temperatures in the order of the rows (only for a small table).
std::vector<float> temperaturesOf(const Request& request) {
  if (!request.maxTemperatures.range) return request.maxTemperatures.values;
  std::vector<float> values;
  for (std::uint64_t i = 0; i < request.maxTemperatures.range->count(); ++i)
    values.push_back(valueOf(request.maxTemperatures.range->text(i)));
  return values;
}

bool wellFormedLine(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char first = static_cast<unsigned char>(text[i]);
    if (first < 0x20 || first == 0x7F) return false;
    int length = first < 0x80                     ? 1
                 : first >= 0xC2 && first <= 0xDF ? 2
                 : first >= 0xE0 && first <= 0xEF ? 3
                 : first >= 0xF0 && first <= 0xF4 ? 4
                                                  : 0;
    if (length == 0 || i + length > text.size()) return false;
    unsigned char low = first == 0xE0 ? 0xA0 : first == 0xF0 ? 0x90 : 0x80;
    unsigned char high = first == 0xED ? 0x9F : first == 0xF4 ? 0x8F : 0xBF;
    for (int k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if (next < low || next > high) return false;
      low = 0x80;
      high = 0xBF;
    }
    i += length;
  }
  return true;
}

// [-]digits[.digits]: a 0 before the point below 1 and no other leading zero, no
// zero at the end after the point, 0 for zero and never -0; at most 100 bytes.
bool isPlainText(std::string_view text) {
  if (text.size() > 100) return false;
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  auto digits = [](std::string_view part) {
    return part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (whole.empty() || !digits(whole) || !digits(fraction)) return false;
  if (whole.size() > 1 && whole.front() == '0') return false;
  if (point != std::string_view::npos && (fraction.empty() || fraction.back() == '0')) return false;
  return !(negative && whole == "0" && fraction.empty());
}

void checkRequest(const Request& request) {
  switch (request.action) {
    case Request::Action::Help:
    case Request::Action::Version:
      return;
    case Request::Action::ListMaterials:
      FUZZ_CHECK(request.format == Format::Text || request.format == Format::Csv ||
                 request.format == Format::Json);
      FUZZ_CHECK(request.materials.empty() && request.maxTemperatures.count() == 0,
                 "a listing with calculation options");
      return;
    case Request::Action::Calculate:
      break;
  }
  FUZZ_CHECK(request.format != Format::Text, "a table in the listing's format");
  FUZZ_CHECK(request.materialCount() > 0, "a calculation without a material");
  for (const cli::OwnMaterial& own : request.ownMaterials) {
    FUZZ_CHECK(std::isfinite(own.coefficient) && bitsOf(own.coefficient) < 0x80000000u,
               "a coefficient of one's own " + std::to_string(own.coefficient));
    FUZZ_CHECK(own.coefficientText == cli::catalogueCoefficientText(own.coefficient),
               "coefficient text " + own.coefficientText);
    FUZZ_CHECK(!own.name.empty(), "an empty name");
    if (!own.name.starts_with("coefficient ")) {
      const std::optional<std::size_t> columns = cli::displayColumns(own.name);
      FUZZ_CHECK(columns && *columns <= cli::nameColumns, "name '" + escaped(own.name) + "'");
    }
    if (request.format == Format::Report || request.format == Format::Pdf) {
      const std::optional<std::string> bytes = cli::shiftJisName(own.name);
      FUZZ_CHECK(bytes && bytes->size() <= cli::reportNameBytes,
                 "a report of the name '" + escaped(own.name) + "'");
    }
  }
  for (std::int32_t number : request.materials)
    FUZZ_CHECK(number >= 1 && number <= 11 && calc::findMaterial(number) != nullptr,
               "material " + std::to_string(number));
  FUZZ_CHECK(std::isfinite(request.baseTemperature) && std::isfinite(request.baseLength));
  const std::uint64_t count = request.maxTemperatures.count();
  FUZZ_CHECK(count >= 1, "a calculation without a maximum temperature");
  FUZZ_CHECK(count <= cli::maxRows && request.materialCount() <= cli::maxRows / count,
             std::to_string(request.materialCount()) + " materials, " + std::to_string(count) +
                 " temperatures");
  if (request.format == Format::Svg)
    FUZZ_CHECK(count <= cli::maxChartPoints, "a chart of " + std::to_string(count) + " points");
  if (request.format == Format::Pdf)
    FUZZ_CHECK(request.materialCount() * count <= cli::maxPdfReports, "a PDF of too many reports");
  for (float value : request.maxTemperatures.values) FUZZ_CHECK(std::isfinite(value));
  if (!request.maxTemperatures.range || count > largestRunRows) return;
  // A range's iteration gives its texts, each a value the command line takes, in order.
  cli::DecimalRange range = *request.maxTemperatures.range;
  float previous = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::string text = i == 0 ? range.first() : range.next();
    FUZZ_CHECK(text == range.text(i),
               "value " + std::to_string(i) + ": '" + text + "', not '" + range.text(i) + "'");
    FUZZ_CHECK(cli::parseDecimal(text).has_value(), "range value '" + text + "'");
    FUZZ_CHECK(isPlainText(text), "range value '" + text + "' is not plain");
    const float value = valueOf(text);
    FUZZ_CHECK(std::isfinite(value) && (i == 0 || value >= previous),
               "range value '" + text + "' out of order");
    previous = value;
  }
}

void checkSameParse(const std::variant<Request, cli::Refusal>& first,
                    const std::variant<Request, cli::Refusal>& second) {
  FUZZ_CHECK(first.index() == second.index(), "a second parse of the same words differs");
  if (const auto* refusal = std::get_if<cli::Refusal>(&first)) {
    FUZZ_CHECK(refusal->message == std::get<cli::Refusal>(second).message,
               "a second parse refuses otherwise");
    return;
  }
  const Request& a = std::get<Request>(first);
  const Request& b = std::get<Request>(second);
  FUZZ_CHECK(a.action == b.action && a.materials == b.materials && a.format == b.format &&
                 bitsOf(a.baseTemperature) == bitsOf(b.baseTemperature) &&
                 bitsOf(a.baseLength) == bitsOf(b.baseLength) &&
                 a.maxTemperatures.count() == b.maxTemperatures.count() &&
                 a.maxTemperatures.values.size() == b.maxTemperatures.values.size() &&
                 a.maxTemperatures.range.has_value() == b.maxTemperatures.range.has_value(),
             "a second parse gives another request");
  for (std::size_t i = 0; i < a.maxTemperatures.values.size(); ++i)
    FUZZ_CHECK(bitsOf(a.maxTemperatures.values[i]) == bitsOf(b.maxTemperatures.values[i]));
  FUZZ_CHECK(a.ownMaterials.size() == b.ownMaterials.size(), "a second parse of -a differs");
  for (std::size_t i = 0; i < a.ownMaterials.size(); ++i)
    FUZZ_CHECK(bitsOf(a.ownMaterials[i].coefficient) == bitsOf(b.ownMaterials[i].coefficient) &&
                   a.ownMaterials[i].name == b.ownMaterials[i].name,
               "a second parse of -a differs");
  if (a.maxTemperatures.range && a.maxTemperatures.count() > 0)
    FUZZ_CHECK(a.maxTemperatures.range->text(0) == b.maxTemperatures.range->text(0));
}

std::size_t occurrences(std::string_view text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

float floatOf(std::string_view text) {
  float value = 0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  FUZZ_CHECK(result.ec == std::errc() && result.ptr == text.data() + text.size(),
             "a csv figure '" + escaped(text) + "'");
  return value;
}

// Each row of the csv table against the calculation of its material and temperature.
void checkCsvTable(const Request& request, std::string_view out) {
  FUZZ_CHECK(!out.empty() && out.back() == '\n', "the csv table does not end its last line");
  const std::vector<std::string_view> lines = split(out.substr(0, out.size() - 1), '\n');
  const std::vector<float> temperatures = temperaturesOf(request);
  FUZZ_CHECK(lines.size() == 1 + request.materialCount() * temperatures.size(),
             std::to_string(lines.size()) + " csv lines");
  // The catalogue's materials, then one's own (number 0, written as an empty cell).
  std::vector<std::pair<std::int32_t, float>> materials;
  for (std::int32_t number : request.materials)
    materials.emplace_back(number, calc::findMaterial(number)->coefficient);
  for (const cli::OwnMaterial& own : request.ownMaterials) materials.emplace_back(0, own.coefficient);
  std::size_t row = 1;
  for (const auto& [number, coefficient] : materials) {
    for (float temperature : temperatures) {
      // A name of one's own may hold a comma: the figures are the last six cells.
      std::vector<std::string_view> cells = split(lines[row], ',');
      FUZZ_CHECK(cells.size() >= 8, "csv row '" + escaped(lines[row]) + "'");
      cells.erase(cells.begin() + 1, cells.end() - 6);
      calc::CalcState state{};
      state.baseTemperature = request.baseTemperature;
      state.baseLength = request.baseLength;
      state.materialNo = number;
      state.coefficient = coefficient;
      state.maxTemperature = temperature;
      calc::computeExpansion(state);
      const float expected[] = {coefficient,          state.baseTemperature, state.baseLength,
                                state.maxTemperature, state.hotLength,       state.elongation};
      FUZZ_CHECK(cells[0] == (number == 0 ? std::string() : std::to_string(number)),
                 "csv row " + std::to_string(row) + " of material " + std::string(cells[0]));
      for (std::size_t i = 0; i < 6; ++i)
        FUZZ_CHECK(bitsOf(floatOf(cells[1 + i])) == bitsOf(expected[i]),
                   "csv row " + std::to_string(row) + " figure " + std::to_string(i + 1) + " '" +
                       std::string(cells[1 + i]) + "'");
      ++row;
    }
  }
}

void checkRun(const Request& request, int status, const std::string& out,
              const std::string& errors) {
  if (request.action == Request::Action::Calculate && status == 132) {
    FUZZ_CHECK(out.empty(), "rows before the overflow report");
    FUZZ_CHECK(errors == "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n",
               "standard error '" + escaped(errors) + "'");
    return;
  }
  FUZZ_CHECK(status == 0,
             "status " + std::to_string(status) + ", standard error '" + escaped(errors) + "'");
  FUZZ_CHECK(errors.empty(), "standard error '" + escaped(errors) + "'");
  switch (request.action) {
    case Request::Action::Help:
      FUZZ_CHECK(out == cli::helpText);
      return;
    case Request::Action::Version:
      FUZZ_CHECK(out == cli::versionText);
      return;
    case Request::Action::ListMaterials:
      if (request.format == Format::Csv) {
        FUZZ_CHECK(occurrences(out, "\n") == 1 + calc::materialCatalogue.size());
      } else if (request.format == Format::Json) {
        FUZZ_CHECK(occurrences(out, "{\"material\":") == calc::materialCatalogue.size());
      } else {
        for (const calc::MaterialEntry& entry : calc::materialCatalogue)
          FUZZ_CHECK(out.find(entry.screenRows[0]) != std::string::npos,
                     "material " + std::to_string(entry.number) + " not listed");
      }
      return;
    case Request::Action::Calculate:
      break;
  }
  const std::size_t rows = request.materialCount() * request.maxTemperatures.count();
  switch (request.format) {
    case Format::Csv:
      checkCsvTable(request, out);
      break;
    case Format::Json: {
      FUZZ_CHECK(out.starts_with("[\n") && out.ends_with("]\n"),
                 "json '" + escaped(out.substr(0, 80)) + "'");
      // The rows' materials, in order.
      std::string seen, expected;
      constexpr std::string_view key = "{\"material\":";
      for (std::size_t at = out.find(key); at != std::string::npos; at = out.find(key, at + 1))
        seen += out.substr(at + key.size(), out.find(',', at) - at - key.size()) + " ";
      for (std::int32_t number : request.materials)
        for (std::uint64_t i = 0; i < request.maxTemperatures.count(); ++i)
          expected += std::to_string(number) + " ";
      for (std::size_t own = 0; own < request.ownMaterials.size(); ++own)
        for (std::uint64_t i = 0; i < request.maxTemperatures.count(); ++i) expected += "null ";
      FUZZ_CHECK(seen == expected, "json rows of materials " + seen);
      break;
    }
    case Format::Report: {
      const std::string_view header = std::get<textio::TextItem>(calc::reportHeaderLayout[2]).text;
      FUZZ_CHECK(occurrences(out, header) == rows, "reports");
      break;
    }
    default:  // the chart
      FUZZ_CHECK(out.starts_with("<?xml") && out.ends_with("</svg>\n"),
                 "chart '" + escaped(out.substr(0, 80)) + "'");
      break;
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

  // A first word "joint" is the joint's command line, which its own target runs.
  if (!words.empty() && words.front() == "joint") return 0;

  Arguments first(words), second(words);
  const std::variant<Request, cli::Refusal> parsed =
      cli::parseArguments(first.count(), first.pointers.data());
  checkSameParse(parsed, cli::parseArguments(second.count(), second.pointers.data()));

  const cli::Refusal* refusal = std::get_if<cli::Refusal>(&parsed);
  if (refusal != nullptr) {
    FUZZ_CHECK(!refusal->message.empty() && wellFormedLine(refusal->message),
               "refusal '" + escaped(refusal->message) + "'");
  } else {
    const Request& request = std::get<Request>(parsed);
    checkRequest(request);
    if (request.action == Request::Action::Calculate &&
        (request.materialCount() * request.maxTemperatures.count() > largestRunRows ||
         request.format == Format::Pdf))
      return 0;
  }

  testing_support::FakePlatform fake;
  textio::usePlatform(fake);
  textio::setUpConsole();
  Arguments run(words);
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
                             "\nTry 'thermexp --help' for more information.\n",
               "standard error '" + escaped(errors) + "'");
  } else {
    checkRun(std::get<Request>(parsed), status, out, errors);
  }
  return 0;
}

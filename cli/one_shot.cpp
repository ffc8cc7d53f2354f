#include "cli/one_shot.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "calc/calculation.h"
#include "calc/catalogue.h"
#include "cli/joint.h"
#include "cli/parallel_rows.h"
#include "cli/pdf_output.h"
#include "cli/svg_chart.h"
#include "cli/table_writers.h"
#include "records/field_conversion.h"
#include "records/output.h"
#include "records/program_end.h"

namespace cli {

namespace {

void writeRaw(textio::Platform& raw, int handle, std::string_view text) {
  RawOutput out(raw);
  if (handle == textio::standardOutput) {
    out.append(text);
    out.flush();
    return;
  }
  textio::writeWhole(raw, handle, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

float valueOf(const std::string& text) {
  float value = 0;
  textio::convertReal(text, 0, value);
  return value;
}

// The results are monotonic in the maximum temperature: when neither end overflows,
// no row can. An overflow ends the run with the math failure report before any row.
// Gives the ends of the temperatures and of the elongations, for the chart's scales:
// the temperatures exactly as the request gives them, the elongations as the table
// writes them, and each line's elongations at both ends.
ChartFrame frameOf(const Request& request, const std::vector<Material>& materials) {
  const Temperatures& temperatures = request.maxTemperatures;
  ChartFrame frame;
  float lowestTemperature = 0;
  float highestTemperature = 0;
  if (temperatures.range) {
    frame.lowestTemperature = temperatures.range->text(0);
    frame.highestTemperature = temperatures.range->text(temperatures.range->count() - 1);
    lowestTemperature = valueOf(frame.lowestTemperature);
    highestTemperature = valueOf(frame.highestTemperature);
  } else {
    // The list's own values: the shortest text of the largest float reads back as a
    // value beyond single precision, which the conversion refuses.
    auto [low, high] = std::minmax_element(temperatures.values.begin(), temperatures.values.end());
    frame.lowestTemperature = numberText(*low);
    frame.highestTemperature = numberText(*high);
    lowestTemperature = *low;
    highestTemperature = *high;
  }
  auto elongationAt = [&](const Material& entry, float temperature) {
    return calc::expansionOf(rowConditions(request, entry, temperature)).elongation;
  };
  float lowestElongation = 0, highestElongation = 0;
  for (const Material& entry : materials) {
    const ChartLine line{entry.key, elongationAt(entry, lowestTemperature),
                         elongationAt(entry, highestTemperature)};
    const auto [low, high] = std::minmax(line.lowestEnd, line.highestEnd);
    lowestElongation = frame.lines.empty() ? low : std::min(lowestElongation, low);
    highestElongation = frame.lines.empty() ? high : std::max(highestElongation, high);
    frame.lines.push_back(line);
  }
  frame.lowestElongation = numberText(lowestElongation);
  frame.highestElongation = numberText(highestElongation);
  frame.baseTemperature = request.baseTemperature;
  frame.baseLength = request.baseLength;
  frame.pointsPerLine = temperatures.count();
  frame.materials = materials;
  return frame;
}

void writeTable(const Request& request, const std::vector<Material>& materials,
                TableWriter& writer) {
  std::optional<DecimalRange> range = request.maxTemperatures.range;
  for (const Material& entry : materials) {
    calc::ExpansionConditions conditions = rowConditions(request, entry, 0);
    const calc::Expansion expansion(conditions);
    auto writeRow = [&](float temperature) {
      conditions.maxTemperature = temperature;
      writer.row(entry, conditions, expansion.at(temperature));
    };
    if (range) {
      writeRow(range->firstFloat());
      for (std::uint64_t i = 1; i < range->count(); ++i) writeRow(range->nextFloat());
    } else {
      for (float temperature : request.maxTemperatures.values) writeRow(temperature);
    }
  }
  writer.finish();
}

// The report and the material text reach standard output through the text layer.
// One guard for the process, made again only when a new platform has been set.
void prepareStandardOutput() {
  static std::optional<StandardOutputGuard> guard;
  if (!guard || &textio::platform() != &*guard) {
    guard.emplace(textio::platform());
    textio::usePlatform(*guard);
  }
}

// Carries out a parsed request; never returns.
[[noreturn]] void runRequest(const Request& request, textio::Platform& raw,
                             const calc::Texts& texts) {
  prepareStandardOutput();
  switch (request.action) {
    case Request::Action::Help:
      writeRaw(raw, textio::standardOutput, helpText);
      textio::endProcessOn(raw, 0);
    case Request::Action::Version:
      writeRaw(raw, textio::standardOutput, versionText);
      textio::endProcessOn(raw, 0);
    case Request::Action::ListMaterials: {
      if (request.format == Format::Text) {
        writeMaterialsText(texts);
        textio::endProgram(0);
      }
      auto out = std::make_unique<RawOutput>(raw);
      if (request.format == Format::Csv) writeMaterialsCsv(texts, *out);
      else writeMaterialsJson(texts, *out);
      textio::endProcessOn(raw, 0);
    }
    case Request::Action::Calculate:
      break;
  }
  const std::vector<Material> materials = materialsOf(texts, request);
  // Made for every format, before any row: a table with a result beyond single
  // precision has one at an end of its range, so it ends here, with nothing written.
  const ChartFrame frame = frameOf(request, materials);
  if (request.format == Format::Report) {
    ReportWriter writer(texts);
    writeTable(request, materials, writer);
    textio::endProgram(0);
  }
  auto out = std::make_unique<RawOutput>(raw);
  if (request.format == Format::Pdf) {
    PdfWriter writer(raw, *out, texts);
    writeTable(request, materials, writer);
    textio::endProcessOn(raw, 0);
  }
  if (request.format == Format::Csv) {
    CsvWriter writer(*out);
    if (writeRowsOnThreads(raw, request, materials, false, *out)) writer.finish();
    else writeTable(request, materials, writer);
  } else if (request.format == Format::Svg) {
    SvgWriter writer(*out, frame);
    writeTable(request, materials, writer);
  } else {
    JsonWriter writer(*out);
    if (writeRowsOnThreads(raw, request, materials, true, *out)) {
      writer.rowsWrittenApart(request.maxTemperatures.count() * materials.size());
      writer.finish();
    } else {
      writeTable(request, materials, writer);
    }
  }
  textio::endProcessOn(raw, 0);
}

}  // namespace

ChartFrame chartFrame(const calc::Texts& texts, const Request& request) {
  return frameOf(request, materialsOf(texts, request));
}

void writeTable(const calc::Texts& texts, const Request& request, TableWriter& writer) {
  writeTable(request, materialsOf(texts, request), writer);
}

void runCommandLine(int argc, char* argv[], textio::Platform& raw, const calc::Texts& texts) {
  try {
    if (argc > 1 && std::string_view(argv[1]) == "joint") {
      prepareStandardOutput();
      runJointCommand(argc - 1, argv + 1, raw, texts);
    }
    std::variant<Request, Refusal> parsed = parseArguments(argc, argv);
    if (const Refusal* refusal = std::get_if<Refusal>(&parsed)) {
      std::string message = "thermexp: " + refusal->message +
                            "\nTry 'thermexp --help' for more information.\n";
      writeRaw(raw, textio::standardError, message);
      textio::endProcessOn(raw, 2);
    }
    runRequest(std::get<Request>(parsed), raw, texts);
  } catch (const std::bad_alloc&) {
    // Nothing more is allocated on the way out.
    static constexpr char message[] = "thermexp: out of memory\n";
    textio::writeAll(textio::standardError, message);
    textio::endProcessOn(raw, 1);
  }
}

}  // namespace cli

// The command line's run: a request becomes its table, row by row, computed by the
// dialogue's own calculation.
#pragma once

#include "calc/program_texts.h"
#include "calc/texts.h"
#include "cli/options.h"
#include "cli/svg_chart.h"
#include "cli/table_writers.h"
#include "door/platform.h"

namespace cli {

// Parses the arguments and carries the request out with the texts given (the
// program's own unless told); never returns. raw is the platform whose standard
// output and error take csv, json, help and messages as they are; the report and
// text formats go through the text layer's console. Needs the arithmetic and the
// console set up.
[[noreturn]] void runCommandLine(int argc, char* argv[], textio::Platform& raw,
                                 const calc::Texts& texts = calc::runningTexts);

// The ends of a calculation's table, for the chart's scales, computed as a run does
// before its first row. An overflow at either end ends the program with the math
// failure report, as a run of the request would; it needs the arithmetic set up.
ChartFrame chartFrame(const calc::Texts& texts, const Request& request);

// The rows of a calculation (request.action is Calculate) handed to writer, the
// catalogue's materials first, then writer.finish(): a caller can write the csv, the
// report and the chart of one parsed request, each with its own writer.
void writeTable(const calc::Texts& texts, const Request& request, TableWriter& writer);

}  // namespace cli

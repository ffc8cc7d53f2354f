// The command line's run: a request becomes its table, row by row, computed by the
// dialogue's own calculation.
#pragma once

#include "cli/options.h"
#include "textio/platform.h"

namespace cli {

// Parses the arguments and carries the request out; never returns. raw is the
// platform whose standard output and error take csv, json, help and messages as
// they are; the report and text formats go through the text layer's console.
// Needs the arithmetic and the console set up.
[[noreturn]] void runCommandLine(int argc, char* argv[], textio::Platform& raw);

// Carries out a parsed request; never returns.
[[noreturn]] void runRequest(const Request& request, textio::Platform& raw);

}  // namespace cli

// Every end of the program: the stop, the failure reports, and program end.
#pragma once

#include "records/failures.h"
#include "records/statement.h"

namespace textio {

// Writes the stop text and ends the program with status 0.
[[noreturn]] void stop();
// Closes a connected printer, then the console's open line, and ends the process.
[[noreturn]] void endProgram(int status);
// Reports a run-time failure of the failure table on standard error; exit status 1.
[[noreturn]] void reportRunTimeFailure(int number, StatementWord word, const char* channelName);
// Reports failure 6700 (no memory) in the statement that was running and ends the
// program, with status 1; needs no memory itself. A print job that cannot be
// completed for want of memory is given up.
[[noreturn]] void reportOutOfMemory();
// Reports floating-point condition 1..12 on standard error; exit status 128 + n.
[[noreturn]] void reportMathFailure(int condition);

}  // namespace textio

// Every end of the program: the stop, the failure reports, and program end.
#pragma once

#include "records/failures.h"

namespace textio {

enum class StatementWord { Read, Write, Open, Close };

// Writes the stop text and ends the program with status 0.
[[noreturn]] void stop();
// Closes a connected printer, then the console's open line, and ends the process.
[[noreturn]] void endProgram(int status);
// Reports a run-time failure of the failure table on standard error; exit status 1.
[[noreturn]] void reportRunTimeFailure(int number, StatementWord word, const char* channelName);
// The statement that runs now, which a failure for want of memory names: each output
// and input statement, connection and release says so as it starts. Before the
// first, the first output statement on the console.
void noteStatement(StatementWord word, const char* channelName);
// Reports failure 6700 (no memory) in the statement that was running and ends the
// program, with status 1; needs no memory itself. A print job that cannot be
// completed for want of memory is given up.
[[noreturn]] void reportOutOfMemory();
// Reports floating-point condition 1..12 on standard error; exit status 128 + n.
[[noreturn]] void reportMathFailure(int condition);

}  // namespace textio

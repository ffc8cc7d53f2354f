// The pause between screens, and the command that a line typed there runs.
#pragma once

#include <string>

namespace textio {

// Writes the pause text, reads one line from standard input and runs it as a
// command when it holds two bytes or more. From a file that has ended, ends the
// program with the failure report.
void pause();

// Runs a command line typed at a pause through the command interpreter.
void runCommand(const std::string& line);

}  // namespace textio

// `thermexp joint`: the joint's table (cli/joint_table.h) in the format asked for.
#pragma once

#include "calc/texts.h"
#include "cli/joint_table.h"
#include "door/platform.h"

namespace cli {

// Carries out `thermexp joint` with the words after "joint" (argv[0] is "joint");
// never returns. raw as runCommandLine takes it.
[[noreturn]] void runJointCommand(int argc, char* argv[], textio::Platform& raw,
                                  const calc::Texts& texts);

}  // namespace cli

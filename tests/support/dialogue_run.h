// Runs the whole dialogue on a fake platform, as the program would on the real one.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fake_platform.h"

namespace testing_support {

struct DialogueResult {
  int status = -1;  // the exit status the dialogue ended with
  std::string output;
  std::string errorOutput;
  std::vector<std::string> printJobs;
};

// Installs fake (its input and terminals already scripted), sets up the arithmetic
// and the console on it, and runs the dialogue until the program ends.
DialogueResult runDialogueOn(FakePlatform& fake);

}  // namespace testing_support

// The command line run on the fake platform of a console test, as a shell would
// start it: an argument vector of words with the program's name first, the status
// it ends with and what it wrote.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/one_shot.h"
#include "tests/support/console_test.h"
#include "tests/support/fake_platform.h"

namespace testing_support {

// The words after the program's name as main gets them: argc, and argv ending in a
// null pointer. It points into its own words, so it is neither copied nor moved.
class ArgumentVector {
 public:
  explicit ArgumentVector(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "thermexp");
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int count() const { return static_cast<int>(words_.size()); }
  char** vector() { return pointers_.data(); }
  const std::string& last() const { return words_.back(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

// The status the command line ends with on the fake, which serves as the raw
// platform too; -1 where it returns instead. The console is as the test left it.
inline int runCommandLineOn(FakePlatform& fake, ArgumentVector& arguments) {
  try {
    cli::runCommandLine(arguments.count(), arguments.vector(), fake);
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  return -1;
}

struct CommandRun {
  int status = -1;
  std::string output;
  std::string errorOutput;
  std::size_t outputWrites = 0;  // calls that wrote to standard output
};

class CommandLineTest : public ConsoleTest {
 protected:
  // Runs the command line with words after the program's name, on a console set up
  // afresh, not a terminal.
  CommandRun run(std::vector<std::string> words) {
    startConsole(false, false);
    return runOnThisConsole(std::move(words));
  }
  // The same on the console and fake as the test has set them up.
  CommandRun runOnThisConsole(std::vector<std::string> words) {
    ArgumentVector arguments(std::move(words));
    CommandRun result;
    result.status = runCommandLineOn(fake, arguments);
    result.output = standardOutputBytes();
    result.errorOutput = standardErrorBytes();
    for (const std::string& event : fake.events())
      if (event.starts_with("write 1")) ++result.outputWrites;
    return result;
  }
};

}  // namespace testing_support

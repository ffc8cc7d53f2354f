// The fixture of the tests that run the text layer or the calculator on a fake
// platform of their own.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/platform.h"
#include "tests/support/fake_platform.h"

namespace testing_support {

// A fresh fake platform installed for each test, with the console set up on it.
// By default neither standard input nor standard output is a terminal (a split
// console); startConsole chooses again.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { startConsole(false, false); }

  // Replaces the fake by a new one whose handles 0 and 1 are terminals or not, and
  // sets up the console on it.
  void startConsole(bool inputTerminal, bool outputTerminal);
  void startSharedConsole() { startConsole(true, true); }

  // Runs action, which must end the program; gives the exit status, or fails the
  // test and gives -1 when the action returns.
  int endStatus(const std::function<void()>& action);

  std::string standardOutputBytes() const { return fake.written(textio::standardOutput); }
  std::string standardErrorBytes() const { return fake.written(textio::standardError); }
  std::string printerBytes() const { return fake.written(textio::standardPrinter); }

  FakePlatform fake;
};

}  // namespace testing_support

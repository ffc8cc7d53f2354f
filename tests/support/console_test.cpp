/*
 * Puts a new fake under the text layer whenever a console is started, and turns the exception that
 * stands for the program's exit back into a status tests can compare.
 */
#include "tests/support/console_test.h"

#include "records/channel.h"

namespace testing_support {

void ConsoleTest::startConsole(bool inputTerminal, bool outputTerminal) {
  fake = FakePlatform{};
  fake.setTerminal(textio::standardInput, inputTerminal);
  fake.setTerminal(textio::standardOutput, outputTerminal);
  textio::usePlatform(fake);
  textio::setUpConsole();
}

int ConsoleTest::endStatus(const std::function<void()>& action) {
  try {
    action();
  } catch (const ProgramEnded& ended) {
    return ended.status;
  }
  ADD_FAILURE() << "the program did not end";
  return -1;
}

}  // namespace testing_support

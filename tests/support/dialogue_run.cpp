/*
 * Runs the dialogue until its exit arrives as an exception, then collects what the fake recorded.
 */
#include "tests/support/dialogue_run.h"

#include "calc/dialogue.h"
#include "records/channel.h"
#include "records/output.h"

namespace testing_support {

DialogueResult runDialogueOn(FakePlatform& fake) {
  textio::usePlatform(fake);
  textio::setUpConsole();
  DialogueResult result;
  try {
    calc::runDialogue();
  } catch (const ProgramEnded& ended) {
    // The status stays -1 if the dialogue returns without ending the program.
    result.status = ended.status;
  }
  result.output = fake.written(textio::standardOutput);
  result.errorOutput = fake.written(textio::standardError);
  result.printJobs = fake.printJobs();
  return result;
}

}  // namespace testing_support

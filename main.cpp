// thermexp: how much a piece of building material grows when it warms. With no
// argument, the interactive calculator; with arguments, the one-shot command line.
#include <new>

#include "calc/dialogue.h"
#include "cli/one_shot.h"
#include "door/posix_platform.h"
#include "door/terminal_presentation.h"
#include "records/channel.h"
#include "records/output.h"
#include "records/program_end.h"

int main(int argc, char* argv[]) {
  textio::Platform* const posix = &textio::programPosixPlatform();
  // The console's bytes are CP932 throughout; the presentation shows them as the
  // terminal needs them. Only a terminal needs the locale.
  const bool terminal = posix->isCharacterDevice(textio::standardInput) ||
                        posix->isCharacterDevice(textio::standardOutput) ||
                        posix->isCharacterDevice(textio::standardError);
  // In static room, made here once (main runs once, before any other thread), so
  // that no guard is asked for it; it lasts as long as the process.
  alignas(textio::TerminalPresentation) static unsigned char room[sizeof(textio::TerminalPresentation)];
  auto* const presentation =
      new (room) textio::TerminalPresentation(*posix, terminal && textio::localeIsUtf8());
  textio::usePlatform(*presentation);
  textio::setUpConsole();
  if (argc > 1) cli::runCommandLine(argc, argv, *posix);
  // The dialogue's own buffers are all there from the start; what it allocates on
  // the way (a print job, a started program's arguments) may find no memory, and
  // then the statement that was running ends the program with its failure report.
  try {
    calc::runDialogue();
  } catch (const std::bad_alloc&) {
    textio::reportOutOfMemory();
  }
}

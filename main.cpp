// thermexp: how much a piece of building material grows when it warms.
#include "calc/dialogue.h"
#include "textio/channel.h"
#include "textio/floating_point.h"
#include "textio/platform.h"
#include "textio/posix_platform.h"
#include "textio/terminal_presentation.h"

int main() {
  // The console's bytes are CP932 throughout; the presentation shows them as the
  // terminal needs them.
  static textio::TerminalPresentation presentation(textio::posixPlatform(),
                                                   textio::localeIsUtf8());
  textio::usePlatform(presentation);
  textio::setUpFloatingPoint();
  textio::setUpConsole();
  calc::runDialogue();
}

// thermexp: how much a piece of building material grows when it warms.
#include "calc/dialogue.h"
#include "textio/floating_point.h"
#include "textio/platform.h"
#include "textio/posix_platform.h"
#include "textio/records.h"

int main() {
  textio::usePlatform(textio::posixPlatform());
  textio::setUpFloatingPoint();
  textio::setUpConsole();
  calc::runDialogue();
}

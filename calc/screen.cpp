#include "calc/screen.h"

#include "records/records.h"

namespace calc {

void clearScreen() { textio::writeFreeForm(textio::console, clearScreenItems); }

void writeBlankLine() { textio::writeFreeForm(textio::console, {}); }

}  // namespace calc

/*
 * Sends fixed statements to the console, each prepared from its constant item array.
 */
#include "calc/screen.h"

#include <string_view>

#include "records/records.h"

namespace calc {

namespace {
// Needs static storage to serve as a template argument.
constexpr std::string_view noItems[] = {""};
}  // namespace

void clearScreen() {
  textio::writePreparedFreeForm(textio::console, textio::preparedFreeForm<clearScreenItems>);
}

void writeBlankLine() {
  textio::writePreparedFreeForm(textio::console, textio::preparedFreeForm<noItems>);
}

}  // namespace calc

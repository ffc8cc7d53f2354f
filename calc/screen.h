// The two fixed console statements that the dialogue and the report share.
#pragma once

#include <string_view>

namespace calc {

inline constexpr std::string_view clearScreenItems[] = {"\x1b", "[2J"};

// ESC [ 2 J on the console: clears the screen. A terminal leaves the cursor where it
// was; at a terminal the presentation adds ESC [ H to bring it home.
void clearScreen();
// An empty free-form statement on the console.
void writeBlankLine();

}  // namespace calc

// The dialogue: questions, menus and the order of one calculation after another.
#pragma once

#include "calc/program_texts.h"
#include "calc/texts.h"
#include "records/records.h"

namespace calc {

// The fields the answers are read with.
inline constexpr textio::IntField choiceField{2};
inline constexpr textio::RealField quantityField{10, 0};

// Runs the dialogue with the texts given (the program's own unless told) until the
// user stops or an answer cannot be read. Needs the console set up.
[[noreturn]] void runDialogue(const Texts& texts = runningTexts);

}  // namespace calc

// The set of texts that the program shows: the one place where it is chosen.
#pragma once

#include "calc/japanese_texts.h"
#include "calc/texts.h"

namespace calc {

inline constexpr const Texts& programTexts = japaneseTexts;
// The texts that the program runs with: the same, as it writes them.
inline constexpr Texts runningTexts = programTexts.asWritten();

}  // namespace calc

// The dialogue: questions, menus and the order of one calculation after another.
#pragma once

#include <string_view>

#include "codec/cp932_text.h"
#include "records/records.h"

namespace calc {

// The fields the answers are read with.
inline constexpr textio::IntField choiceField{2};
inline constexpr textio::RealField quantityField{10, 0};

inline constexpr std::string_view printQuestionText[] = {textio::cp932<u8" 計算結果は、印字しますか。: ">};
inline constexpr std::string_view inputErrorText[] = {textio::cp932<u8" 入力エラーです。再入力してください。">};

inline constexpr textio::LayoutItem bannerLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{1}, textio::TextItem{"********************************"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"*                              *"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  材料の温度膨張（伸び）計算  *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"*   Ver. 4.13  Aug.10,1992     *"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"*   thermexp                   *"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"*   MIT License                *"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"*                              *"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"********************************"},
};

// Prompts hold their line: the answer is typed right behind them.
inline constexpr textio::LayoutItem printOptionsPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 1･･･印字する  2･･･印字しない: ">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem baseTemperaturePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 計算基準温度（℃）: ">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem baseLengthPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 材料の基準長さ(mm): ">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem maxTemperaturePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 最高温度（℃）: ">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem afterMenuPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号を選択：">}, textio::HoldLine{}};
inline constexpr textio::LayoutItem changeMenuPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号を選んで下さい: ">}, textio::HoldLine{}};

// Ends with a record break: an empty line follows the menu. "デ－タ" is written
// with the full-width minus (81 7C), not the long-vowel mark: so the menu shows it.
inline constexpr textio::LayoutItem afterMenuLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{1}, textio::TextItem{"****************************"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  1･･再計算（デ－タ入力） *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  2･･つぎの計算をする     *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  3･･終　了　　　　　　   *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"****************************"}, textio::RecordBreak{},
};

inline constexpr textio::LayoutItem changeMenuLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{1}, textio::TextItem{"***********************"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  1･･基準温度を変更　*">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  2･･基準長さを変更  *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  3･･材質の変更      *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  4･･最高温度を変更  *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"***********************"},
};

// Runs the dialogue until the user stops or an answer cannot be read. Needs the
// console set up.
[[noreturn]] void runDialogue();

}  // namespace calc

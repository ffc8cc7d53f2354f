// The dialogue: questions, menus and the order of one calculation after another.
#pragma once

#include <cstdint>
#include <string_view>

#include "textio/records.h"

namespace calc {

// Everything the dialogue knows, for the whole run. Each field is written before it
// is read on every path; nothing clears the record.
struct CalcState {
  std::int32_t printChoice;    // 1: printer, 2: screen
  float baseTemperature;       // degrees C
  float baseLength;            // mm
  std::int32_t materialNo;     // 1..11
  float coefficient;           // per degree C, from the catalogue
  float maxTemperature;        // degrees C
  float hotLength;             // mm, at the maximum temperature
  float elongation;            // mm
  std::int32_t reportChannel;  // 6: printer, 0: console
  std::int32_t afterChoice;    // 1..3
  std::int32_t changeChoice;   // 1..4
};

// The fields the answers are read with.
inline constexpr textio::IntField choiceField{2};
inline constexpr textio::RealField quantityField{10, 0};

using textio::HoldLine;
using textio::LayoutItem;
using textio::RecordBreak;
using textio::SkipItem;
using textio::TextItem;

inline constexpr std::string_view clearScreenItems[] = {"\x1b", "[2J"};
inline constexpr std::string_view printQuestionText[] = {" 計算結果は、印字しますか。: "};
inline constexpr std::string_view inputErrorText[] = {" 入力エラーです。再入力してください。"};

inline constexpr LayoutItem bannerLayout[] = {
    TextItem{"0"}, SkipItem{1}, TextItem{"********************************"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*                              *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  材料の温度膨張（伸び）計算  *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*   Ver. 4.13  Aug.10,1992     *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*   thermexp                   *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*   MIT License                *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*                              *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"********************************"},
};

// Prompts hold their line: the answer is typed right behind them.
inline constexpr LayoutItem printOptionsPrompt[] = {
    TextItem{" "}, TextItem{" 1･･･印字する  2･･･印字しない: "}, HoldLine{}};
inline constexpr LayoutItem baseTemperaturePrompt[] = {
    TextItem{" "}, TextItem{" 計算基準温度（℃）: "}, HoldLine{}};
inline constexpr LayoutItem baseLengthPrompt[] = {
    TextItem{" "}, TextItem{" 材料の基準長さ(mm): "}, HoldLine{}};
inline constexpr LayoutItem maxTemperaturePrompt[] = {
    TextItem{" "}, TextItem{" 最高温度（℃）: "}, HoldLine{}};
inline constexpr LayoutItem afterMenuPrompt[] = {
    TextItem{" "}, TextItem{" 番号を選択："}, HoldLine{}};
inline constexpr LayoutItem changeMenuPrompt[] = {
    TextItem{" "}, TextItem{" 番号を選んで下さい: "}, HoldLine{}};

// Ends with a record break: an empty line follows the menu.
inline constexpr LayoutItem afterMenuLayout[] = {
    TextItem{"0"}, SkipItem{1}, TextItem{"****************************"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  1･･再計算（デ－タ入力） *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  2･･つぎの計算をする     *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  3･･終　了　　　　　　   *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"****************************"}, RecordBreak{},
};

inline constexpr LayoutItem changeMenuLayout[] = {
    TextItem{"0"}, SkipItem{1}, TextItem{"***********************"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  1･･基準温度を変更　*"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  2･･基準長さを変更  *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  3･･材質の変更      *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"*  4･･最高温度を変更  *"}, RecordBreak{},
    TextItem{" "}, SkipItem{1}, TextItem{"***********************"},
};

// ESC [ 2 J on the console: clears the screen and homes the cursor.
void clearScreen();
// An empty free-form statement on the console.
void writeBlankLine();

// Runs the dialogue until the user stops or an answer cannot be read. Needs the
// console set up.
[[noreturn]] void runDialogue();

}  // namespace calc

// The program's screen texts as a UTF-8 terminal shows them, written here in UTF-8
// (u8 literals keep their bytes whatever the build's execution character set), for
// the runs where the console is converted; and the typing of a first pass at a
// terminal of either kind. Screens are given as their lines, the way Screen::text
// shows them.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e::utf8 {

using testing_support::utf8;

inline const std::string printQuestionText = utf8(u8" 計算結果は、印字しますか。: ");
inline const std::string printOptionsPrompt = utf8(u8" 1･･･印字する  2･･･印字しない: ");
inline const std::string baseTemperaturePrompt = utf8(u8" 計算基準温度（℃）: ");
inline const std::string baseLengthPrompt = utf8(u8" 材料の基準長さ(mm): ");
inline const std::string materialPrompt = utf8(u8" 番号（1･･･11）を選択: ");
inline const std::string maxTemperaturePrompt = utf8(u8" 最高温度（℃）: ");
inline const std::string afterMenuPrompt = utf8(u8" 番号を選択：");
inline const std::string changeMenuPrompt = utf8(u8" 番号を選んで下さい: ");
inline const std::string paperMessageText = utf8(u8" 用紙をセットしてください:");
inline const std::string inputErrorText = utf8(u8" 入力エラーです。再入力してください。");

// The banner as written after its clear screen, records with their line ends.
inline const std::string bannerRecords = utf8(
    u8"\r\n\r\n ********************************"
    u8"\r\n *                              *"
    u8"\r\n *  材料の温度膨張（伸び）計算  *"
    u8"\r\n *   Ver. 4.13  Aug.10,1992     *"
    u8"\r\n *   thermexp                   *"
    u8"\r\n *   MIT License                *"
    u8"\r\n *                              *"
    u8"\r\n ********************************");

inline const std::vector<std::string> bannerLines = {
    "",
    "",
    utf8(u8" ********************************"),
    utf8(u8" *                              *"),
    utf8(u8" *  材料の温度膨張（伸び）計算  *"),
    utf8(u8" *   Ver. 4.13  Aug.10,1992     *"),
    utf8(u8" *   thermexp                   *"),
    utf8(u8" *   MIT License                *"),
    utf8(u8" *                              *"),
    utf8(u8" ********************************"),
    printQuestionText,
};

inline const std::vector<std::string> catalogueLines = {
    "",
    "",
    utf8(u8" ****************************"),
    utf8(u8" *     材料の種類一覧表　　 *"),
    utf8(u8" ****************************"),
    utf8(u8" *  1･･･鋼　板( 12.2E-06 )  *"),
    utf8(u8" *  2･･･SUS304( 17.3E-06 )  *"),
    utf8(u8" *  3･･･SUS316( 16.0E-06 )  *"),
    utf8(u8" *  4･･･SUS410(  9.9E-06 )  *"),
    utf8(u8" *  5･･･SUS430( 10.4E-06 )  *"),
    utf8(u8" *  6･･･KORVEX( 12.2E-06 )  *"),
    utf8(u8" *  7･･･ｱﾙﾐﾆｳﾑ( 23.8E-06 )  *"),
    utf8(u8" *      (A5052P)            *"),
    utf8(u8" *  8･･･銅　板( 16.8E-06 )  *"),
    utf8(u8" *      (C1220P)            *"),
    utf8(u8" *  9･･･チタン(  8.4E-06 )  *"),
    utf8(u8" * 10･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *"),
    utf8(u8" *      (BT-Q) 22to24E-06   *"),
    utf8(u8" * 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *"),
    utf8(u8" *      (BT-QN)15to18E-06   *"),
    utf8(u8" ****************************"),
    "",  // the empty last record
};

inline const std::vector<std::string> afterMenuLines = {
    "",
    "",
    utf8(u8" ****************************"),
    utf8(u8" *  1･･再計算（デ－タ入力） *"),
    utf8(u8" *  2･･つぎの計算をする     *"),
    utf8(u8" *  3･･終　了　　　　　　   *"),
    utf8(u8" ****************************"),
    "",  // the empty last record
};

inline const std::vector<std::string> changeMenuLines = {
    "",
    "",
    utf8(u8" ***********************"),
    utf8(u8" *  1･･基準温度を変更　*"),
    utf8(u8" *  2･･基準長さを変更  *"),
    utf8(u8" *  3･･材質の変更      *"),
    utf8(u8" *  4･･最高温度を変更  *"),
    utf8(u8" ***********************"),
};

// The report's lines, down to the pause text, for values whose material name is in
// UTF-8; the first line is the one its clear screen leaves empty.
inline std::vector<std::string> reportLines(const ReportValues& values) {
  return {
      "",
      utf8(u8"      ***** 材料の温度膨張（伸び量）計算 *****"),
      utf8(u8"            thermexp  MIT License         "),
      utf8(u8"               Ver. 4.13  (H4.08.10)"),
      "",
      utf8(u8"      材    質:"),
      std::string(20, ' ') + values.material,
      "",
      utf8(u8"      計算条件："),
      utf8(u8"          基準温度：    ") + rightJustified(values.baseTemperature, 6) + "   (DEG-C)",
      utf8(u8"          基準長さ：") + rightJustified(values.baseLength, 10) + "   (mm)",
      "",
      utf8(u8"      計算結果："),
      utf8(u8"          最高温度：    ") + rightJustified(values.maxTemperature, 6) + "   (DEG-C)",
      utf8(u8"          材料長さ：") + rightJustified(values.hotLength, 10) + "   (mm)",
      utf8(u8"          伸 び 量：    ") + rightJustified(values.elongation, 6) + "   (mm)",
      "",
      "",
      pauseText,
  };
}

// The first worked example: 20 degrees, 10000 mm, material 1, 80 degrees.
inline const ReportValues firstExample{
    utf8(u8"鋼  板(SPCC)"), "20.00", "10000.00", "80.00", "10007.32", "7.32"};

// Lines joined as Screen::text joins them.
inline std::string screenLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (line > 0) joined += '\n';
    joined += lines[line];
  }
  return joined;
}

inline std::vector<std::string> concatenated(std::vector<std::string> first,
                                             const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

}  // namespace e2e::utf8

namespace e2e {

// The cursor's return home, which a terminal gets after each clear screen.
inline const std::string cursorHome = "\x1b[H";

// The prompts of the first pass in the console's bytes.
struct Prompts {
  std::string printOptions;
  std::string baseTemperature;
  std::string baseLength;
  std::string material;
  std::string maxTemperature;
  std::string afterMenu;
};

inline const Prompts cp932Prompts{printOptionsPrompt, baseTemperaturePrompt, baseLengthPrompt,
                                  materialPrompt,     maxTemperaturePrompt,  afterMenuPrompt};
inline const Prompts utf8Prompts{utf8::printOptionsPrompt,   utf8::baseTemperaturePrompt,
                                 utf8::baseLengthPrompt,     utf8::materialPrompt,
                                 utf8::maxTemperaturePrompt, utf8::afterMenuPrompt};

// Typing the first worked example, with the print answer given, up to the pause
// (whose text is the next step's to wait for).
inline std::vector<TerminalStep> stepsToThePause(const Prompts& prompts,
                                                 const std::string& printAnswer) {
  return {{prompts.printOptions, printAnswer + "\n"},
          {prompts.baseTemperature, "20\n"},
          {prompts.baseLength, "10000\n"},
          {prompts.material, "1\n"},
          {prompts.maxTemperature, "80\n"}};
}

// The whole first pass: the pause answered with pauseLine, and 3 at the after-report
// menu.
inline std::vector<TerminalStep> firstPassSteps(const Prompts& prompts,
                                                const std::string& pauseLine) {
  std::vector<TerminalStep> steps = stepsToThePause(prompts, "2");
  steps.push_back({pauseText + crlf, pauseLine + "\n"});
  steps.push_back({prompts.afterMenu, "3\n"});
  return steps;
}

}  // namespace e2e

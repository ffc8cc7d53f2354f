// The texts of the program's screens and of its printed report, each written once,
// in UTF-8: as a UTF-8 terminal shows them (e2e::utf8), and as the Shift-JIS bytes
// that go out (e2e), which the tests' own encoder makes of the same texts.
//
// Single-record texts are given as the line shows them (carriage control removed, no
// line advance); the tests put the advance in front: "\r\n" on an open line, or, in a
// redirected run, the carriage-control blank " " when the record continues the line
// of a prompt that was just answered. Layouts of several records are given as written
// right after a clear screen: each record with its own line advance in front.
#pragma once

#include <cstddef>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/shift_jis.h"

namespace e2e {

inline const std::string crlf = "\r\n";
inline const std::string clearScreen = "\x1b[2J";

inline const std::string pauseText =
    "Pause - Please enter a blank line (to continue) or a DOS command.";
inline const std::string stopText = "Stop - Program terminated.";

// The values of one report as the report shows them, and the material's report name,
// in UTF-8.
struct ReportValues {
  std::string material;
  std::string baseTemperature;
  std::string baseLength;
  std::string maxTemperature;
  std::string hotLength;
  std::string elongation;
};

inline std::string rightJustified(const std::string& text, std::size_t width) {
  return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
}

// The first worked example: 20 degrees, 10000 mm, material 1, 80 degrees.
inline const ReportValues firstExample{testing_support::utf8(u8"鋼  板(SPCC)"),
                                       "20.00", "10000.00", "80.00", "10007.32", "7.32"};
// The same at 100 degrees.
inline const ReportValues firstExampleAtMax100{testing_support::utf8(u8"鋼  板(SPCC)"),
                                               "20.00", "10000.00", "100.00", "10009.76", "9.76"};
inline const std::string firstExampleAnswers = "2\n20\n10000\n1\n80\n";

namespace utf8 {

using testing_support::utf8;

inline const std::string bannerRecords = utf8(
    u8"\r\n\r\n ********************************"  // "0" record: two line ends
    u8"\r\n *                              *"
    u8"\r\n *  材料の温度膨張（伸び）計算  *"
    u8"\r\n *   Ver. 4.13  Aug.10,1992     *"
    u8"\r\n *   thermexp                   *"
    u8"\r\n *   MIT License                *"
    u8"\r\n *                              *"
    u8"\r\n ********************************");

inline const std::string printQuestionText = utf8(u8" 計算結果は、印字しますか。: ");
inline const std::string inputErrorText = utf8(u8" 入力エラーです。再入力してください。");
inline const std::string printOptionsPrompt = utf8(u8" 1･･･印字する  2･･･印字しない: ");
inline const std::string baseTemperaturePrompt = utf8(u8" 計算基準温度（℃）: ");
inline const std::string baseLengthPrompt = utf8(u8" 材料の基準長さ(mm): ");
inline const std::string materialPrompt = utf8(u8" 番号（1･･･11）を選択: ");
// The change menu's prompt for the material, with half-width brackets.
inline const std::string materialChangePrompt = utf8(u8" 番号 (1･･･11) を選択: ");
inline const std::string maxTemperaturePrompt = utf8(u8" 最高温度（℃）: ");
inline const std::string afterMenuPrompt = utf8(u8" 番号を選択：");
inline const std::string changeMenuPrompt = utf8(u8" 番号を選んで下さい: ");
inline const std::string paperMessageText = utf8(u8" 用紙をセットしてください:");

inline const std::string catalogueRecords = utf8(
    u8"\r\n\r\n ****************************"
    u8"\r\n *     材料の種類一覧表　　 *"
    u8"\r\n ****************************"
    u8"\r\n *  1･･･鋼　板( 12.2E-06 )  *"
    u8"\r\n *  2･･･SUS304( 17.3E-06 )  *"
    u8"\r\n *  3･･･SUS316( 16.0E-06 )  *"
    u8"\r\n *  4･･･SUS410(  9.9E-06 )  *"
    u8"\r\n *  5･･･SUS430( 10.4E-06 )  *"
    u8"\r\n *  6･･･KORVEX( 12.2E-06 )  *"
    u8"\r\n *  7･･･ｱﾙﾐﾆｳﾑ( 23.8E-06 )  *"
    u8"\r\n *      (A5052P)            *"
    u8"\r\n *  8･･･銅　板( 16.8E-06 )  *"
    u8"\r\n *      (C1220P)            *"
    u8"\r\n *  9･･･チタン(  8.4E-06 )  *"
    u8"\r\n * 10･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *"
    u8"\r\n *      (BT-Q) 22to24E-06   *"
    u8"\r\n * 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *"
    u8"\r\n *      (BT-QN)15to18E-06   *"
    u8"\r\n ****************************"
    u8"\r\n");  // the empty last record

inline const std::string afterMenuRecords = utf8(
    u8"\r\n\r\n ****************************"
    u8"\r\n *  1･･再計算（デ－タ入力） *"
    u8"\r\n *  2･･つぎの計算をする     *"
    u8"\r\n *  3･･終　了　　　　　　   *"
    u8"\r\n ****************************"
    u8"\r\n");  // the empty last record

inline const std::string changeMenuRecords = utf8(
    u8"\r\n\r\n ***********************"
    u8"\r\n *  1･･基準温度を変更　*"
    u8"\r\n *  2･･基準長さを変更  *"
    u8"\r\n *  3･･材質の変更      *"
    u8"\r\n *  4･･最高温度を変更  *"
    u8"\r\n ***********************");

// The thirteen report records as written on an open line; the last one is the empty
// record. Skipped columns and texts are kept apart: skip6 + "計算条件：".
inline std::string reportRecords(const ReportValues& values) {
  const std::string skip6(6, ' ');
  const std::string skip10(10, ' ');
  return "\r\n" + skip6 + utf8(u8"***** 材料の温度膨張（伸び量）計算 *****") +
         "\r\n" + skip6 + "      thermexp  MIT License         " +
         "\r\n" + skip6 + "         Ver. 4.13  (H4.08.10)" +
         "\r\n\r\n" + skip6 + utf8(u8"材    質:") +
         "\r\n" + std::string(20, ' ') + values.material +
         "\r\n\r\n" + skip6 + utf8(u8"計算条件：") +
         "\r\n" + skip10 + utf8(u8"基準温度：") + "    " +
             rightJustified(values.baseTemperature, 6) + "   " + "(DEG-C)" +
         "\r\n" + skip10 + utf8(u8"基準長さ：") + rightJustified(values.baseLength, 10) +
             "   " + "(mm)" +
         "\r\n\r\n" + skip6 + utf8(u8"計算結果：") +
         "\r\n" + skip10 + utf8(u8"最高温度：") + "    " +
             rightJustified(values.maxTemperature, 6) + "   " + "(DEG-C)" +
         "\r\n" + skip10 + utf8(u8"材料長さ：") + rightJustified(values.hotLength, 10) +
             "   " + "(mm)" +
         "\r\n" + skip10 + utf8(u8"伸 び 量：") + "    " +
             rightJustified(values.elongation, 6) + "   " + "(mm)" +
         "\r\n";
}

}  // namespace utf8

using testing_support::shiftJis;

// The same texts as the program's bytes.
inline const std::string bannerRecords = shiftJis(utf8::bannerRecords);
inline const std::string printQuestionText = shiftJis(utf8::printQuestionText);
inline const std::string inputErrorText = shiftJis(utf8::inputErrorText);
inline const std::string printOptionsPrompt = shiftJis(utf8::printOptionsPrompt);
inline const std::string baseTemperaturePrompt = shiftJis(utf8::baseTemperaturePrompt);
inline const std::string baseLengthPrompt = shiftJis(utf8::baseLengthPrompt);
inline const std::string materialPrompt = shiftJis(utf8::materialPrompt);
inline const std::string materialChangePrompt = shiftJis(utf8::materialChangePrompt);
inline const std::string maxTemperaturePrompt = shiftJis(utf8::maxTemperaturePrompt);
inline const std::string afterMenuPrompt = shiftJis(utf8::afterMenuPrompt);
inline const std::string changeMenuPrompt = shiftJis(utf8::changeMenuPrompt);
inline const std::string paperMessageText = shiftJis(utf8::paperMessageText);
inline const std::string catalogueRecords = shiftJis(utf8::catalogueRecords);
inline const std::string afterMenuRecords = shiftJis(utf8::afterMenuRecords);
inline const std::string changeMenuRecords = shiftJis(utf8::changeMenuRecords);

inline std::string reportRecords(const ReportValues& values) {
  return shiftJis(utf8::reportRecords(values));
}

// The report as the printer gets it: the first record on the fresh connection takes
// no line advance, and the release ends the last line. No form feed.
inline std::string printedReport(const ReportValues& values) {
  return reportRecords(values).substr(2) + crlf;
}

// In a redirected run nothing is echoed and answering a prompt leaves its line held,
// so the record written after an answer continues that line, carriage-control blank
// included. From the blank line after the print answer to the maximum temperature
// prompt:
inline const std::string redirectedQuestions =
    " " + crlf + baseTemperaturePrompt +
    " " + crlf + baseLengthPrompt +
    " " + clearScreen + catalogueRecords + crlf + materialPrompt +
    " " + crlf + maxTemperaturePrompt;

// A report on the screen in a redirected run, from its clear screen after the answer
// to the pause text: the records, the release's line end, the blank line (nothing
// on a closed line), the pause's line end and the pause text.
inline std::string redirectedShownReport(const ReportValues& values) {
  return " " + clearScreen + reportRecords(values) + crlf + crlf + pauseText + crlf;
}

// After the pause: the after-report menu and its prompt.
inline const std::string afterMenuAfterPause =
    crlf + clearScreen + afterMenuRecords + crlf + afterMenuPrompt;

// The stop after an answer at the after-report prompt of a redirected run: the open
// line is ended, the stop text, and the end of the program ends the line once more.
inline const std::string redirectedStop = crlf + stopText + crlf + crlf;

// The start of every calculation: clear screen, banner, question and options.
inline const std::string opening =
    clearScreen + bannerRecords + crlf + printQuestionText + crlf + printOptionsPrompt;

}  // namespace e2e

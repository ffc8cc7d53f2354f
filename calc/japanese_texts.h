// The calculator's texts in Japanese, Shift-JIS as the build encodes them: the
// dialogue's screens and questions, the catalogue's rows and screen, the report's
// labels, and the Texts that hands them on.
#pragma once

#include <array>
#include <string_view>

#include "calc/catalogue.h"
#include "calc/texts.h"
#include "codec/cp932_text.h"
#include "records/records.h"

namespace calc {

// The dialogue.
inline constexpr std::string_view printQuestionText[] = {textio::cp932<u8" 計算結果は、印字しますか。: ">};
// Written after an answer that could not be read, before the same prompt comes again. A number
// that reads well but lies outside its menu gets the prompt again without this message.
inline constexpr std::string_view inputErrorText[] = {textio::cp932<u8" 入力エラーです。再入力してください。">};

// Each record begins with its carriage control, "0" for the first and a blank for the rest. The
// box is 32 columns wide, counted in Shift-JIS bytes: in the title row 13 double-byte characters
// take 26, the asterisks and blanks the other 6. No record break ends the layout, so no empty
// record follows.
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
// Used on the first pass and for choice 1 of the change menu. The single blank is the carriage
// control; the blank that starts the text is a column of its own.
inline constexpr textio::LayoutItem baseTemperaturePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 計算基準温度（℃）: ">}, textio::HoldLine{}};
// The calculation only multiplies this length by a factor without a unit, so the results come out
// in the unit asked for here. The "(mm)" labels of the report depend on it.
inline constexpr textio::LayoutItem baseLengthPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 材料の基準長さ(mm): ">}, textio::HoldLine{}};
// Only the difference from the reference temperature counts: 120 against 20, with 12.2E-06 and
// 1000 mm, gives 1000 x (1 + 100 x 12.2E-06) = 1001.22 mm, an elongation of 1.22 mm. With a
// positive length, a temperature below the reference gives a negative elongation.
inline constexpr textio::LayoutItem maxTemperaturePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 最高温度（℃）: ">}, textio::HoldLine{}};
// Kept apart from afterMenuLayout so that a number other than 1 to 3 repeats this line alone,
// without clearing the screen and drawing the menu again.
inline constexpr textio::LayoutItem afterMenuPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号を選択：">}, textio::HoldLine{}};
// Takes 1 to 4, which askChangeChoice turns into an index from 0 to 3 after its range check.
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

// The order of the rows must match the array of steps in askChangeChoice: temperature, length,
// material, maximum temperature. Each change keeps the other values and leads back to the
// calculation, choice 3 by way of the catalogue screen. A row is 23 columns wide; the full-width
// blank in the first row fills the same two columns as the two plain blanks in the second.
inline constexpr textio::LayoutItem changeMenuLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{1}, textio::TextItem{"***********************"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  1･･基準温度を変更　*">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  2･･基準長さを変更  *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  3･･材質の変更      *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{textio::cp932<u8"*  4･･最高温度を変更  *">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{1}, textio::TextItem{"***********************"},
};

// The catalogue: the rows of its screen and the names in the report, in number order.
inline constexpr MaterialTexts japaneseMaterialTexts = {{
    {{textio::cp932<u8"*  1･･･鋼　板( 12.2E-06 )  *">, ""}, textio::cp932<u8"鋼  板(SPCC)">},
    {{textio::cp932<u8"*  2･･･SUS304( 17.3E-06 )  *">, ""}, "SUS304"},
    {{textio::cp932<u8"*  3･･･SUS316( 16.0E-06 )  *">, ""}, "SUS316"},
    {{textio::cp932<u8"*  4･･･SUS410(  9.9E-06 )  *">, ""}, "SUS410"},
    {{textio::cp932<u8"*  5･･･SUS430( 10.4E-06 )  *">, ""}, "SUS430"},
    {{textio::cp932<u8"*  6･･･KORVEX( 12.2E-06 )  *">, ""}, textio::cp932<u8"コルベクス">},
    {{textio::cp932<u8"*  7･･･ｱﾙﾐﾆｳﾑ( 23.8E-06 )  *">, "*      (A5052P)            *"},
     textio::cp932<u8"ｱﾙﾐﾆｳﾑ(A5052P)">},
    {{textio::cp932<u8"*  8･･･銅　板( 16.8E-06 )  *">, "*      (C1220P)            *"},
     textio::cp932<u8"銅板(C1220P)">},
    {{textio::cp932<u8"*  9･･･チタン(  8.4E-06 )  *">, ""}, textio::cp932<u8"チタン">},
    {{textio::cp932<u8"* 10･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *">, "*      (BT-Q) 22to24E-06   *"},
     textio::cp932<u8"ベルターム・コートパネル(BT-Q)">},
    {{textio::cp932<u8"* 11･･･ﾍﾞﾙﾀｰﾑ･ｺｰﾄﾊﾟﾈﾙ      *">, "*      (BT-QN)15to18E-06   *"},
     textio::cp932<u8"ベルターム・コートパネル(BT-QN)">},
}};

// Texts and facts are paired by position alone, since a MaterialText holds no number: the first
// text gets the coefficient of material 1. A text put in the wrong place would carry another
// material's coefficient.
inline constexpr MaterialCatalogue materialCatalogue = catalogueOf(japaneseMaterialTexts);
// Finds "9.9E-06" between blanks in the row of material 4, and "15to18E-06" behind the bracket in
// the second row of material 11. A text missing at the end has an empty name and stops the build
// as well. Swapped rows are noticed only where the coefficients differ: materials 1 and 6 both
// show 12.2E-06.
static_assert(everyCoefficientTextShown(materialCatalogue),
              "a catalogue row shows another coefficient than its entry's text, or none");

// The entry with this number in the Japanese catalogue, or none.
constexpr const MaterialEntry* findMaterial(std::int32_t number) {
  // The overload called here checks the range and gives null outside 1 to 11. The pointer leads
  // into constant static data, so it stays valid for the whole run.
  return findMaterial(materialCatalogue, number);
}

// The frame is used three times: above the title, below it and after the last row. Eleven first
// rows and four second rows (materials 7, 8, 10 and 11) make 4 + 15 = 19 records, or 76 layout
// items. Title and rows keep to the frame's 28 columns.
inline constexpr CatalogueFrame japaneseCatalogueFrame = {
    "****************************", textio::cp932<u8"*     材料の種類一覧表　　 *">};

// The catalogue screen: its records and, from its final record break, an empty one.
inline constexpr auto catalogueLayout = catalogueLayoutOf<catalogueRecordsOf(materialCatalogue)>(
    japaneseCatalogueFrame, materialCatalogue);

// The first choice of a material has full-width brackets, the change of material
// half-width ones with spaces: the two prompts are meant to differ so.
inline constexpr textio::LayoutItem materialPrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号（1･･･11）を選択: ">}, textio::HoldLine{}};
// A valid answer to this prompt goes straight to the calculation, while one to materialPrompt goes
// on to the maximum temperature.
inline constexpr textio::LayoutItem materialChangePrompt[] = {
    textio::TextItem{" "}, textio::TextItem{textio::cp932<u8" 番号 (1･･･11) を選択: ">}, textio::HoldLine{}};
// Behind each lead the digits are read to their end and compared with materialCount: "11" gives
// 11. The leads differ because the two brackets are different bytes. A twelfth material stops the
// build here until both prompts name it.
static_assert(statesMaterialRange(materialPrompt, textio::cp932<u8"（1･･･">) &&
                  statesMaterialRange(materialChangePrompt, textio::cp932<u8"(1･･･">),
              "a prompt names other numbers than the catalogue's");

// The label alone. The name depends on the material, so writeMaterialLine writes it as a record of
// its own, made by materialNameLayoutOf.
inline constexpr textio::LayoutItem materialHeadLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{6}, textio::TextItem{textio::cp932<u8"材    質:">}};

// The report.
inline constexpr std::string_view paperMessageText[] = {textio::cp932<u8" 用紙をセットしてください:">};

// The six skipped columns are the left margin shared with the material label and the headings of
// conditions and results; the lines under those headings skip ten.
inline constexpr textio::LayoutItem reportHeaderLayout[] = {
    textio::TextItem{" "}, textio::SkipItem{6}, textio::TextItem{textio::cp932<u8"***** 材料の温度膨張（伸び量）計算 *****">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{6}, textio::TextItem{"      thermexp  MIT License         "}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{6}, textio::TextItem{"         Ver. 4.13  (H4.08.10)"},
};

// Values: baseTemperature, baseLength.
inline constexpr textio::LayoutItem conditionsLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{6}, textio::TextItem{textio::cp932<u8"計算条件：">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{10}, textio::TextItem{textio::cp932<u8"基準温度：">}, textio::SkipItem{4}, textio::RealField{6, 2},
    textio::SkipItem{3}, textio::TextItem{"(DEG-C)"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{10}, textio::TextItem{textio::cp932<u8"基準長さ：">}, textio::RealField{10, 2}, textio::SkipItem{3},
    textio::TextItem{"(mm)"},
};

// Values: maxTemperature, hotLength, elongation. The four skipped columns before a
// 6.2 field line its point up with the 10.2 fields. Ends with an empty record.
inline constexpr textio::LayoutItem resultsLayout[] = {
    textio::TextItem{"0"}, textio::SkipItem{6}, textio::TextItem{textio::cp932<u8"計算結果：">}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{10}, textio::TextItem{textio::cp932<u8"最高温度：">}, textio::SkipItem{4}, textio::RealField{6, 2},
    textio::SkipItem{3}, textio::TextItem{"(DEG-C)"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{10}, textio::TextItem{textio::cp932<u8"材料長さ：">}, textio::RealField{10, 2}, textio::SkipItem{3},
    textio::TextItem{"(mm)"}, textio::RecordBreak{},
    textio::TextItem{" "}, textio::SkipItem{10}, textio::TextItem{textio::cp932<u8"伸 び 量：">}, textio::SkipItem{4}, textio::RealField{6, 2},
    textio::SkipItem{3}, textio::TextItem{"(mm)"}, textio::RecordBreak{},
};

// Designated initializers must stand in the order in which Texts declares its members. The
// catalogue and its screen both come from materialCatalogue, so the names in the report and the
// rows on the screen belong to the same entries. The texts given without prepared are the ones
// written by writeFreeForm.
inline constexpr Texts japaneseTexts = {
    .bannerLayout = textio::prepared<bannerLayout>,
    .printQuestionText = printQuestionText,
    .printOptionsPrompt = textio::prepared<printOptionsPrompt>,
    .inputErrorText = inputErrorText,
    .baseTemperaturePrompt = textio::prepared<baseTemperaturePrompt>,
    .baseLengthPrompt = textio::prepared<baseLengthPrompt>,
    .maxTemperaturePrompt = textio::prepared<maxTemperaturePrompt>,
    .afterMenuLayout = textio::prepared<afterMenuLayout>,
    .afterMenuPrompt = textio::prepared<afterMenuPrompt>,
    .changeMenuLayout = textio::prepared<changeMenuLayout>,
    .changeMenuPrompt = textio::prepared<changeMenuPrompt>,
    .catalogue = materialCatalogue,
    .catalogueLayout = textio::prepared<catalogueLayout>,
    .materialPrompt = textio::prepared<materialPrompt>,
    .materialChangePrompt = textio::prepared<materialChangePrompt>,
    .paperMessageText = paperMessageText,
    .reportHeaderLayout = textio::prepared<reportHeaderLayout>,
    .materialHeadLayout = textio::prepared<materialHeadLayout>,
    .conditionsLayout = textio::prepared<conditionsLayout>,
    .resultsLayout = textio::prepared<resultsLayout>,
};
// writeReportRecords hands conditionsLayout two values and resultsLayout three, matched to their
// real fields by order. A field added or removed in either layout needs the same change in the
// arrays there.
static_assert(takesTheReportsValues(japaneseTexts));

}  // namespace calc

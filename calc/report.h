// The result report, on the screen or on the printer.
#pragma once

#include "calc/dialogue.h"

namespace calc {

using textio::RealField;

inline constexpr std::string_view paperMessageText[] = {" 用紙をセットしてください:"};

inline constexpr LayoutItem reportHeaderLayout[] = {
    TextItem{" "}, SkipItem{6}, TextItem{"***** 材料の温度膨張（伸び量）計算 *****"}, RecordBreak{},
    TextItem{" "}, SkipItem{6}, TextItem{"      thermexp  MIT License         "}, RecordBreak{},
    TextItem{" "}, SkipItem{6}, TextItem{"         Ver. 4.13  (H4.08.10)"},
};

// Values: baseTemperature, baseLength.
inline constexpr LayoutItem conditionsLayout[] = {
    TextItem{"0"}, SkipItem{6}, TextItem{"計算条件："}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{"基準温度："}, SkipItem{4}, RealField{6, 2},
    SkipItem{3}, TextItem{"(DEG-C)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{"基準長さ："}, RealField{10, 2}, SkipItem{3},
    TextItem{"(mm)"},
};

// Values: maxTemperature, hotLength, elongation. The four skipped columns before a
// 6.2 field line its point up with the 10.2 fields. Ends with an empty record.
inline constexpr LayoutItem resultsLayout[] = {
    TextItem{"0"}, SkipItem{6}, TextItem{"計算結果："}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{"最高温度："}, SkipItem{4}, RealField{6, 2},
    SkipItem{3}, TextItem{"(DEG-C)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{"材料長さ："}, RealField{10, 2}, SkipItem{3},
    TextItem{"(mm)"}, RecordBreak{},
    TextItem{" "}, SkipItem{10}, TextItem{"伸 び 量："}, SkipItem{4}, RealField{6, 2},
    SkipItem{3}, TextItem{"(mm)"}, RecordBreak{},
};

// Writes the report on the channel that printChoice selects, with the paper message
// and pause before a printed one and the pause after one on the screen. Sets
// reportChannel; leaves the console free for the next screen.
void writeReport(CalcState& state);

}  // namespace calc

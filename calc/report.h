// The result report, on the screen or on the printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "calc/state.h"
#include "codec/cp932_text.h"
#include "records/channel.h"
#include "records/records.h"

namespace calc {

inline constexpr std::string_view paperMessageText[] = {textio::cp932<u8" 用紙をセットしてください:">};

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

// The report's thirteen records (header, material line, conditions, results) on the
// channel that the channel number names, the material line as writeMaterialLine
// writes it for the name.
void writeReportRecords(textio::ChannelNumber channelNumber, std::string_view materialName,
                        const ExpansionConditions& conditions, const ExpansionResults& results);

// Writes the report of the state's calculation on the channel that printChoice
// selects, with the paper message and pause before a printed one and the pause after
// one on the screen; leaves the console free for the next screen.
void writeReport(const CalcState& state);

}  // namespace calc

// The result report, on the screen or on the printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "calc/program_texts.h"
#include "calc/state.h"
#include "calc/texts.h"
#include "records/channel.h"

namespace calc {

// The head record of the material line, then the name record of the name unless it
// is empty, on the channel that the channel number names.
void writeMaterialLine(const Texts& texts, textio::ChannelNumber channelNumber,
                       std::string_view name);
// The material line of a material 1..lastMaterial of the texts' catalogue; the head
// record alone for other numbers.
void writeMaterialLine(const Texts& texts, textio::ChannelNumber channelNumber,
                       std::int32_t number);

// The report's thirteen records (header, material line, conditions, results) on the
// channel that the channel number names, the material line as writeMaterialLine
// writes it for the name.
void writeReportRecords(const Texts& texts, textio::ChannelNumber channelNumber,
                        std::string_view materialName, const ExpansionConditions& conditions,
                        const ExpansionResults& results);

// Writes the report of the state's calculation on the channel that printChoice
// selects, with the paper message and pause before a printed one and the pause after
// one on the screen; leaves the console free for the next screen.
void writeReport(const Texts& texts, const CalcState& state);

}  // namespace calc

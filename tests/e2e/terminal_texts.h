// The program's screens as a UTF-8 terminal shows them, given as their lines the way
// Screen::text shows them, made from the texts of transcripts.h; and the typing of a
// first pass at a terminal of either kind.
#pragma once

#include <string>
#include <vector>

#include "tests/e2e/run_program.h"
#include "tests/support/bytes.h"
#include "tests/support/transcripts.h"

namespace e2e::utf8 {

// The lines of records written after a clear screen: each line end of the records
// starts a line.
inline std::vector<std::string> recordLines(const std::string& records) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = records.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(records.substr(start, end - start));
  lines.push_back(records.substr(start));
  return lines;
}

inline std::vector<std::string> concatenated(std::vector<std::string> first,
                                             const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// The banner and the print question below it.
inline const std::vector<std::string> bannerLines =
    concatenated(recordLines(bannerRecords), {printQuestionText});
inline const std::vector<std::string> catalogueLines = recordLines(catalogueRecords);
inline const std::vector<std::string> afterMenuLines = recordLines(afterMenuRecords);
inline const std::vector<std::string> changeMenuLines = recordLines(changeMenuRecords);

// The report's lines, down to the pause text; the first line is the one its clear
// screen leaves empty.
inline std::vector<std::string> reportLines(const ReportValues& values) {
  return concatenated(recordLines(e2e::utf8::reportRecords(values)), {"", pauseText});
}

// Lines joined as Screen::text joins them.
inline std::string screenLines(const std::vector<std::string>& lines) {
  std::string joined;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    if (line > 0) joined += '\n';
    joined += lines[line];
  }
  return joined;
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

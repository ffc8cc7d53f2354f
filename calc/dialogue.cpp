#include "calc/dialogue.h"

#include "calc/calculation.h"
#include "calc/catalogue.h"
#include "calc/report.h"
#include "calc/screen.h"
#include "calc/state.h"
#include "records/field_input.h"
#include "records/program_end.h"

namespace calc {

namespace {

using textio::console;

enum class Step {
  Start,
  AskPrint,
  AskBaseTemperature,
  AskBaseLength,
  ShowCatalogue,
  AskMaterial,
  AskMaxTemperature,
  Calculate,
  Report,
  AfterMenu,
  AskAfterChoice,
  ChangeMenu,
  AskChangeChoice,
  ChangeBaseTemperature,
  ChangeBaseLength,
  ChangeCatalogue,
  AskMaterialAgain,
  ChangeMaxTemperature,
};

// A question's prompt and its answer. An answer typed at a terminal that cannot be
// taken as it stands gets the input error message and the prompt again; from a file
// or a pipe it ends the program with its failure report.
template <typename Field, typename Target>
void ask(textio::Layout prompt, Field field, Target& target) {
  for (;;) {
    textio::writeLayout(console, prompt);
    if (textio::readField(field, target, textio::OnFailure::AskAgainIfTyped) == 0) return;
    textio::writeFreeForm(console, inputErrorText);
  }
}

void ask(textio::Layout prompt, float& target) { ask(prompt, quantityField, target); }

void ask(textio::Layout prompt, std::int32_t& target) { ask(prompt, choiceField, target); }

bool inRange(std::int32_t value, std::int32_t lowest, std::int32_t highest) {
  return value >= lowest && value <= highest;
}

// The print question: the only answer whose failure the dialogue handles itself.
// Gives the next step.
Step askPrint(CalcState& state) {
  textio::writeFreeForm(console, printQuestionText);
  textio::writeLayout(console, printOptionsPrompt);
  int status = textio::readField(choiceField, state.printChoice,
                                 textio::OnFailure::ReturnStatusTakingTypedLinesWhole);
  if (status != 0) {
    // An ended file, or a read that failed, can never give an answer: asking
    // again would loop for ever. At a terminal the user can go on typing.
    if (status == textio::endOfInputStatus && !textio::consoleInputIsTyped())
      textio::reportRunTimeFailure(textio::failure::endOfInput, textio::StatementWord::Read, "CON");
    if (status == textio::failure::readError)
      textio::reportRunTimeFailure(textio::failure::readError, textio::StatementWord::Read, "CON");
    textio::writeFreeForm(console, inputErrorText);
    return Step::AskPrint;
  }
  return inRange(state.printChoice, 1, 2) ? Step::AskBaseTemperature : Step::AskPrint;
}

// The material's number, first or as a change; an out-of-range number asks again
// with the prompt alone.
Step askMaterial(Step step, CalcState& state) {
  const bool first = step == Step::AskMaterial;
  ask(first ? textio::Layout(materialPrompt) : textio::Layout(materialChangePrompt),
      state.materialNo);
  if (!inRange(state.materialNo, 1, 11)) return step;
  state.coefficient = coefficientOf(state.materialNo);
  return first ? Step::AskMaxTemperature : Step::Calculate;
}

// The after-report menu's answer; another number asks again with the prompt alone.
Step askAfterChoice(CalcState& state) {
  ask(afterMenuPrompt, state.afterChoice);
  if (state.afterChoice == 1) return Step::ChangeMenu;
  if (state.afterChoice == 2) return Step::Start;
  if (state.afterChoice == 3) textio::stop();
  return Step::AskAfterChoice;
}

// The change menu's answer: the value to ask again; another number asks again with
// the prompt alone.
Step askChangeChoice(CalcState& state) {
  constexpr Step changes[] = {Step::ChangeBaseTemperature, Step::ChangeBaseLength,
                              Step::ChangeCatalogue, Step::ChangeMaxTemperature};
  ask(changeMenuPrompt, state.changeChoice);
  if (!inRange(state.changeChoice, 1, 4)) return Step::AskChangeChoice;
  return changes[state.changeChoice - 1];
}

}  // namespace

void runDialogue() {
  CalcState state{};
  Step step = Step::Start;
  for (;;) {
    switch (step) {
      case Step::Start:
        clearScreen();
        textio::writeLayout(console, bannerLayout);
        step = Step::AskPrint;
        break;
      case Step::AskPrint:
        step = askPrint(state);
        break;
      // The first pass goes on to the next question; a change goes straight to the
      // calculation.
      case Step::AskBaseTemperature:
      case Step::ChangeBaseTemperature:
        writeBlankLine();
        ask(baseTemperaturePrompt, state.baseTemperature);
        step = step == Step::AskBaseTemperature ? Step::AskBaseLength : Step::Calculate;
        break;
      case Step::AskBaseLength:
      case Step::ChangeBaseLength:
        writeBlankLine();
        ask(baseLengthPrompt, state.baseLength);
        step = step == Step::AskBaseLength ? Step::ShowCatalogue : Step::Calculate;
        break;
      case Step::ShowCatalogue:
      case Step::ChangeCatalogue:
        clearScreen();
        textio::writeLayout(console, catalogueLayout);
        step = step == Step::ShowCatalogue ? Step::AskMaterial : Step::AskMaterialAgain;
        break;
      case Step::AskMaterial:
      case Step::AskMaterialAgain:
        step = askMaterial(step, state);
        break;
      case Step::AskMaxTemperature:
      case Step::ChangeMaxTemperature:
        writeBlankLine();
        ask(maxTemperaturePrompt, state.maxTemperature);
        step = Step::Calculate;
        break;
      case Step::Calculate:
        computeExpansion(state);
        step = Step::Report;
        break;
      case Step::Report:
        writeReport(state);
        step = Step::AfterMenu;
        break;
      case Step::AfterMenu:
        clearScreen();
        textio::writeLayout(console, afterMenuLayout);
        step = Step::AskAfterChoice;
        break;
      case Step::AskAfterChoice:
        step = askAfterChoice(state);
        break;
      case Step::ChangeMenu:
        clearScreen();
        textio::writeLayout(console, changeMenuLayout);
        step = Step::AskChangeChoice;
        break;
      case Step::AskChangeChoice:
        step = askChangeChoice(state);
        break;
    }
  }
}

}  // namespace calc

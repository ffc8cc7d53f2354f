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
void ask(const Texts& texts, const textio::PreparedLayout& prompt, Field field, Target& target) {
  for (;;) {
    textio::writeLayout(console, prompt);
    if (textio::readField(field, target, textio::OnFailure::AskAgainIfTyped) == 0) return;
    textio::writeFreeForm(console, texts.inputErrorText);
  }
}

void ask(const Texts& texts, const textio::PreparedLayout& prompt, float& target) {
  ask(texts, prompt, quantityField, target);
}

void ask(const Texts& texts, const textio::PreparedLayout& prompt, std::int32_t& target) {
  ask(texts, prompt, choiceField, target);
}

bool inRange(std::int32_t value, std::int32_t lowest, std::int32_t highest) {
  return value >= lowest && value <= highest;
}

// The print question: the only answer whose failure the dialogue handles itself.
// Gives the next step.
Step askPrint(const Texts& texts, CalcState& state) {
  textio::writeFreeForm(console, texts.printQuestionText);
  textio::writeLayout(console, texts.printOptionsPrompt);
  int status = textio::readField(choiceField, state.printChoice,
                                 textio::OnFailure::ReturnStatusTakingTypedLinesWhole);
  if (status != 0) {
    // An ended file, or a read that failed, can never give an answer: asking
    // again would loop for ever. At a terminal the user can go on typing.
    if (status == textio::endOfInputStatus && !textio::consoleInputIsTyped())
      textio::reportRunTimeFailure(textio::failure::endOfInput, textio::StatementWord::Read, "CON");
    if (status == textio::failure::readError)
      textio::reportRunTimeFailure(textio::failure::readError, textio::StatementWord::Read, "CON");
    textio::writeFreeForm(console, texts.inputErrorText);
    return Step::AskPrint;
  }
  return inRange(state.printChoice, 1, 2) ? Step::AskBaseTemperature : Step::AskPrint;
}

// The material's number, first or as a change; an out-of-range number asks again
// with the prompt alone.
Step askMaterial(const Texts& texts, Step step, CalcState& state) {
  const bool first = step == Step::AskMaterial;
  ask(texts, first ? texts.materialPrompt : texts.materialChangePrompt, state.materialNo);
  if (!inRange(state.materialNo, 1, lastMaterial)) return step;
  state.coefficient = coefficientOf(state.materialNo);
  return first ? Step::AskMaxTemperature : Step::Calculate;
}

// The after-report menu's answer; another number asks again with the prompt alone.
Step askAfterChoice(const Texts& texts, CalcState& state) {
  ask(texts, texts.afterMenuPrompt, state.afterChoice);
  if (state.afterChoice == 1) return Step::ChangeMenu;
  if (state.afterChoice == 2) return Step::Start;
  if (state.afterChoice == 3) textio::stop();
  return Step::AskAfterChoice;
}

// The change menu's answer: the value to ask again; another number asks again with
// the prompt alone.
Step askChangeChoice(const Texts& texts, CalcState& state) {
  constexpr Step changes[] = {Step::ChangeBaseTemperature, Step::ChangeBaseLength,
                              Step::ChangeCatalogue, Step::ChangeMaxTemperature};
  ask(texts, texts.changeMenuPrompt, state.changeChoice);
  if (!inRange(state.changeChoice, 1, 4)) return Step::AskChangeChoice;
  return changes[state.changeChoice - 1];
}

}  // namespace

void runDialogue(const Texts& texts) {
  CalcState state{};
  Step step = Step::Start;
  for (;;) {
    switch (step) {
      case Step::Start:
        clearScreen();
        textio::writeLayout(console, texts.bannerLayout);
        step = Step::AskPrint;
        break;
      case Step::AskPrint:
        step = askPrint(texts, state);
        break;
      // The first pass goes on to the next question; a change goes straight to the
      // calculation.
      case Step::AskBaseTemperature:
      case Step::ChangeBaseTemperature:
        writeBlankLine();
        ask(texts, texts.baseTemperaturePrompt, state.baseTemperature);
        step = step == Step::AskBaseTemperature ? Step::AskBaseLength : Step::Calculate;
        break;
      case Step::AskBaseLength:
      case Step::ChangeBaseLength:
        writeBlankLine();
        ask(texts, texts.baseLengthPrompt, state.baseLength);
        step = step == Step::AskBaseLength ? Step::ShowCatalogue : Step::Calculate;
        break;
      case Step::ShowCatalogue:
      case Step::ChangeCatalogue:
        clearScreen();
        textio::writeLayout(console, texts.catalogueLayout);
        step = step == Step::ShowCatalogue ? Step::AskMaterial : Step::AskMaterialAgain;
        break;
      case Step::AskMaterial:
      case Step::AskMaterialAgain:
        step = askMaterial(texts, step, state);
        break;
      case Step::AskMaxTemperature:
      case Step::ChangeMaxTemperature:
        writeBlankLine();
        ask(texts, texts.maxTemperaturePrompt, state.maxTemperature);
        step = Step::Calculate;
        break;
      case Step::Calculate:
        computeExpansion(state);
        step = Step::Report;
        break;
      case Step::Report:
        writeReport(texts, state);
        step = Step::AfterMenu;
        break;
      case Step::AfterMenu:
        clearScreen();
        textio::writeLayout(console, texts.afterMenuLayout);
        step = Step::AskAfterChoice;
        break;
      case Step::AskAfterChoice:
        step = askAfterChoice(texts, state);
        break;
      case Step::ChangeMenu:
        clearScreen();
        textio::writeLayout(console, texts.changeMenuLayout);
        step = Step::AskChangeChoice;
        break;
      case Step::AskChangeChoice:
        step = askChangeChoice(texts, state);
        break;
    }
  }
}

}  // namespace calc

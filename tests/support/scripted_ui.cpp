/*
 * Implements the engine's ui* callbacks against one file-local ScriptedUi: each call records its
 * arguments there and answers from what the test has set in it. ResetUi replaces the whole object
 * with a fresh one, so answers, hooks, counters and recordings all start empty. The progress and
 * count callbacks share one counter, so cancelAtProgressCall counts both kinds of call together.
 */
#include "tests/support/scripted_ui.h"

#include "engine/api/ui_callbacks.h"

namespace {
ScriptedUi ui_state;

int ProgressAnswer() {
  ++ui_state.progressCalls;
  // Example: with cancelAtProgressCall 3, calls 1 and 2 answer 0, and call 3 and every later one
  // answer 7; with 0 no call cancels.
  return ui_state.cancelAtProgressCall != 0 && ui_state.progressCalls >= ui_state.cancelAtProgressCall ? 7 : 0;
}
}  // namespace

ScriptedUi& TheUi() { return ui_state; }
void ResetUi() { ui_state = ScriptedUi{}; }

int uiAskYesNo(const char* title, const char* question) {
  ui_state.questions.push_back(std::string(title) + "|" + question);
  // The hook runs after the question is recorded and before an answer is taken, so it can change
  // the disk between the engine's question and its next step.
  if (ui_state.whileAsked) ui_state.whileAsked();
  // An exhausted or unset script answers 0 to every further question.
  if (ui_state.yesNoAnswers.empty()) return 0;
  int answer = ui_state.yesNoAnswers.front();
  ui_state.yesNoAnswers.pop_front();
  return answer;
}

int uiShowProgress(ProgressRecord* record, uint32_t flags) {
  ui_state.progress.push_back(*record);
  ui_state.progressFlags.push_back(flags);
  return ProgressAnswer();
}

int uiShowCheckCounts(uint32_t* dirsAndFiles, uint32_t flags) {
  ++ui_state.countCalls;
  ui_state.countFlags.push_back(flags);
  ui_state.counts.emplace_back(dirsAndFiles[0], dirsAndFiles[1]);
  return ProgressAnswer();
}

int uiShowFatInfo(FatInfo* info) {
  ui_state.sawFatInfo = true;
  ui_state.fatInfo = *info;
  return ui_state.showAnswer;
}

int uiShowHpfsInfo(HpfsInfo* info) {
  ui_state.sawHpfsInfo = true;
  ui_state.hpfsInfo = *info;
  return ui_state.showAnswer;
}

int uiShowFatCheck(FatCheckResult* result) {
  ui_state.sawFatCheck = true;
  ui_state.fatCheck = *result;
  return ui_state.showAnswer;
}

int uiShowHpfsCheck(HpfsCheckResult* result) {
  ui_state.sawHpfsCheck = true;
  ui_state.hpfsCheck = *result;
  return ui_state.showAnswer;
}

// ui* functions for fuzz targets: every question is answered yes, nothing is shown, nothing cancels.
#include "tests/fuzz/quiet_ui.h"

#include "engine/api/ui_callbacks.h"

namespace {
uint64_t questions = 0;
int (*answerer)() = nullptr;
}  // namespace

uint64_t QuietUiQuestions() { return questions; }
void SetQuietUiAnswer(int (*answer)()) { answerer = answer; }

int uiAskYesNo(const char*, const char*) {
  ++questions;
  return answerer != nullptr ? answerer() : 0;
}
int uiShowProgress(ProgressRecord*, uint32_t) { return 0; }
int uiShowCheckCounts(uint32_t*, uint32_t) { return 0; }
int uiShowFatInfo(FatInfo*) { return 0; }
int uiShowHpfsInfo(HpfsInfo*) { return 0; }
int uiShowFatCheck(FatCheckResult*) { return 0; }
int uiShowHpfsCheck(HpfsCheckResult*) { return 0; }

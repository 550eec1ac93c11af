// The ui* functions of test executables: a scripted user whose answers a test sets and whose calls it reads.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "engine/api/check_results.h"
#include "engine/api/progress_records.h"
#include "engine/api/records.h"

struct ScriptedUi {
  // Answers of uiAskYesNo, in order; when empty it answers yes (0).
  std::deque<int> yesNoAnswers;
  // Called at each uiAskYesNo before it answers: what happens to the disk while the user reads a question.
  std::function<void()> whileAsked;
  // Cancel (7) is answered to the n-th progress call (1-based) and every later one; 0: never.
  uint64_t cancelAtProgressCall = 0;
  // Answer of the show-information and show-check calls.
  int showAnswer = 0;

  uint64_t progressCalls = 0;
  uint64_t countCalls = 0;
  std::vector<ProgressRecord> progress;
  std::vector<uint32_t> progressFlags;
  std::vector<std::pair<uint32_t, uint32_t>> counts;
  std::vector<uint32_t> countFlags;
  std::vector<std::string> questions;
  bool sawFatInfo = false, sawHpfsInfo = false, sawFatCheck = false, sawHpfsCheck = false;
  FatInfo fatInfo{};
  HpfsInfo hpfsInfo{};
  FatCheckResult fatCheck{};
  HpfsCheckResult hpfsCheck{};
};

// The one scripted user of the executable; Reset() before each test.
ScriptedUi& TheUi();
void ResetUi();

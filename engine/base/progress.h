// Weighted progress of an operation's four phases, the check's counts, and the cancel rule: the front
// end's answer counts only where the call allowed Cancel.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/api/progress_records.h"

struct ProgressPhases;

[[nodiscard]] int SetProgressWeights(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);
// Phase 0 opens the check's counts at zero and answers the user's Cancel to them; 1 to 4 answer 0, or 4 when
// lo > hi.
[[nodiscard]] int StartProgressPhase(uint8_t phase, uint32_t lo, uint32_t hi);
[[nodiscard]] int ReportProgress(uint32_t percent, uint32_t flags);
[[nodiscard]] int ReportProgressCounts(const ProgressCounts* counts, uint32_t flags);
[[nodiscard]] int PollCancel();
[[nodiscard]] int ProgressDone();
[[nodiscard]] int SweepProgress();

// While an operation is past the point where it may stop, its progress reports offer no Cancel and a
// Cancel answered anyway is ignored. Blocks nest.
class CancelBlock {
 public:
  CancelBlock();
  ~CancelBlock();
  CancelBlock(const CancelBlock&) = delete;
  CancelBlock& operator=(const CancelBlock&) = delete;
};

// While work runs that the user did not ask to watch (a change worked out in memory before it is made), its
// progress reports reach no one, answer 0, and leave the running operation's phases as they were.
class ProgressMute {
 public:
  ProgressMute();
  ~ProgressMute();
  ProgressMute(const ProgressMute&) = delete;
  ProgressMute& operator=(const ProgressMute&) = delete;

 private:
  std::unique_ptr<ProgressPhases> saved_;  // the phases before, given back at the end
};

/*
 * Turns each phase's percent into the weighted overall record the front end shows, and applies the
 * mute and cancel-block counters to every report. State holds four weights summing to 100, the
 * current phase and that phase's lo to hi window; phase 0 is the counting mode, whose reports show
 * directory and file counts instead. Show and ShowCounts drop every report while a ProgressMute
 * lives, and pass the front end's answer on only where Cancel was offered.
 */
#include "engine/base/progress.h"

#include <memory>

#include "engine/api/result_codes.h"
#include "engine/api/ui_callbacks.h"

struct ProgressPhases {
  uint32_t weights[4] = {25, 25, 25, 25};
  uint8_t phase = 0;
  // range is kept as hi - lo; the defaults map a phase's percent straight onto 0 to 100.
  uint32_t lo = 0, hi = 100, range = 100;
};

namespace {

using ProgressState = ProgressPhases;

ProgressState& State() {
  static ProgressState state;
  return state;
}

int& Mutes() {
  static int mutes = 0;
  return mutes;
}

int& CancelBlocks() {
  static int blocks = 0;
  return blocks;
}

// The flags as the front end sees them: no Cancel while a block is in force.
uint32_t Offered(uint32_t flags) { return CancelBlocks() > 0 ? flags & ~kProgressCancelAllowed : flags; }

[[nodiscard]] int ByCancelRule(int answer, uint32_t flags) {
  return (Offered(flags) & kProgressCancelAllowed) != 0 ? answer : kOk;
}

uint8_t Percent(uint64_t v) { return static_cast<uint8_t>(v > 100 ? 100 : v); }

// The record for the current phase at phase percent v; cap limits the phase and the overall value.
ProgressRecord BuildRecord(uint64_t v, uint64_t cap) {
  const ProgressState& s = State();
  ProgressRecord r{};
  uint64_t overall = 0;
  // Earlier phases count full and with their whole weight, the current one by its share: with
  // weights of 25 each, phase 2 and v 40 give phases 100, 40, 0, 0 and overall 25 + 10 = 35.
  for (int k = 1; k <= 4; ++k) {
    if (k < s.phase) {
      r.Phase[k - 1] = 100;
      overall += s.weights[k - 1];
    } else if (k == s.phase) {
      uint64_t phaseValue = v > cap ? cap : v;
      r.Phase[k - 1] = Percent(phaseValue);
      overall += phaseValue * s.weights[k - 1] / 100;
    }
  }
  r.Overall = Percent(overall > cap ? cap : overall);
  return r;
}

[[nodiscard]] int Show(ProgressRecord r, uint32_t flags) {
  if (Mutes() > 0) return kOk;
  // Only the two low flag bits reach the front end.
  return ByCancelRule(uiShowProgress(&r, Offered(flags) & 3), flags);
}

[[nodiscard]] int ShowCounts(uint32_t* shown, uint32_t flags) {
  if (Mutes() > 0) return kOk;
  return ByCancelRule(uiShowCheckCounts(shown, Offered(flags) & 3), flags);
}

}  // namespace

int SetProgressWeights(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4) {
  // Summed in 64 bits so that large weights cannot wrap around to 100.
  if (static_cast<uint64_t>(w1) + w2 + w3 + w4 != 100) return kBadArgument;
  State().weights[0] = w1;
  State().weights[1] = w2;
  State().weights[2] = w3;
  State().weights[3] = w4;
  return kOk;
}

int StartProgressPhase(uint8_t phase, uint32_t lo, uint32_t hi) {
  ProgressState& s = State();
  if (phase == 0) {
    s.phase = 0;
    uint32_t zero[2] = {0, 0};
    return ShowCounts(zero, 3);
  }
  if (lo > hi) return kBadArgument;
  s.lo = lo;
  s.hi = hi;
  s.range = hi - lo;
  s.phase = phase;
  return kOk;
}

int ReportProgress(uint32_t percent, uint32_t flags) {
  const ProgressState& s = State();
  if (s.phase == 0) return kProgressInCountingMode;
  // The percent is mapped into the phase's window: lo 20, hi 60 and percent 50 give 20 + 40 * 50 /
  // 100 = 40; 100 or more gives hi.
  uint64_t v = percent < 100 ? static_cast<uint64_t>(percent) * s.range / 100 + s.lo : s.hi;
  return Show(BuildRecord(v, 100), flags);
}

int ReportProgressCounts(const ProgressCounts* counts, uint32_t flags) {
  const ProgressState& s = State();
  if (s.phase == 0) {
    uint32_t shown[2] = {counts->Dirs, counts->Files};
    return ShowCounts(shown, flags);
  }
  uint64_t done = static_cast<uint64_t>(counts->Dirs) + counts->Files;
  uint64_t total = counts->Total != 0 ? counts->Total : 1;
  // A total of 0 counts as 1, and counts past the total give hi.
  uint64_t v = done > total ? s.hi : done * s.range / total + s.lo;
  uint64_t cap = 100;
  // In phase 4 the display stops at 99 unless the call flags the last step and the window reaches
  // 100, so 100 overall appears only at the very end.
  if (s.phase == 4 && !((flags & kProgressLastStep) != 0 && s.hi == 100)) cap = 99;
  return Show(BuildRecord(v, cap), flags);
}

int PollCancel() { return Show(ProgressRecord{}, 3); }

int ProgressDone() { return Show(ProgressRecord{100, {100, 100, 100, 100}}, 3); }

int SweepProgress() {
  ProgressRecord r{};
  for (int k = 1; k <= 4; ++k) {
    for (int value = 0; value <= 80; value += 20) {
      r.Phase[k - 1] = static_cast<uint8_t>(value);
      // Each phase adds its quarter: phase 3 at 40 shows overall 10 + 50 = 60.
      r.Overall = static_cast<uint8_t>(value / 4 + 25 * (k - 1));
      if (int rc = Show(r, 3)) return rc;
    }
    r.Phase[k - 1] = 100;
  }
  return Show(ProgressRecord{100, {100, 100, 100, 100}}, 3);
}

// The phases are copied before muting and put back on destruction, so phase starts made while
// muted leave the running operation's display as it was.
ProgressMute::ProgressMute() : saved_(std::make_unique<ProgressPhases>(State())) { ++Mutes(); }
ProgressMute::~ProgressMute() {
  --Mutes();
  State() = *saved_;
}

CancelBlock::CancelBlock() { ++CancelBlocks(); }
CancelBlock::~CancelBlock() { --CancelBlocks(); }

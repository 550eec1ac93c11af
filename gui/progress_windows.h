// The windows an operation shows while the engine runs it inside a button handler: the progress window of
// a move, resize or conversion (the whole process and four phases as bars, OK after 100 %, Cancel while the
// engine allows it) and the check's window of two running counts. The engine's progress calls land here:
// they update the window, keep every window alive by dispatching the queued events, and turn a press of
// Cancel, or a break signal, into the answer 7 of the next call that may still stop the operation. A
// Cancel that comes when the engine can no longer stop leaves the operation running to its end, and the
// operation's command tells the user so.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/api/progress_records.h"
#include "gui/kit/handle.h"
#include "gui/kit/window.h"

namespace sorvane::gui {

enum class ProgressMode { Move = 0, Resize = 1, HpfsToFat = 2, FatToHpfs = 3 };

// The state of the running operation's window.
enum class ProgressState { NotShown = 0, Running = 1, Complete = 2, Cancelled = 3 };

struct Operation {
  kit::Handle<kit::Window> window;  // the progress or check window of the running operation
  ProgressState state = ProgressState::NotShown;
  bool cancelEnabled = true;
  std::unique_ptr<kit::Window> unshown;  // the window until the first report shows it
  // The user asked to cancel (its Cancel button, a break signal).
  bool cancelAsked = false;
  // ... but only once the engine could no longer stop: the operation goes on to its end.
  bool cancelRefused = false;
};
Operation& CurrentOperation();

// A bar that fills from the left with its percent; it never takes the focus.
class ProgressBar : public kit::Object {
 public:
  ProgressBar(kit::Placement placement, const char* identifier);
  // Stores the percent (clamped to 0..100) and redraws; false when nothing changed. A bar at 100 stays there.
  bool SetPercent(int percent);
  int Percent() const { return percent_; }
  int DoneWidth() const { return done_; }
  bool CanBeCurrent() const override { return false; }
  void Draw(kit::Display& display) override;

 private:
  int percent_ = 0;
  int done_ = 0;
};

// Builds the progress window (centred, not yet shown: the first progress call shows it), owning the
// dialog the operation was started from, and makes it the current operation's window.
kit::Window& OpenProgressWindow(ProgressMode mode, std::unique_ptr<kit::Window> owned);
// The check's window for a partition of the kind, made the current operation's window.
kit::Window& OpenCheckProgressWindow(uint8_t fsKind);

// The engine's two progress calls on the current operation's window: 0 go on, 7 the user cancelled.
[[nodiscard]] int ShowProgress(const ProgressRecord& record, uint32_t flags);
[[nodiscard]] int ShowCheckCounts(const uint32_t counts[2], uint32_t flags);

// The engine's keep-alive between two reports: the events queued for the operation's window are handled as a
// report would handle them, so that it is drawn, moved and cancelled through a long phase that reports
// nothing. Only while that window stands in front refusing to close: input meant for any other window is
// dropped then, so no handler meets the engine in the middle of its work.
void KeepOperationAlive();

}  // namespace sorvane::gui

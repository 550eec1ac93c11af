#include "gui/break_signal.h"

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "gui/front_end.h"
#include "gui/kit/event_manager.h"

namespace sorvane::gui {

void OnBreakSignal() {
  if (!Gui().events) return;
  if (Gui().operationRunning && !enEndRequested()) return;
  // Nothing runs that it could cancel, or the program is to end whatever runs.
  if (!Gui().operationRunning) (void)enTestCancel();  // clears the break: nothing runs that it could cancel
  Gui().events->RequestExit();
}

bool TakeBreak() { return enTestCancel() == kCancelled; }

void DropLateBreak() { (void)enTestCancel(); }  // no operation is left for the break to stop

}  // namespace sorvane::gui

// The engine's calls to the user, in windows: the question, the progress of the running operation, and
// the information and check results.
#include "engine/api/engine.h"
#include "engine/api/ui_callbacks.h"
#include "frontend/selection.h"
#include "gui/check_windows.h"
#include "gui/front_end.h"
#include "gui/info_windows.h"
#include "gui/kit/modal.h"
#include "gui/message_windows.h"
#include "gui/progress_windows.h"

int uiAskYesNo(const char* title, const char* question) {
  return sorvane::gui::AskYesNo(title ? title : "", question ? question : "");
}

namespace {

[[nodiscard]] int KeepAlive() {
  if (sorvane::kit::WindowManager* windows = sorvane::gui::Gui().windows) {
    sorvane::kit::PumpUntilMarker(*windows, sorvane::gui::kProgressMarkerEvent);
  }
  return enTestCancel();
}

}  // namespace

// With an operation's window the reports go to it; without one the windows are kept alive all the same.
int uiShowProgress(ProgressRecord* record, uint32_t flags) {
  if (!record || !sorvane::gui::CurrentOperation().window) return KeepAlive();
  return sorvane::gui::ShowProgress(*record, flags);
}
int uiShowCheckCounts(uint32_t* counts, uint32_t flags) {
  if (!counts || !sorvane::gui::CurrentOperation().window) return KeepAlive();
  return sorvane::gui::ShowCheckCounts(counts, flags);
}
int uiShowFatInfo(FatInfo* info) {
  if (info) sorvane::gui::OpenFatInfo(*info, SelectedPartition());
  return 0;
}
int uiShowHpfsInfo(HpfsInfo* info) {
  if (info) sorvane::gui::OpenHpfsInfo(*info, SelectedPartition());
  return 0;
}
int uiShowFatCheck(FatCheckResult* result) {
  if (result) sorvane::gui::OpenFatCheckResults(*result, SelectedPartition());
  return 0;
}
int uiShowHpfsCheck(HpfsCheckResult* result) {
  if (result) sorvane::gui::OpenHpfsCheckResults(*result, SelectedPartition());
  return 0;
}

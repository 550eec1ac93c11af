#include "gui/commands.h"

#include "engine/api/engine.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/message_windows.h"
#include "gui/operation_dialogs.h"
#include "gui/partition_list.h"
#include "gui/progress_windows.h"

namespace sorvane::gui {

namespace {

int started = 0;

// The partition a pressed command acts on; null when it must not run: another operation is running, or
// there is no disk or no partition selected.
pi* CommandPartition(int code, const OperationGuard& guard) {
  if (code != kit::kLogicalSelect || !guard.Acquired() || Gui().diskCount <= 0) return nullptr;
  pi* p = SelectedPartition();
  if (p) ++started;
  return p;
}

}  // namespace

int CommandsStarted() { return started; }

// Check: the engine walks the volume while the check's window counts directories and files, then opens
// the results in its place. Whatever the engine answers, the progress window does not stay behind.
int OnCheck(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  pi* p = CommandPartition(code, guard);
  if (p == nullptr) return code;
  OpenCheckProgressWindow(p->FsKind);
  const int result = enCheck(p);
  RefreshPartitionList(CurrentPartition);
  Operation& op = CurrentOperation();
  if (kit::Window* window = op.window.Get()) {
    window->ClearAdvancedFlags(kit::kAdvancedNoClose);
    if (Gui().events) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, window->Self()));
  }
  op = Operation{};
  if (result != 0 && result != 7) ShowErrorMessage(result);
  return code;
}

// Information: the engine reads the volume and calls back with its figures, which open the information
// windows; the list is read again afterwards, as after every command.
int OnInfo(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  pi* p = CommandPartition(code, guard);
  if (p == nullptr) return code;
  const int result = enInfo(p);
  RefreshPartitionList(CurrentPartition);
  if (result != 0) ShowErrorMessage(result);
  return code;
}
// Move, Resize and Convert open their dialog for the selected partition; the dialog runs the engine.
int OnMove(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  if (pi* p = CommandPartition(code, guard)) OpenMoveDialog(*p);
  return code;
}
int OnResize(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  if (pi* p = CommandPartition(code, guard)) OpenResizeDialog(*p, false);
  return code;
}
int OnResizeLeft(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  if (pi* p = CommandPartition(code, guard)) OpenResizeDialog(*p, true);
  return code;
}
int OnConvert(kit::Object&, const kit::Event&, int code) {
  OperationGuard guard;
  if (pi* p = CommandPartition(code, guard)) OpenConvertDialog(*p);
  return code;
}

}  // namespace sorvane::gui

#include "gui/commands.h"

#include "engine/engine.h"
#include "frontend/messages.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/codes.h"
#include "gui/message_windows.h"
#include "gui/partition_list.h"
#include "gui/progress_windows.h"

namespace sorvane::gui {

namespace {

int started = 0;

// The operation windows come with the commands' dialogs; until then the command says so and changes
// nothing on the disk.
int RunCommand(const char* title, int code) {
  if (code != kit::kLogicalSelect) return code;
  OperationGuard guard;
  if (!guard.Acquired()) return code;
  if (Gui().diskCount <= 0 || SelectedPartition() == nullptr) return code;
  ++started;
  ShowMessage(TranslateText(title), TranslateText("This command is not available yet."));
  return code;
}

}  // namespace

int CommandsStarted() { return started; }

// Check: the engine walks the volume while the check's window counts directories and files, then opens
// the results in its place. Whatever the engine answers, the progress window does not stay behind.
int OnCheck(kit::Object&, const kit::Event&, int code) {
  if (code != kit::kLogicalSelect) return code;
  OperationGuard guard;
  if (!guard.Acquired() || Gui().diskCount <= 0) return code;
  pi* p = SelectedPartition();
  if (p == nullptr) return code;
  ++started;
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
  if (code != kit::kLogicalSelect) return code;
  OperationGuard guard;
  if (!guard.Acquired() || Gui().diskCount <= 0) return code;
  pi* p = SelectedPartition();
  if (p == nullptr) return code;
  ++started;
  const int result = enInfo(p);
  RefreshPartitionList(CurrentPartition);
  if (result != 0) ShowErrorMessage(result);
  return code;
}
int OnMove(kit::Object&, const kit::Event&, int code) { return RunCommand("Move", code); }
int OnResize(kit::Object&, const kit::Event&, int code) { return RunCommand("Resize", code); }
int OnResizeLeft(kit::Object&, const kit::Event&, int code) { return RunCommand("Resize", code); }
int OnConvert(kit::Object&, const kit::Event&, int code) { return RunCommand("Convert", code); }

}  // namespace sorvane::gui

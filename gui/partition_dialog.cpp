/*
 * Implements what the Move, Resize and Convert dialogs share. A PartitionDialog records the disk,
 * list index, start, size and kind of its partition when it opens, and Partition() checks them
 * again before the engine is called. Builder functions add prompts, megabyte fields, buttons and
 * arrows. Handlers reach the dialog and its MoveResizeGraph from any child through TopLevel.
 * TestLockAsking is the in-use test. RunUnderProgress then gives the dialog to a progress window,
 * runs the operation, refreshes the list and reports the outcome from CurrentOperation().
 */
#include "gui/partition_dialog.h"

#include <cstdio>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "frontend/cancel_notices.h"
#include "frontend/messages.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/info_windows.h"
#include "gui/kit/codes.h"
#include "gui/kit/prompt.h"
#include "gui/kit/window_manager.h"
#include "gui/message_windows.h"
#include "gui/move_resize_graph.h"
#include "gui/partition_list.h"

namespace sorvane::gui {

namespace {

// The no-close flag is cleared first so that the queued close event can close the window. A null
// window is ignored, and without an event manager nothing is queued.
void CloseOperationWindow(kit::Window* window) {
  if (!window) return;
  window->ClearAdvancedFlags(kit::kAdvancedNoClose);
  if (Gui().events) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, window->Self()));
}

// The engine ended with 0 but never reported 100 %: the window must still be closable by its OK.
void MakeClosable(kit::Window& window) {
  window.ClearAdvancedFlags(kit::kAdvancedNoClose);
  // Find answers null for identifiers the window lacks, so one list serves the moving, resizing
  // and converting windows alike.
  for (const char* id : {"B_MOVING_OK", "B_RESIZING_OK", "B_CONVERTING_OK"}) {
    if (auto* ok = window.Find<kit::Button>(id)) {
      SetSelectable(ok, true);
      window.SetCurrent(ok);
    }
  }
  // The engine has already finished, so the Cancel buttons are made unselectable.
  for (const char* id : {"B_MOVING_CANCEL", "B_RESIZING_CANCEL", "B_CONVERTING_CANCEL"}) {
    SetSelectable(window.FindObject(id), false);
  }
}

}  // namespace

// Takes a copy of the selection and of the partition's start, size and kind now. Example: opened
// on entry 3, starting at sector 63 with 2048 sectors. If a later refresh puts another partition
// at index 3, its start or size differs and Partition() answers null.
PartitionDialog::PartitionDialog(kit::Placement placement, const char* identifier, const char* title, const pi& p)
    : Window(placement, kit::kWindowBorder, kit::kAdvancedDialog),
      disk_(CurrentDisk),
      index_(CurrentPartition),
      start_(p.StartSect),
      count_(p.NumSects),
      kind_(p.FsKind) {
  SetIdentifier(identifier);
  SetTitle(TranslateText(title));
  SetSystemMenu(kit::kSystemMenuDialog);
  // The Esc-is-cancel bit is added to the existing number identifier rather than replacing it.
  SetNumberId(NumberId() | kit::kNumberIdEscIsCancel);
}

pi* PartitionDialog::Partition() const {
  pi* p = nullptr;
  // A failed lookup or a null record means the entry is no longer in the list.
  if (GetPartitionRow(disk_, index_, &p, nullptr) != 0 || !p) return nullptr;
  if (p->StartSect != start_ || p->NumSects != count_ || p->FsKind != kind_) return nullptr;
  return p;
}

// Only a select acts; every code is passed back unchanged. The close is queued for the top-level
// window rather than done here, inside the handler of one of its own children.
int CloseOwnDialog(kit::Object& object, const kit::Event&, int code) {
  if (code == kit::kLogicalSelect && Gui().events) {
    if (kit::Window* top = object.TopLevel()) Gui().events->Put(kit::TargetedEvent(kit::kEventClose, top->Self()));
  }
  return code;
}

kit::UserFunction ShowsHelp(int context) {
  return [context](kit::Object&, const kit::Event&, int code) {
    if (code == kit::kLogicalSelect && Gui().help && Gui().windows) Gui().help->Show(*Gui().windows, context);
    return code;
  };
}

std::function<pi*()> PartitionLookupOf(const PartitionDialog& dialog) {
  // Holds a handle rather than a reference, so a lookup made after the dialog is destroyed answers
  // null.
  return [handle = dialog.SelfAs<PartitionDialog>()]() -> pi* {
    PartitionDialog* d = handle.Get();
    return d ? d->Partition() : nullptr;
  };
}

PartitionDialog* DialogOf(kit::Object& object) { return dynamic_cast<PartitionDialog*>(object.TopLevel()); }

void AddDialogPrompt(kit::Window& dialog, int column, int row, const std::string& text, const char* id) {
  auto prompt = std::make_unique<kit::Prompt>(kit::Cells(column, row), text);
  if (id) prompt->SetIdentifier(id);
  dialog.Add(std::move(prompt));
}

kit::NumberField& AddMbField(kit::Window& dialog, int column, int row, const char* id, double megabytes,
                             kit::UserFunction function) {
  auto field = std::make_unique<kit::NumberField>(kit::Cells(column, row, 10), megabytes, kit::kNumberOneDecimal);
  field->SetValue(megabytes);
  field->SetIdentifier(id);
  field->SetUserFunction(std::move(function));
  return dialog.Add(std::move(field));
}

kit::Button& AddDialogButton(kit::Window& dialog, int column, int row, int width, const char* text, const char* id,
                             kit::UserFunction function) {
  auto button = std::make_unique<kit::Button>(kit::Cells(column, row, width), TranslateText(text), 0x21,
                                              kit::kWindowCentreText, std::move(function));
  button->SetIdentifier(id);
  return dialog.Add(std::move(button));
}

// The buttons sit at columns 5, 22 and 39, each 13 cells wide. Their identifiers append _OK_BUTN,
// _CANCEL_BUTN and _HELP_BUTN to the prefix; for example, the prefix MOVE gives MOVE_OK_BUTN.
void AddOkCancelHelp(kit::Window& dialog, int row, const char* prefix, kit::UserFunction ok, int helpContext) {
  const std::string p(prefix);
  AddDialogButton(dialog, 5, row, 13, "&OK", (p + "_OK_BUTN").c_str(), std::move(ok));
  // Cancel gets the number identifier that the dialog's Esc-is-cancel bit looks for, so Esc
  // presses this button.
  AddDialogButton(dialog, 22, row, 13, "&Cancel", (p + "_CANCEL_BUTN").c_str(), CloseOwnDialog)
      .SetNumberId(kit::kNumberIdCancel);
  AddDialogButton(dialog, 39, row, 13, "&Help", (p + "_HELP_BUTN").c_str(), ShowsHelp(helpContext));
}

void AddArrowButtons(kit::Window& dialog, const char* leftId, const char* rightId, kit::UserFunction left,
                     kit::UserFunction right) {
  const ProgramVariant& variant = Gui().variant;
  // The variant chooses between two flag sets: one for arrows that repeat while held, one for
  // arrows that report a quick second click.
  const unsigned flags = variant.arrowsRepeat ? 0x29u : 0x33u;
  struct Arrow {
    const char* id;
    const char* picture;
    const char* fallback;
    int x;
    kit::UserFunction function;
  } arrows[] = {{leftId, variant.arrowLeft, "<", 23, std::move(left)},
                {rightId, variant.arrowRight, ">", 538, std::move(right)}};
  for (Arrow& arrow : arrows) {
    auto picture = LoadPicture(arrow.picture);
    // When the variant's picture cannot be loaded, the button shows the text "<" or ">" instead.
    auto button = std::make_unique<kit::Button>(kit::Pixels(arrow.x, 24, 30, 0), picture ? "" : arrow.fallback,
                                                flags, kit::kWindowCentreText, std::move(arrow.function));
    if (picture) button->SetPicture(std::move(picture));
    button->SetIdentifier(arrow.id);
    dialog.Add(std::move(button));
  }
}

// Centre runs before Add, so the dialog is placed before the manager holds it. Without a window
// manager, the dialog is destroyed here.
void ShowDialog(std::unique_ptr<kit::Window> dialog) {
  if (!Gui().windows) return;
  Gui().windows->Centre(*dialog);
  Gui().windows->Add(std::move(dialog));
}

MoveResizeGraph* GraphOf(kit::Object& object) {
  PartitionDialog* dialog = DialogOf(object);
  return dialog ? dialog->Find<MoveResizeGraph>("MOVE_RESIZE_GRAPH") : nullptr;
}

MoveResizeGraph* TypedIntoField(kit::Object& field, int code, std::optional<double>* typed) {
  auto* number = dynamic_cast<kit::NumberField*>(&field);
  // Losing the focus counts as a commit, just like a select. The number is written before the
  // graph lookup, so *typed can be set even when the answer is null.
  if ((code != kit::kLogicalSelect && code != kit::kEventNotCurrent) || !number) return nullptr;
  *typed = number->Value();
  return GraphOf(field);
}

MoveResizeGraph* ArrowStep(kit::Object& arrow, int code, uint64_t* cylinder) {
  // The step is the cylinder size of the dialog's current Partition(). A changed or vanished
  // partition gives 0, and 0 makes the answer null. On the early return, *cylinder is left
  // untouched.
  PartitionDialog* dialog = DialogOf(arrow);
  MoveResizeGraph* graph = GraphOf(arrow);
  if ((code != kit::kLogicalSelect && code != kit::kLogicalDoubleClick) || !graph || !dialog) return nullptr;
  pi* p = dialog->Partition();
  *cylinder = p ? enCylinderSize(p) : 0;
  return *cylinder != 0 ? graph : nullptr;
}

namespace {

// Another program changed the disk's table and the engine read the list again: the dialog's values are
// no longer the disk's, so the dialog goes and the main window shows the list as it is now.
void ListReadAgain(PartitionDialog& dialog) {
  // The dialog is destroyed before the refresh. CurrentPartition is kept if the new list still
  // reaches it; otherwise it falls back to 1. For example, index 5 in a list now of 3 gives 1.
  // With no disks the count is 0.
  if (Gui().windows) Gui().windows->Destroy(dialog);
  const uint16_t count = Gui().diskCount > 0 ? CountPartitions(CurrentDisk) : 0;
  RefreshPartitionList(CurrentPartition <= count ? CurrentPartition : 1);
}

// What a cancelled change tells the user: stopped before anything changed, or carried to its end. A program
// that ends on the break waits for nobody, so no window says it: it goes to the standard error stream.
void TellCancelOutcome(kit::Window* window, int rc) {
  // Any rc other than kCancelled, 0 included, is reported as a change carried to its end.
  const char* outcome = rc == kCancelled ? kCancelledNothingChanged : kChangeCompletedDespiteCancel;
  if (Gui().events && Gui().events->ExitRequested()) {
    std::fprintf(stderr, "%s\n", TranslateText(outcome));
    return;
  }
  // Uses the progress window's title while the window exists, otherwise the program's name.
  const std::string title = window ? window->Title() : std::string(TranslateText("Sorvane"));
  ShowMessage(title, TranslateText(outcome));
}

}  // namespace

int TestLockAsking(PartitionDialog& dialog, pi* p) {
  int rc = enTestLock(p);
  bool refused = false;
  // The lock is tested again after every answer, a refusal included. If the user refuses and the
  // volume is then free, the result is kCancelled. If it is still in use, the in-use code comes
  // back without any message.
  while (rc == kInUse && !refused) {
    std::string text;
    for (const char* line : {"The selected partition contains files or", "programs that are in use.  Please close",
                             "any other applications that might be using",
                             "files on the partiton before continuing."}) {
      if (!text.empty()) text += "\r\n";
      text += TranslateText(line);
    }
    const std::string title = TranslateText("Close Other Applications");
    // Any nonzero answer is taken as a refusal.
    refused = AskOkCancel(title, text) != 0;
    rc = enTestLock(p);
  }
  if (rc != 0 && rc != kInUse) ShowErrorMessage(rc);
  // By this point the error message for the changed table has already been shown by the line
  // before.
  if (rc == kTableChangedOnDisk) ListReadAgain(dialog);
  if (refused && rc == 0) return kCancelled;
  return rc;
}

void RunUnderProgress(PartitionDialog& dialog, ProgressMode mode, const std::function<void(kit::Window&)>& prepare,
                      const std::function<int(pi*)>& operation) {
  // The guard is taken before anything else, so an OK pressed while another operation runs returns
  // here having done nothing.
  OperationGuard guard;
  kit::WindowManager* windows = Gui().windows;
  pi* p = dialog.Partition();
  if (!guard.Acquired() || !windows || !p) return;
  // Subtract takes the dialog out of the manager along with its ownership, which then passes to
  // the progress window. A null answer means nothing runs.
  std::unique_ptr<kit::Window> owned = windows->Subtract(dialog);
  if (!owned) return;
  kit::Window& progress = OpenProgressWindow(mode, std::move(owned));
  if (prepare) prepare(progress);
  // The operation runs to its end before the list is refreshed. What its reports did to the
  // progress window is read afterwards from CurrentOperation().
  const int rc = operation(p);
  // After 117 the records of the old list, p among them, are gone.
  if (rc != kTableChangedOnDisk) FindPartitionIndex(p);
  RefreshPartitionList(CurrentPartition);
  Operation& op = CurrentOperation();
  if (op.unshown) {
    // The engine answered before its first report: the progress window never showed. A cancel (the
    // engine's own question answered No) leaves the dialog as it was; anything else closes it.
    std::unique_ptr<kit::Window> unshown = std::move(op.unshown);
    std::unique_ptr<kit::Window> back;
    // The unshown window owns the original dialog. On kCancelled the dialog goes back into the
    // manager; on any other code both are retired. op is reset before retiring either one.
    if (auto* owner = dynamic_cast<OwningDialog*>(unshown.get())) back = owner->Release();
    op = Operation{};
    windows->Retire(std::move(unshown));
    if (rc == kCancelled && back) {
      windows->Add(std::move(back));
    } else if (back) {
      windows->Retire(std::move(back));
    }
    if (rc != 0 && rc != kCancelled) ShowErrorMessage(rc);
    return;
  }
  // The message windows below run the queued events, a close of the progress window among them.
  const kit::Handle<kit::Window> shown = op.window;
  // Copied into locals, and op reset, before any message box. Later steps rely only on these
  // copies, and shown answers null once the queued close has destroyed the window.
  const bool complete = op.state == ProgressState::Complete;
  const bool cancelAsked = op.cancelAsked;
  op = Operation{};
  // Success with no cancel request: the progress window stays open for its OK. If it never reached
  // Complete, MakeClosable enables that OK.
  if (rc == 0 && !cancelAsked) {
    if (shown && !complete) MakeClosable(*shown.Get());
    return;
  }
  // If a cancel was asked and rc is 0 or kCancelled, the cancel outcome is told. kCancelled
  // without a cancel request shows nothing. Any other nonzero rc shows its error. Every one of
  // these paths then closes the progress window.
  if (cancelAsked && (rc == 0 || rc == kCancelled)) {
    TellCancelOutcome(shown.Get(), rc);
  } else if (rc != kCancelled) {
    ShowErrorMessage(rc);
  }
  CloseOperationWindow(shown.Get());
}

}  // namespace sorvane::gui

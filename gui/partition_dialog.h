// What the Move, Resize and Convert dialogs share: the partition the dialog was opened for (kept, and found
// again unchanged before the engine is called), the dialog's buttons and fields, the in-use question, and
// the run of the engine operation under a progress window that takes over the dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/api/records.h"
#include "gui/kit/button.h"
#include "gui/kit/number_field.h"
#include "gui/kit/window.h"
#include "gui/progress_windows.h"

namespace sorvane::gui {

class PartitionDialog : public kit::Window {
 public:
  // A dialog for the partition p of the selected disk (CurrentDisk, CurrentPartition); Esc presses the
  // child with the number identifier of Cancel.
  PartitionDialog(kit::Placement placement, const char* identifier, const char* title, const pi& p);

  // The partition, looked up again at its place in the list: null when it is gone or no longer the same
  // (another start, size or kind).
  pi* Partition() const;

 private:
  uint16_t disk_;
  uint16_t index_;
  uint32_t start_;
  uint32_t count_;
  uint8_t kind_;
};

// A lookup of the dialog's partition (Partition()) that answers null once the dialog is gone.
std::function<pi*()> PartitionLookupOf(const PartitionDialog& dialog);

// The dialog the object lies in, or null.
PartitionDialog* DialogOf(kit::Object& object);

// Builders of the dialogs' children (positions in cells).
void AddDialogPrompt(kit::Window& dialog, int column, int row, const std::string& text, const char* id = nullptr);
kit::NumberField& AddMbField(kit::Window& dialog, int column, int row, const char* id, double megabytes,
                             kit::UserFunction function);
kit::Button& AddDialogButton(kit::Window& dialog, int column, int row, int width, const char* text, const char* id,
                             kit::UserFunction function);
// User functions: Cancel puts the close event for its own dialog; a Help button shows the help context.
int CloseOwnDialog(kit::Object& object, const kit::Event& event, int code);
kit::UserFunction ShowsHelp(int context);
// The OK, Cancel and Help row of the Move and Resize dialogs at the line; Cancel closes the dialog, Help
// shows the help context.
void AddOkCancelHelp(kit::Window& dialog, int row, const char* prefix, kit::UserFunction ok, int helpContext);
// The arrow buttons beside the graph: pictures of the data file; they report a quick second click, or,
// in the program whose variant says so, repeat while held.
void AddArrowButtons(kit::Window& dialog, const char* leftId, const char* rightId, kit::UserFunction left,
                     kit::UserFunction right);
// Centres the dialog and adds it to the window manager.
void ShowDialog(std::unique_ptr<kit::Window> dialog);

class MoveResizeGraph;
// The drag graph of the dialog the object lies in, or null.
MoveResizeGraph* GraphOf(kit::Object& object);
// A number field's handler acts on a select and on the field losing the focus: the dialog's graph and the
// typed number (nothing for text that is no number); null for other codes or without a graph.
MoveResizeGraph* TypedIntoField(kit::Object& field, int code, std::optional<double>* typed);
// An arrow's handler acts on a select and on a quick second click: the dialog's graph and the cylinder one
// step takes; null for other codes, without a graph, for a changed partition or a cylinder of no sectors.
MoveResizeGraph* ArrowStep(kit::Object& arrow, int code, uint64_t* cylinder);

// The in-use test before an operation: while the volume is in use, asks the user to close what holds it and
// tests again. Answers 0 to go on; otherwise the command ends (a code other than 0 and "in use" has been
// shown; a refusal shows nothing), with the dialog open, except after 117: the engine read the changed
// table again, the dialog is closed and the main window shows the list anew.
[[nodiscard]] int TestLockAsking(PartitionDialog& dialog, pi* p);

// Runs the engine operation from the dialog's OK: the progress window of the mode takes the dialog over
// (prepare may set its texts), the engine runs, the list is refreshed and the result handled. 0 leaves the
// progress window for its OK; 7 and every other answer close it (the other answers after their message). An
// operation the user asked to cancel ends with the message that nothing was changed (7) or that the change
// could no longer be stopped (0), and its window closes. An answer before the first report leaves the dialog
// open after 7, else closes it. Nothing runs while another operation does.
void RunUnderProgress(PartitionDialog& dialog, ProgressMode mode, const std::function<void(kit::Window&)>& prepare,
                      const std::function<int(pi*)>& operation);

}  // namespace sorvane::gui

/*
 * Turns the engine's progress calls into windows, all sharing one static Operation record.
 * OpenProgressWindow or OpenCheckProgressWindow builds a window, and Adopt parks it in that
 * record, not yet shown. The first ShowProgress or ShowCheckCounts adds it to the window manager
 * with closing refused. Button handlers only change the record's state and post close events; the
 * next progress call reads that state and answers 7 or 0. Each progress call also dispatches
 * queued events so that every window stays live while the engine works, and KeepOperationAlive
 * does the same between reports while closing is still refused.
 */
#include "gui/progress_windows.h"

#include <algorithm>

#include "engine/api/records.h"
#include "frontend/messages.h"
#include "gui/break_signal.h"
#include "gui/front_end.h"
#include "gui/info_windows.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/modal.h"
#include "gui/kit/number_format.h"
#include "gui/kit/prompt.h"
#include "gui/kit/window_manager.h"

namespace sorvane::gui {

namespace {

// The answer that tells the engine the user cancelled; only AnswerCancelled returns it.
constexpr int kCancelled = 7;
// FindIn searches these in order. Each window holds at most one id of each list, and the check
// window has only B_CHECKING_CANCEL.
const char* const kOkIds[] = {"B_MOVING_OK", "B_RESIZING_OK", "B_CONVERTING_OK"};
const char* const kCancelIds[] = {"B_MOVING_CANCEL", "B_RESIZING_CANCEL", "B_CONVERTING_CANCEL", "B_CHECKING_CANCEL"};

kit::Button* FindIn(kit::Window& window, const char* const* ids, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (auto* button = window.Find<kit::Button>(ids[i])) return button;
  }
  return nullptr;
}
kit::Button* FindOkButton(kit::Window& w) { return FindIn(w, kOkIds, std::size(kOkIds)); }
kit::Button* FindCancelButton(kit::Window& w) { return FindIn(w, kCancelIds, std::size(kCancelIds)); }

// Posts a close event for the top-level window instead of closing it here. While the window
// carries kAdvancedNoClose that close is refused, which is why AnswerCancelled clears the flag and
// posts another.
void CloseWindowOf(kit::Object& object) {
  if (kit::Window* top = object.TopLevel(); top && Gui().events) {
    Gui().events->Put(kit::TargetedEvent(kit::kEventClose, top->Self()));
  }
}

// Cancel: asks the engine to stop at its next report; a second press finds the state already cancelled.
int OnProgressCancel(kit::Object& object, const kit::Event&, int code) {
  Operation& op = CurrentOperation();
  // A press counts only while the engine is running this very window. A second press, a press
  // after completion, or a press in a window of an earlier operation changes nothing. The engine
  // learns of the press only at its next progress call.
  if (code != kit::kLogicalSelect || op.state != ProgressState::Running || !op.window.Refers(object.TopLevel())) {
    return code;
  }
  op.state = ProgressState::Cancelled;
  op.cancelAsked = true;
  CloseWindowOf(object);
  return code;
}

int OnProgressOk(kit::Object& object, const kit::Event&, int code) {
  if (code == kit::kLogicalSelect) CloseWindowOf(object);
  return code;
}

void AddPrompt(kit::Window& w, kit::Placement at, const char* text, const char* id = nullptr) {
  auto prompt = std::make_unique<kit::Prompt>(at, TranslateText(text));
  if (id) prompt->SetIdentifier(id);
  w.Add(std::move(prompt));
}

std::unique_ptr<kit::Button> DialogButton(int column, int row, const char* text, const char* id, unsigned flags,
                                          kit::UserFunction function) {
  auto button = std::make_unique<kit::Button>(kit::Cells(column, row, 12, 1), TranslateText(text), 0x21, flags,
                                              std::move(function));
  button->SetIdentifier(id);
  return button;
}

// The window becomes the operation's: not shown yet, Cancel enabled.
kit::Window& Adopt(std::unique_ptr<kit::Window> window) {
  if (Gui().windows) Gui().windows->Centre(*window);
  kit::Window& built = *window;
  Operation& op = CurrentOperation();
  // Resetting the whole record drops any earlier unshown window and flags. The new operation
  // starts NotShown with Cancel counted as enabled, which matches the Cancel button as built.
  op = Operation{};
  op.window = built.SelfAs<kit::Window>();
  // The record owns the window until ShowOperationWindow hands it to the window manager; the
  // returned reference stays valid because only the unique_ptr moves.
  op.unshown = std::move(window);
  return built;
}

// Adds the operation's window to the window manager, closing refused while the engine runs.
void ShowOperationWindow(kit::Window& window) {
  // Set before the window is added, so it is never in the manager without the flag.
  window.AddAdvancedFlags(kit::kAdvancedNoClose);
  Operation& op = CurrentOperation();
  if (Gui().windows && op.unshown) Gui().windows->Add(std::move(op.unshown));
  // Only from here on do Cancel presses and break signals count.
  op.state = ProgressState::Running;
}

// The user cancelled: the window may close now, and is closed once the engine has returned, even when the
// close its Cancel asked for came while closing was still refused.
[[nodiscard]] int AnswerCancelled(kit::Window& window) {
  window.ClearAdvancedFlags(kit::kAdvancedNoClose);
  CloseWindowOf(window);
  return kCancelled;
}

// A break signal is a press of Cancel; so is the program's end, which waits for the operation.
void TakeBreakAsCancel(Operation& op) {
  // TakeBreak is consulted on every call, but only a Running operation turns into Cancelled;
  // NotShown and Complete ones ignore the result.
  const bool broke = TakeBreak() || (Gui().events && Gui().events->ExitRequested());
  if (!broke || op.state != ProgressState::Running) return;
  op.state = ProgressState::Cancelled;
  op.cancelAsked = true;
}

}  // namespace

Operation& CurrentOperation() {
  // One record shared by the handlers and the progress calls; each Adopt replaces its contents.
  static Operation operation;
  return operation;
}

ProgressBar::ProgressBar(kit::Placement placement, const char* identifier)
    : Object(placement, kit::kWindowNonSelectable | kit::kWindowBorder) {
  if (identifier) SetIdentifier(identifier);
}

bool ProgressBar::SetPercent(int percent) {
  // A bar at 100 is final, and a repeated value is no change: setting 50 twice returns false the
  // second time.
  if (percent_ >= 100 || percent_ == percent) return false;
  percent_ = std::clamp(percent, 0, 100);
  const int width = Area().Width();
  // Six pixels of the width go to the frame drawn in Draw. With a width of 106 at 50 %, done_ is
  // 100 * 0.5 = 50; a width under 6 gives 0.
  done_ = std::max(0, static_cast<int>((width - 6) * (percent_ / 100.0)));
  Redisplay();
  return true;
}

void ProgressBar::Draw(kit::Display& display) {
  const kit::Region r = Area();
  using kit::Colour;
  // Black top and left edges and white lines two pixels in from the bottom and right form the
  // frame. The inner region stops three pixels short of those edges, so the fill never covers
  // them.
  display.Line(r.left, r.top, r.right, r.top, Colour::Black);
  display.Line(r.left, r.top, r.left, r.bottom, Colour::Black);
  display.Line(r.left + 1, r.bottom - 2, r.right, r.bottom - 2, Colour::White);
  display.Line(r.right - 2, r.bottom, r.right - 2, r.top + 1, Colour::White);
  const kit::Region inside{r.left + 1, r.top + 1, r.right - 3, r.bottom - 3};
  // Three cases: nothing filled yet, full, or partly filled. With inside.left at 10 and done_ at
  // 50, blue covers 10 to 60 and grey starts at 61, and neither passes inside.right.
  if (done_ == 0 && percent_ < 100) {
    display.Fill(inside, Colour::LightGray);
  } else if (percent_ >= 100) {
    display.Fill(inside, Colour::LightBlue);
  } else {
    display.Fill({inside.left, inside.top, std::min(inside.left + done_, inside.right), inside.bottom},
                 Colour::LightBlue);
    if (inside.left + done_ + 1 <= inside.right) {
      display.Fill({inside.left + done_ + 1, inside.top, inside.right, inside.bottom}, Colour::LightGray);
    }
  }
}

kit::Window& OpenProgressWindow(ProgressMode mode, std::unique_ptr<kit::Window> owned) {
  struct Texts {
    const char* id;
    const char* title;
    const char* phase2;
    const char* phase3;
    const char* topLine;
    const char* topId;
    const char* ok;
    const char* cancel;
  };
  // Indexed by the ProgressMode value, so the rows must keep the enum's order. Both conversions
  // share W_CONVERTING and differ only in their top line; a move has no top line.
  static const Texts texts[] = {
      {"W_MOVING", "Moving Progress", "Checking for bad sectors", "Moving structures", nullptr, nullptr, "B_MOVING_OK",
       "B_MOVING_CANCEL"},
      {"W_RESIZING", "Resizing Progress", "Checking for bad sectors", "Adjusting structures", "Resizing partition from ",
       "P_RESIZING_FROM", "B_RESIZING_OK", "B_RESIZING_CANCEL"},
      {"W_CONVERTING", "Converting Progress", "Preparing for conversion", "Creating structures",
       "Converting from HPFS to FAT", "P_CONVERTING_HPFS_FAT", "B_CONVERTING_OK", "B_CONVERTING_CANCEL"},
      {"W_CONVERTING", "Converting Progress", "Preparing for conversion", "Creating structures",
       "Converting from FAT to HPFS", "P_CONVERTING_FAT_HPFS", "B_CONVERTING_OK", "B_CONVERTING_CANCEL"},
  };
  const Texts& t = texts[static_cast<int>(mode)];
  auto window = std::make_unique<OwningDialog>(kit::Cells(14, 2, 61, 11), t.id, t.title);
  window->SetSystemMenu(kit::kSystemMove);
  window->Own(std::move(owned));
  window->Add(DialogButton(33, 8, "&Cancel", t.cancel, kit::kWindowCentreText, OnProgressCancel));
  // OK starts unselectable; ShowProgress enables it once the whole process reaches 100.
  window->Add(DialogButton(16, 8, "&OK", t.ok, kit::kWindowCentreText | kit::kWindowNonSelectable, OnProgressOk));
  if (t.topLine) AddPrompt(*window, kit::Cells(3, 0, 55, 1), t.topLine, t.topId);
  AddPrompt(*window, kit::Cells(3, 2, 17, 1), "ENTIRE PROCESS");
  AddPrompt(*window, kit::Cells(5, 3, 26, 1), "Checking current integrity");
  // Rows 3 to 6 hold the four phases in order (current integrity, phase2, phase3, post integrity),
  // beside PROGRESS_1 to PROGRESS_4.
  AddPrompt(*window, kit::Cells(5, 4, 26, 1), t.phase2, "P_RESIZE_BAD_SECTORS");
  AddPrompt(*window, kit::Cells(5, 6, 26, 1), "Checking post integrity");
  AddPrompt(*window, kit::Cells(5, 5, 26, 1), t.phase3);
  const int cw = kit::kCellWidth;
  const int ch = kit::kCellHeight;
  AddPrompt(*window, kit::Pixels(21 * cw, ch + 4, 4 * cw, ch), "0%");
  AddPrompt(*window, kit::Pixels(51 * cw, ch + 4, 5 * cw, ch), "100%");
  // Each bar starts two pixels below its row's top and is four pixels shorter than a cell, so it
  // sits centred in the row. The 0% and 100% labels lie on the row above, at the bar's two ends.
  window->Add(std::make_unique<ProgressBar>(kit::Pixels(21 * cw, 2 * ch + 2, 35 * cw, ch - 4), "PROGRESS_ALL"));
  for (int k = 1; k <= 4; ++k) {
    const std::string id = "PROGRESS_" + std::to_string(k);
    // Bar k lies on row k + 2, beside its phase prompt: k = 1 gives row 3.
    window->Add(std::make_unique<ProgressBar>(kit::Pixels(32 * cw, (k + 2) * ch + 2, 24 * cw, ch - 4), id.c_str()));
  }
  // Cancel takes the focus because OK cannot be chosen yet.
  window->SetCurrent(window->FindObject(t.cancel));
  return Adopt(std::move(window));
}

kit::Window& OpenCheckProgressWindow(uint8_t fsKind) {
  auto window = std::make_unique<kit::Window>(kit::Cells(23, 4, 46, 9), kit::kWindowBorder, kit::kAdvancedDialog);
  window->SetIdentifier("W_CHECKING_PROGRESS");
  window->SetTitle(TranslateText("Checking Partition..."));
  window->SetSystemMenu(kit::kSystemMove);
  // Kinds other than FAT and HPFS get no heading line.
  if (fsKind == kKindFat) AddPrompt(*window, kit::Cells(3, 1, 40, 1), "Checking FAT Partition:");
  if (fsKind == kKindHpfs) AddPrompt(*window, kit::Cells(3, 1, 40, 1), "Checking HPFS Partition:");
  AddPrompt(*window, kit::Cells(5, 3, 22, 1), "Directories Checked:");
  AddPrompt(*window, kit::Cells(5, 4, 22, 1), "Files Checked:");
  AddPrompt(*window, kit::Cells(28, 3, 15, 1), "0", "P_DIR_CHECKED_VAL");
  AddPrompt(*window, kit::Cells(28, 4, 15, 1), "0", "P_FILE_CHECKED_VAL");
  window->Add(DialogButton(17, 6, "&Cancel", "B_CHECKING_CANCEL", kit::kWindowCentreText, OnProgressCancel));
  window->SetCurrent(window->FindObject("B_CHECKING_CANCEL"));
  return Adopt(std::move(window));
}

int ShowProgress(const ProgressRecord& record, uint32_t flags) {
  Operation& op = CurrentOperation();
  kit::Window* window = op.window.Get();
  if (!window || !Gui().windows) return 0;
  // The first report shows the window and dispatches events up to the marker, so the window is
  // drawn before the engine goes on.
  if (op.state == ProgressState::NotShown) {
    ShowOperationWindow(*window);
    kit::PumpUntilMarker(*Gui().windows, kProgressMarkerEvent);
  }
  if (op.state == ProgressState::Complete) return 0;
  TakeBreakAsCancel(op);
  const bool allowed = (flags & kProgressCancelAllowed) != 0;
  // A pending cancel becomes 7 only when the engine says it can stop now. Otherwise it is kept as
  // cancelRefused and the state returns to Running, so a later report that could stop never sees
  // it.
  if (op.state == ProgressState::Cancelled) {
    if (allowed) return AnswerCancelled(*window);
    // Past the point where the engine can stop: the operation runs on to its end under the window.
    op.state = ProgressState::Running;
    op.cancelRefused = true;
  }
  kit::Button* cancel = FindCancelButton(*window);
  // Cancel's selectability follows the engine's flag and is touched only when that flag changes.
  if (allowed != op.cancelEnabled) {
    SetSelectable(cancel, allowed);
    op.cancelEnabled = allowed;
  }
  if (flags & kProgressChanged) {
    const uint8_t values[5] = {record.Overall, record.Phase[0], record.Phase[1], record.Phase[2], record.Phase[3]};
    const char* ids[5] = {"PROGRESS_ALL", "PROGRESS_1", "PROGRESS_2", "PROGRESS_3", "PROGRESS_4"};
    for (int i = 0; i < 5; ++i) {
      // A report of 0 never lowers a bar.
      if (auto* bar = window->Find<ProgressBar>(ids[i]); bar && values[i] != 0) bar->SetPercent(values[i]);
    }
    // Overall at 100 finishes the window. Later calls return at the Complete test before pumping.
    if (record.Overall >= 100) {
      kit::Button* ok = FindOkButton(*window);
      SetSelectable(ok, true);
      SetSelectable(cancel, false);
      op.cancelEnabled = false;
      if (ok) {
        // The window now waits for its OK alone, which Esc presses too; while the engine ran, Esc was no
        // Cancel.
        window->SetCurrent(ok);
        ok->SetNumberId(kit::kNumberIdCancel);
        window->SetNumberId(window->NumberId() | kit::kNumberIdEscIsCancel);
      }
      window->ClearAdvancedFlags(kit::kAdvancedNoClose);
      op.state = ProgressState::Complete;
    }
  }
  // Every report dispatches queued events up to the marker, so a Cancel press reaches
  // OnProgressCancel before the next report reads the state.
  kit::PumpUntilMarker(*Gui().windows, kProgressMarkerEvent);
  return 0;
}

void KeepOperationAlive() {
  kit::Window* window = CurrentOperation().window.Get();
  kit::WindowManager* windows = Gui().windows;
  // Pumps only while the operation's window is in front and still refuses closing, that is, from
  // its first report until completion or a cancel answer.
  if (!window || !windows || windows->Front() != window) return;
  if ((window->AdvancedFlags() & kit::kAdvancedNoClose) == 0) return;
  kit::PumpUntilMarker(*windows, kProgressMarkerEvent);
}

int ShowCheckCounts(const uint32_t counts[2], uint32_t flags) {
  Operation& op = CurrentOperation();
  kit::Window* window = op.window.Get();
  if (!window || !Gui().windows) return 0;
  // Unlike ShowProgress, a check answers 7 whenever a cancel is pending, whatever
  // kProgressCancelAllowed says, and tests this before showing the window.
  if (op.state == ProgressState::Cancelled) return AnswerCancelled(*window);
  if (op.state == ProgressState::NotShown) ShowOperationWindow(*window);
  if (op.state == ProgressState::Complete) return 0;
  // One dispatch per call rather than a pump to the marker. A Cancel press handled here is
  // answered in this same call by the test below.
  kit::PumpOnce(*Gui().windows);
  TakeBreakAsCancel(op);
  if (op.state == ProgressState::Cancelled) return AnswerCancelled(*window);
  if (flags & kProgressChanged) {
    // counts[0] is the directory count and counts[1] the file count, both formatted as plain
    // integers.
    if (auto* dirs = window->Find<kit::Prompt>("P_DIR_CHECKED_VAL")) dirs->SetText(kit::FormatNumber(counts[0], kit::kNumberInteger));
    if (auto* files = window->Find<kit::Prompt>("P_FILE_CHECKED_VAL")) files->SetText(kit::FormatNumber(counts[1], kit::kNumberInteger));
  }
  return 0;
}

}  // namespace sorvane::gui

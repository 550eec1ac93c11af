// The Move and Resize dialogs against the hand-made engine: typed megabytes, arrow steps and drags over the
// fake cylinder grid, the checks of OK (951, 952), the in-use question, and the engine's answers (0, 508, 7)
// with the progress window that takes the dialog over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "engine/api/result_codes.h"
#include "frontend/cancel_notices.h"
#include "frontend/partition_rows.h"
#include "frontend/selection.h"
#include "gui/break_signal.h"
#include "gui/info_windows.h"
#include "gui/kit/button.h"
#include "gui/kit/headless_display.h"
#include "gui/kit/number_field.h"
#include "gui/kit/number_format.h"
#include "gui/kit/prompt.h"
#include "gui/move_resize_graph.h"
#include "gui/partition_bar.h"
#include "gui/partition_list.h"
#include "gui/progress_windows.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

constexpr uint32_t kCyl = 16 * 63;
constexpr uint32_t kBoth = kProgressCancelAllowed | kProgressChanged;

bool Called(const std::string& call) {
  const auto& calls = Fake().Calls;
  return std::find(calls.begin(), calls.end(), call) != calls.end();
}
int CountCalls(const std::string& prefix) {
  return static_cast<int>(std::count_if(Fake().Calls.begin(), Fake().Calls.end(),
                                        [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

class DialogTest : public GuiTest {
 protected:
  ~DialogTest() override { CurrentOperation() = Operation{}; }

  kit::Window& OpenDialog(const char* button, const char* id) {
    OpenMainWindow();
    Click(ButtonNamed(button));
    kit::Window* dialog = windows.Find(id);
    EXPECT_NE(dialog, nullptr) << windows.Describe();
    return *dialog;
  }
  kit::Window* Dialog(const char* id) { return windows.Find(id); }
  MoveResizeGraph& Graph(kit::Window& dialog) { return *dialog.Find<MoveResizeGraph>("MOVE_RESIZE_GRAPH"); }
  std::string FieldText(kit::Window& dialog, const char* id) { return dialog.Find<kit::NumberField>(id)->Text(); }
  // Types the text into the field and leaves it with Tab, as a user does.
  void Type(kit::Window& dialog, const char* id, const std::string& text) {
    auto* field = dialog.Find<kit::NumberField>(id);
    dialog.SetCurrent(field);
    field->SetText(text);
    Key(kit::Key::Tab);
  }
  void Press(kit::Window& dialog, const char* id) { Click(*dialog.Find<kit::Object>(id)); }
  // A press at a point of the dialog, a drag to another and the release.
  void Drag(kit::Window& dialog, kit::Point from, kit::Point to) {
    const kit::Point at = dialog.ScreenPosition();
    display.Script(kit::MouseEvent(kit::MouseAction::Press, kit::MouseButton::Left, {at.x + from.x, at.y + from.y}));
    display.Script(kit::MouseEvent(kit::MouseAction::Move, kit::MouseButton::Left, {at.x + to.x, at.y + to.y}));
    display.Script(kit::MouseEvent(kit::MouseAction::Release, kit::MouseButton::Left, {at.x + to.x, at.y + to.y}));
    Drain();
  }
  // Message boxes answered: OK (Enter) for the first `oks`, then Esc.
  void AnswerBoxes(int oks) {
    display.SetIdle([this, oks, n = 0]() mutable {
      display.Script(kit::KeyEvent(n++ < oks ? kit::Key::Enter : kit::Key::Esc));
      return true;
    });
  }
  bool Reported(int code) {
    const std::string prefix = "Error #" + std::to_string(code) + " ";
    return std::any_of(errors.reports.begin(), errors.reports.end(),
                       [&](const std::string& r) { return r.rfind(prefix, 0) == 0; });
  }
};

// Partition 2 of the classic disk (20 cylinders at cylinder 20) with 5 cylinders free before and 7 after.
class MoveDialogTest : public DialogTest {
 protected:
  MoveDialogTest() {
    AddClassicDisk();
    CurrentPartition = 2;
    Fake().Move = {5 * kCyl, 20 * kCyl, 7 * kCyl};
  }
};

TEST_F(MoveDialogTest, TypedSpaceSnapsToTheGridAndPinsAtTheEnds) {
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  EXPECT_EQ(g.minStart, 15 * kCyl);
  EXPECT_EQ(g.maxStart, 27 * kCyl);
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_BEFORE"), "2.5");
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), "3.5");
  struct Case {
    const char* field;
    const char* typed;
    uint32_t start;
    const char* before;
    const char* after;
  } cases[] = {
      {"MOVE_SPACE_BEFORE", "1", 17 * kCyl, "1.0", "5.0"},       // 2,048 sectors: nearest is 2 cylinders
      {"MOVE_SPACE_BEFORE", "100", 27 * kCyl, "6.0", "0.0"},     // beyond the room: the far end exactly
      {"MOVE_SPACE_BEFORE", "-3", 15 * kCyl, "0.0", "6.0"},      // below 0: the other end
      {"MOVE_SPACE_AFTER", "1", 25 * kCyl, "5.0", "1.0"},
      {"MOVE_SPACE_AFTER", "99", 15 * kCyl, "0.0", "6.0"},
  };
  for (const Case& c : cases) {
    Type(dialog, c.field, c.typed);
    EXPECT_EQ(g.newStart, c.start) << c.field << " " << c.typed;
    EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_BEFORE"), c.before) << c.typed;
    EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), c.after) << c.typed;
    EXPECT_EQ(g.BarRect().left - g.FrameRect().left,
              static_cast<int>((uint64_t{g.newStart - g.minStart} * g.TrackPixels() + (32 * kCyl) / 2) / (32 * kCyl)));
  }
  // The value already shown changes nothing, not even the snapping: a start off the grid stays.
  g.newStart = 15 * kCyl + 7;
  Type(dialog, "MOVE_SPACE_BEFORE", "0.0");
  EXPECT_EQ(g.newStart, 15 * kCyl + 7);
}

TEST_F(MoveDialogTest, ArrowsStepWholeCylindersUntilTheShownValueChanges) {
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  Press(dialog, "MOVE_RIGHT_BUTN");
  EXPECT_EQ(g.newStart, 21 * kCyl);
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), "3.0");
  for (int i = 0; i < 12; ++i) Press(dialog, "MOVE_RIGHT_BUTN");
  EXPECT_EQ(g.newStart, g.maxStart);  // stops at the limit
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), "0.0");
  Press(dialog, "MOVE_LEFT_BUTN");
  EXPECT_EQ(g.newStart, 26 * kCyl);
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_BEFORE"), "5.5");
}

TEST_F(DialogTest, ACylinderBelowATenthOfAMegabyteStepsSeveralAtOnceAndNoCylinderNone) {
  // One head of 63 sectors: a cylinder is 0.03 MB.
  DiskInfo* disk = Fake().AddDisk(1000, 1, 63);
  pi* p = Fake().AddPi(disk, kKindFat, 100 * 63, 200 * 63, 0, 'C', "TINY", kAllOps);
  Fake().Move = {50 * 63, 200 * 63, 50 * 63};
  CurrentPartition = 1;
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), "1.6");
  Press(dialog, "MOVE_RIGHT_BUTN");
  EXPECT_EQ(g.newStart, 102u * 63);
  EXPECT_EQ(FieldText(dialog, "MOVE_SPACE_AFTER"), "1.5");
  // A grid without cylinders: the arrows do nothing (and return).
  p->CylSects = 0;
  Press(dialog, "MOVE_LEFT_BUTN");
  Press(dialog, "MOVE_RIGHT_BUTN");
  EXPECT_EQ(g.newStart, 102u * 63);
}

TEST_F(MoveDialogTest, OkChecksTheValueAndTheDialogKeepsItsPartition) {
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_TRUE(Reported(kValueUnchanged));
  Press(dialog, "MOVE_RIGHT_BUTN");
  Press(dialog, "MOVE_LEFT_BUTN");  // back at the start: unchanged again
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_EQ(std::count(errors.reports.begin(), errors.reports.end(), errors.reports.front()), 2);
  g.newStart = g.maxStart + 1;
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_TRUE(Reported(kValueOutOfLimits));
  EXPECT_EQ(CountCalls("enMove"), 0);
  EXPECT_EQ(CountCalls("enTestLock"), 0);
  ASSERT_NE(Dialog("MOVE_WIN"), nullptr);

  // The partition changed under the dialog: OK does not act on whatever now lies there.
  g.newStart = g.maxStart;
  Fake().Pis[1]->NumSects -= kCyl;
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_TRUE(Reported(kPartitionNotFound));
  EXPECT_EQ(CountCalls("enMove"), 0);
  Fake().Pis[1]->NumSects += kCyl;

  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_TRUE(Called("enMove " + std::to_string(27 * kCyl)));
}

TEST_F(MoveDialogTest, InUseAskedUntilFreeOrRefused) {
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  Press(dialog, "MOVE_RIGHT_BUTN");
  // Refused while still in use: nothing shown, the dialog stays.
  Fake().LockAnswers = {37, 37};
  AnswerBoxes(0);
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_EQ(CountCalls("enTestLock"), 2);
  EXPECT_EQ(CountCalls("enMove"), 0);
  EXPECT_TRUE(errors.reports.empty());
  ASSERT_NE(Dialog("MOVE_WIN"), nullptr);
  // Another lock error is shown.
  Fake().LockAnswers = {2};
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_TRUE(Reported(2));
  EXPECT_EQ(CountCalls("enMove"), 0);
  // OK twice while in use, then free: the move runs.
  Fake().LockAnswers = {37, 37, 0};
  AnswerBoxes(2);
  Press(dialog, "MOVE_OK_BUTN");
  EXPECT_EQ(CountCalls("enMove"), 1);
}

TEST_F(MoveDialogTest, EngineAnswersCloseOrKeepTheWindowsAsTheyShould) {
  struct Case {
    const char* name;
    bool report;   // the engine reports progress before answering
    int answer;
    bool message;  // the answer's message is shown
    bool dialogStays;
  } cases[] = {
      {"success", true, 0, false, false},
      {"rounded back", true, kNoChange, true, false},
      {"declined question after the first report", true, kCancelled, false, false},
      {"declined question before any report", false, kCancelled, false, true},
      {"failure before any report", false, 2013, true, false},
  };
  OpenMainWindow();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.reports.clear();
    Click(ButtonNamed("MOVE_BUTN"));
    kit::Window* dialog = Dialog("MOVE_WIN");
    ASSERT_NE(dialog, nullptr);
    Press(*dialog, "MOVE_RIGHT_BUTN");
    const int destroyedBefore = OwningDialogsDestroyed();
    Fake().MoveOp = [&](pi*, uint32_t) {
      if (c.report) {
        EXPECT_EQ(ShowProgress({50, {100, 50, 0, 0}}, kBoth), 0);
        kit::Window* progress = windows.Find("W_MOVING");
        EXPECT_TRUE(progress && windows.Front() == progress);
        EXPECT_EQ(windows.Find("MOVE_WIN"), nullptr);
        if (c.answer == 0) (void)ShowProgress({100, {100, 100, 100, 100}}, kBoth);  // the fake move goes on
      }
      return c.answer;
    };
    Press(*dialog, "MOVE_OK_BUTN");
    Drain();
    EXPECT_EQ(Reported(c.answer), c.message);
    if (c.answer == 0) {
      kit::Window* progress = windows.Find("W_MOVING");
      ASSERT_NE(progress, nullptr);
      Key(kit::Key::Enter);  // its OK
    }
    EXPECT_EQ(windows.Find("W_MOVING"), nullptr);
    EXPECT_EQ(Dialog("MOVE_WIN") != nullptr, c.dialogStays);
    if (c.dialogStays) {
      Key(kit::Key::Esc);  // Esc is the dialog's Cancel
      EXPECT_EQ(Dialog("MOVE_WIN"), nullptr);
    } else {
      EXPECT_GE(OwningDialogsDestroyed(), destroyedBefore + 1);
    }
    EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
  }
}

TEST_F(MoveDialogTest, CancelDuringTheMoveAnswersSevenAndNothingElseRuns) {
  kit::Window& dialog = OpenDialog("MOVE_BUTN", "MOVE_WIN");
  Press(dialog, "MOVE_RIGHT_BUTN");
  int secondAnswer = -1;
  Fake().MoveOp = [&](pi*, uint32_t) {
    EXPECT_EQ(ShowProgress({10, {10, 0, 0, 0}}, kBoth), 0);
    // A click on Check in the main window meanwhile reaches nothing; then Cancel, twice.
    kit::Window& progress = *windows.Find("W_MOVING");
    display.Script(kit::MouseEvent(kit::MouseAction::Press, kit::MouseButton::Left, ScreenPointOf(ButtonNamed("CHECK_BUTN"))));
    display.Script(kit::MouseEvent(kit::MouseAction::Release, kit::MouseButton::Left, ScreenPointOf(ButtonNamed("CHECK_BUTN"))));
    auto& cancel = *progress.Find<kit::Button>("B_MOVING_CANCEL");
    display.Script(kit::MouseEvent(kit::MouseAction::Press, kit::MouseButton::Left, ScreenPointOf(cancel)));
    display.Script(kit::MouseEvent(kit::MouseAction::Release, kit::MouseButton::Left, ScreenPointOf(cancel)));
    int answer = 0;
    for (int i = 0; i < 5 && answer == 0; ++i) answer = ShowProgress({20, {20, 0, 0, 0}}, kBoth);
    EXPECT_EQ(answer, kCancelled);
    cancel.Select(kit::kLogicalSelect);  // a second Cancel finds the state already cancelled
    secondAnswer = ShowProgress({30, {30, 0, 0, 0}}, kBoth);
    return secondAnswer;
  };
  Press(dialog, "MOVE_OK_BUTN");
  Drain();
  EXPECT_EQ(secondAnswer, kCancelled);
  EXPECT_EQ(CountCalls("enCheck"), 0);
  EXPECT_TRUE(errors.reports.empty());
  EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
  EXPECT_EQ(windows.Front(), &Main());
}

// The user asked to cancel, with the Cancel button or a break signal: a change the engine stopped says
// that nothing was changed; one that had passed the point where it could stop goes on under its window to
// its end and says so. Either way the windows close after the message.
TEST_F(MoveDialogTest, ACancelledMoveSaysWhetherAnythingWasChanged) {
  int pipeEnds[2];
  ASSERT_EQ(pipe2(pipeEnds, O_NONBLOCK), 0);
  display.WatchDescriptor(pipeEnds[0], OnBreakSignal);
  enum class Ask { CancelButton, BreakSignal };
  struct Case {
    const char* name;
    Ask ask;
    bool beforeTheFirstReport;   // asked while the first report draws the window
    uint32_t flagsAfterwards;    // the flags of the reports after it
    int answer;                  // what the engine answers in the end
    const char* told;
  } cases[] = {
      {"Cancel before the move starts", Ask::CancelButton, true, kBoth, kCancelled, kCancelledNothingChanged},
      {"Cancel while the engine may stop", Ask::CancelButton, false, kBoth, kCancelled, kCancelledNothingChanged},
      {"Cancel past the point of no return", Ask::CancelButton, false, kProgressChanged, 0,
       kChangeCompletedDespiteCancel},
      {"a break while the engine may stop", Ask::BreakSignal, false, kBoth, kCancelled, kCancelledNothingChanged},
      {"a break past the point of no return", Ask::BreakSignal, false, kProgressChanged, 0,
       kChangeCompletedDespiteCancel},
  };
  OpenMainWindow();
  ReadAndAnswerMessages();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    Click(ButtonNamed("MOVE_BUTN"));
    kit::Window* dialog = Dialog("MOVE_WIN");
    ASSERT_NE(dialog, nullptr);
    Press(*dialog, "MOVE_RIGHT_BUTN");
    std::vector<int> answers;
    int percentAtTheEnd = -1;
    Fake().MoveOp = [&](pi*, uint32_t) {
      auto ask = [&] {
        if (c.ask == Ask::BreakSignal) {
          Fake().CancelAnswers = {kCancelled};  // the engine's break flag
          ASSERT_EQ(write(pipeEnds[1], "b", 1), 1);
        } else if (kit::Window* progress = windows.Find("W_MOVING")) {
          Click(*progress->FindObject("B_MOVING_CANCEL"));
        } else {
          display.Script(kit::KeyEvent(kit::Key::Enter));  // Cancel is current once the window shows
        }
      };
      if (c.beforeTheFirstReport) ask();
      answers.push_back(ShowProgress({0, {0, 0, 0, 0}}, kBoth));
      if (!c.beforeTheFirstReport) ask();
      for (int percent = 20; percent <= 100 && answers.back() == 0; percent += 20) {
        const uint8_t p = static_cast<uint8_t>(percent);
        answers.push_back(ShowProgress({p, {100, p, 0, 0}}, c.flagsAfterwards));
      }
      percentAtTheEnd = windows.Find("W_MOVING")->Find<ProgressBar>("PROGRESS_ALL")->Percent();
      return answers.back() == kCancelled ? kCancelled : 0;
    };
    Press(*dialog, "MOVE_OK_BUTN");
    Drain();
    EXPECT_EQ(answers.back(), c.answer);
    // Refused, the cancel leaves the window showing the move to its end.
    EXPECT_EQ(percentAtTheEnd == 100, c.answer == 0) << percentAtTheEnd;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "Moving Progress");
    EXPECT_EQ(messages[0].lines, (std::vector<std::string>{c.told}));
    EXPECT_TRUE(errors.reports.empty());
    EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
    EXPECT_FALSE(TakeBreak()) << "a break left behind would cancel the next operation";
  }
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

// Another program changed the table: the engine read the list again and answers 117, from its in-use test
// or from the operation itself. The dialog goes and the list and the bar show the disk as it is now.
TEST_F(MoveDialogTest, TheTableChangedOnTheDiskClosesTheDialogAndShowsTheNewList) {
  enum class Where { InUseTest, FirstReport, BeforeAnyReport };
  const std::pair<const char*, Where> cases[] = {{"the in-use test", Where::InUseTest},
                                                 {"the operation after its first report", Where::FirstReport},
                                                 {"the operation before any report", Where::BeforeAnyReport}};
  OpenMainWindow();
  pi* moved = Fake().Pis[1].get();
  const uint32_t size = moved->NumSects;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    const Where where = c.second;
    errors.reports.clear();
    moved->NumSects = size;
    RefreshPartitionList(2);
    Click(ButtonNamed("MOVE_BUTN"));
    kit::Window* dialog = Dialog("MOVE_WIN");
    ASSERT_NE(dialog, nullptr);
    Press(*dialog, "MOVE_RIGHT_BUTN");
    const std::string sizeBefore = FindPartitionList()->Find<ListRow>(RowIdentifier(2))->Row().SizeMb;
    const int boxBefore = Gui().bar->BoxArea(Gui().bar->Boxes()[1]).Width();
    // What the other program did: the partition is a cylinder shorter now.
    auto changeTheTable = [&] {
      moved->NumSects = size - kCyl;
      return kTableChangedOnDisk;
    };
    Fake().TestLock = [&](pi*) { return where == Where::InUseTest ? changeTheTable() : 0; };
    Fake().MoveOp = [&](pi*, uint32_t) {
      if (where == Where::FirstReport) (void)ShowProgress({10, {10, 0, 0, 0}}, kBoth);  // the fake move goes on
      return changeTheTable();
    };
    Press(*dialog, "MOVE_OK_BUTN");
    Drain();
    EXPECT_TRUE(Reported(kTableChangedOnDisk));
    EXPECT_EQ(CountCalls("enMove"), where == Where::InUseTest ? 0 : 1);
    Fake().Calls.clear();
    EXPECT_EQ(Dialog("MOVE_WIN"), nullptr);
    EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
    EXPECT_NE(FindPartitionList()->Find<ListRow>(RowIdentifier(2))->Row().SizeMb, sizeBefore);
    EXPECT_LT(Gui().bar->BoxArea(Gui().bar->Boxes()[1]).Width(), boxBefore);
  }
}

// A partition above 4 GB on a disk of 255 heads: the right boundary dialog.
class ResizeDialogTest : public DialogTest {
 protected:
  static constexpr uint32_t kBigCyl = 255 * 63;
  ResizeDialogTest() {
    DiskInfo* disk = Fake().AddDisk(1000, 255, 63);
    big = Fake().AddPi(disk, kKindFat, 63, 600 * kBigCyl - 63, kPiActive, 'C', "HUGE", kAllOps);
    Fake().AddPi(disk, kKindFree, 600 * kBigCyl, 400 * kBigCyl, 0);
    Fake().Resize = {100 * kBigCyl - 63, 900 * kBigCyl - 63};
    CurrentPartition = 1;
  }
  static bool OnGrid(uint32_t size) { return (size + 63) % kBigCyl == 0; }
  pi* big = nullptr;
};

TEST_F(ResizeDialogTest, FieldsArrowsAndDragsOverALargePartition) {
  kit::Window& dialog = OpenDialog("RESIZE_BUTN", "RESIZE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  EXPECT_EQ(dialog.Find<kit::Prompt>("RESIZE_MIN_VAL")->Text(), "784.4 MB");
  EXPECT_EQ(FieldText(dialog, "RESIZE_NEW_SIZE"), "4,706.6");
  EXPECT_EQ(FieldText(dialog, "RESIZE_SPACE_AFTER"), "2,353.3");
  // The bar is scaled in 64 bits: 600 of 900 cylinders of the 425-pixel track, plus its 15 pixels.
  const double expected = (600.0 * kBigCyl - 63) * g.TrackPixels() / (900.0 * kBigCyl - 63);
  EXPECT_NEAR(g.BarRect().Width() - 1 - 15, expected, 1.0);

  struct Case {
    const char* field;
    const char* typed;
    uint32_t size;  // 0: the nearest size on the grid
  } cases[] = {
      {"RESIZE_NEW_SIZE", "5000", 0},
      {"RESIZE_NEW_SIZE", "99999", 900 * kBigCyl - 63},
      {"RESIZE_NEW_SIZE", "1", 100 * kBigCyl - 63},
      {"RESIZE_SPACE_AFTER", "1000", 0},
      {"RESIZE_SPACE_AFTER", "99999", 100 * kBigCyl - 63},
      {"RESIZE_SPACE_AFTER", "-1", 900 * kBigCyl - 63},
  };
  for (const Case& c : cases) {
    Type(dialog, c.field, c.typed);
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    if (c.size) {
      EXPECT_EQ(g.newSize, c.size);
    }
    EXPECT_TRUE(OnGrid(g.newSize));
    EXPECT_EQ(FieldText(dialog, "RESIZE_NEW_SIZE"), kit::FormatNumber(SectorsToMegabytes(g.newSize), kit::kNumberOneDecimal));
    EXPECT_EQ(FieldText(dialog, "RESIZE_SPACE_AFTER"),
              kit::FormatNumber(SectorsToMegabytes(g.maxSize - g.newSize), kit::kNumberOneDecimal));
  }
  Type(dialog, "RESIZE_NEW_SIZE", "5000");
  EXPECT_LE(std::abs(static_cast<double>(g.newSize) - 5000.0 * 2048), kBigCyl / 2.0);

  // Arrows: a cylinder is 7.8 MB, so each press is one cylinder.
  const uint32_t before = g.newSize;
  Press(dialog, "RESIZE_INCREASE_BUTN");
  EXPECT_EQ(g.newSize, before + kBigCyl);
  Press(dialog, "RESIZE_DECREASE_BUTN");
  Press(dialog, "RESIZE_DECREASE_BUTN");
  EXPECT_EQ(g.newSize, before - kBigCyl);

  // Drags: the boundary follows the pointer pixel by pixel while the value snaps; past the frame's end
  // it is the largest size, below the groove the smallest.
  const int grip = g.BarRect().right - 3;
  const int y = (g.BarRect().top + g.BarRect().bottom) / 2;
  const int right = g.BarRect().right;
  Drag(dialog, {grip, y}, {grip + 40, y});
  EXPECT_EQ(g.BarRect().right, right + 40);
  EXPECT_TRUE(OnGrid(g.newSize));
  EXPECT_GT(g.newSize, before);
  Drag(dialog, {g.BarRect().right - 3, y}, {g.FrameRect().right, y});
  EXPECT_EQ(g.newSize, g.maxSize);
  EXPECT_EQ(FieldText(dialog, "RESIZE_SPACE_AFTER"), "0.0");
  Drag(dialog, {g.BarRect().right - 3, y}, {g.FrameRect().left - 5, y});
  EXPECT_EQ(g.newSize, g.minSize);
  EXPECT_EQ(FieldText(dialog, "RESIZE_NEW_SIZE"), "784.4");
}

TEST_F(ResizeDialogTest, OkJudgesTheShownValuesAndLabelsTheProgressWindow) {
  kit::Window& dialog = OpenDialog("RESIZE_BUTN", "RESIZE_WIN");
  MoveResizeGraph& g = Graph(dialog);
  // Less than 0.1 MB of change is no change.
  g.newSize = big->NumSects + 20;
  g.newSizeMb = SectorsToMegabytes(g.newSize);
  Press(dialog, "RESIZE_OK_BUTN");
  EXPECT_TRUE(Reported(kValueUnchanged));
  EXPECT_EQ(CountCalls("enTestLock"), 0);

  g.newSize = big->NumSects;
  g.newSizeMb = SectorsToMegabytes(g.newSize);
  Press(dialog, "RESIZE_DECREASE_BUTN");
  std::string fromTo, phase;
  Fake().ResizeOp = [&](pi*, uint32_t) {
    (void)ShowProgress({5, {5, 0, 0, 0}}, kBoth);  // the fake resize goes on whatever the window answers
    kit::Window* progress = windows.Find("W_RESIZING");
    fromTo = progress->Find<kit::Prompt>("P_RESIZING_FROM")->Text();
    phase = progress->Find<kit::Prompt>("P_RESIZE_BAD_SECTORS")->Text();
    return kNoChange;
  };
  Press(dialog, "RESIZE_OK_BUTN");
  Drain();
  EXPECT_TRUE(Called("enResize " + std::to_string(big->NumSects - kBigCyl)));
  EXPECT_EQ(fromTo, "Resizing partition from 4,706.6 MB to 4,698.7 MB ");
  EXPECT_EQ(phase, "Clearing truncated partition");
  EXPECT_TRUE(Reported(kNoChange));  // the engine's rounding undid the change: shown, windows closed
  EXPECT_EQ(windows.Count(), 1u) << windows.Describe();
}

// The extended partition of the classic disk (70 cylinders at cylinder 40): its left boundary.
TEST_F(DialogTest, LeftBoundaryArrowsPointTheWayTheBoundaryMoves) {
  AddClassicDisk();
  CurrentPartition = 3;
  Fake().Move = {5 * kCyl, 70 * kCyl, 10 * kCyl};
  OpenMainWindow();
  ASSERT_EQ(ButtonNamed("MOVE_BUTN").Text(), "< Re&size");
  Click(ButtonNamed("MOVE_BUTN"));
  kit::Window* dialog = Dialog("RESIZE_WIN");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Title(), "Resize Partition Left Boundary");
  MoveResizeGraph& g = Graph(*dialog);
  EXPECT_EQ(g.minSize, 60 * kCyl);
  EXPECT_EQ(g.maxSize, 75 * kCyl);
  Press(*dialog, "RESIZE_DECREASE_BUTN");  // the left arrow enlarges
  EXPECT_EQ(g.newSize, 71 * kCyl);
  EXPECT_EQ(FieldText(*dialog, "RESIZE_SPACE_AFTER"), "2.0");
  Press(*dialog, "RESIZE_INCREASE_BUTN");
  Press(*dialog, "RESIZE_INCREASE_BUTN");
  EXPECT_EQ(g.newSize, 69 * kCyl);
  // Dragging the left boundary to the left enlarges too; the end stays, so the start is snapped.
  const int y = (g.BarRect().top + g.BarRect().bottom) / 2;
  const int left = g.BarRect().left;
  Drag(*dialog, {left + 3, y}, {left + 3 - 30, y});
  EXPECT_EQ(g.BarRect().left, left - 30);
  EXPECT_GT(g.newSize, 69 * kCyl);
  EXPECT_EQ((110 * kCyl - g.newSize) % kCyl, 0u);
  // Typed: the size whose start lies on the grid nearest the typed one.
  Type(*dialog, "RESIZE_NEW_SIZE", "36");
  EXPECT_EQ(g.newSize, 73 * kCyl);
  Press(*dialog, "RESIZE_OK_BUTN");
  EXPECT_TRUE(Called("enMove " + std::to_string(110 * kCyl - 73 * kCyl)));
}

// Its right boundary: "Resize >", the engine's resize with the new size.
TEST_F(DialogTest, RightBoundaryOfTheExtendedPartitionIsAResize) {
  AddClassicDisk();
  CurrentPartition = 3;
  Fake().Resize = {60 * kCyl, 90 * kCyl};
  OpenMainWindow();
  ASSERT_EQ(ButtonNamed("RESIZE_BUTN").Text(), "&Resize >");
  Click(ButtonNamed("RESIZE_BUTN"));
  kit::Window* dialog = Dialog("RESIZE_WIN");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->Title(), "Resize Partition");
  MoveResizeGraph& g = Graph(*dialog);
  EXPECT_EQ(g.GetMode(), MoveResizeGraph::Mode::Resize);
  Press(*dialog, "RESIZE_INCREASE_BUTN");
  EXPECT_EQ(g.newSize, 71 * kCyl);
  EXPECT_EQ(FieldText(*dialog, "RESIZE_SPACE_AFTER"), "9.4");
  Press(*dialog, "RESIZE_OK_BUTN");
  EXPECT_TRUE(Called("enResize " + std::to_string(71 * kCyl)));
  EXPECT_EQ(CountCalls("enMove"), 0);
}

TEST(MoveResizeGraph, WithoutRoomTheGraphIsEmptyAndIgnoresDrags) {
  struct Case {
    const char* name;
    int width;
    uint32_t minSize, size, maxSize;
  } cases[] = {
      {"no sectors", 450, 0, 0, 0},
      {"a track narrower than the grip", 30, 100, 150, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::HeadlessDisplay display;
    kit::Window window(kit::Cells(0, 0, 60, 5));
    auto& g = window.Add(std::make_unique<MoveResizeGraph>(kit::Pixels(70, 22, c.width, 36),
                                                            MoveResizeGraph::Mode::Resize, kKindFat, 0, c.minSize,
                                                            c.size, c.maxSize, nullptr));
    window.Layout();
    EXPECT_TRUE(g.Empty());
    g.DragResize(50);
    g.DragResize(-50);
    EXPECT_EQ(g.newSize, c.size);
    kit::Event press = kit::MouseEvent(kit::MouseAction::Press, kit::MouseButton::Left, {0, 0});
    press.position = {g.Area().left + 2, g.Area().top + 10};
    EXPECT_EQ(g.HandleEvent(press), kit::kAnswerDone);
    g.Draw(display);
    EXPECT_EQ(g.newSize, c.size);
  }
  // A move with no room on either side: the bar fills the frame and a drag changes nothing.
  kit::Window window(kit::Cells(0, 0, 60, 5));
  auto& g = window.Add(std::make_unique<MoveResizeGraph>(kit::Pixels(70, 22, 450, 36), kKindHpfs, 0, 5000, 5000,
                                                          5000, 3000, nullptr));
  window.Layout();
  EXPECT_EQ(g.BarRect().left, g.FrameRect().left);
  EXPECT_GE(g.BarRect().right, g.FrameRect().right);
  g.DragMove(30);
  g.DragMove(-30);
  EXPECT_EQ(g.newStart, 5000u);
}

}  // namespace
}  // namespace sorvane::gui::testing

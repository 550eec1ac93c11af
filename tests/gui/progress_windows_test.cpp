// The progress windows' state machine on the headless display: the first report shows the window with
// closing refused, bars follow the reports (never lowered, capped at 100), 100 % enables OK and disables
// Cancel, Cancel is answered 7 by the next report and frees the window for closing, Esc is no Cancel but
// presses OK once the operation is complete, a second operation starts afresh, and the check's counts are
// grouped.
#include <gtest/gtest.h>

#include "gui/info_windows.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/prompt.h"
#include "gui/progress_windows.h"
#include "tests/gui/gui_fixture.h"

namespace sorvane::gui::testing {
namespace {

constexpr uint32_t kBoth = kProgressCancelAllowed | kProgressChanged;

class ProgressTest : public GuiTest {
 protected:
  ~ProgressTest() override { CurrentOperation() = Operation{}; }
  kit::Window& Open() {
    auto owned = std::make_unique<OwningDialog>(kit::Cells(0, 0, 10, 5), "W_DIALOG", "Dialog");
    return OpenProgressWindow(ProgressMode::Move, std::move(owned));
  }
  ProgressBar& Bar(kit::Window& w, const char* id) { return *w.Find<ProgressBar>(id); }
  kit::Button& Button(kit::Window& w, const char* id) { return *w.Find<kit::Button>(id); }
};

TEST_F(ProgressTest, ReportsDriveTheBarsAndOneHundredPercentEnablesOk) {
  kit::Window& w = Open();
  EXPECT_FALSE(windows.Contains(&w));
  // The first report on an empty queue shows the window, closing refused.
  EXPECT_EQ(ShowProgress({10, {40, 0, 0, 0}}, kBoth), 0);
  ASSERT_TRUE(windows.Contains(&w));
  EXPECT_TRUE(w.AdvancedFlags() & kit::kAdvancedNoClose);
  EXPECT_EQ(CurrentOperation().state, ProgressState::Running);
  EXPECT_EQ(Bar(w, "PROGRESS_1").Percent(), 40);
  EXPECT_EQ(Bar(w, "PROGRESS_1").DoneWidth(), (24 * kit::kCellWidth - 6) * 40 / 100);
  // A close meanwhile is refused.
  events.Put(kit::TargetedEvent(kit::kEventClose, w.Self()));
  EXPECT_EQ(ShowProgress({20, {0, 120, 0, 0}}, kBoth), 0);
  EXPECT_TRUE(windows.Contains(&w));
  EXPECT_EQ(Bar(w, "PROGRESS_1").Percent(), 40);   // 0 never lowers a bar
  EXPECT_EQ(Bar(w, "PROGRESS_2").Percent(), 100);  // above 100 shows 100
  // Without the changed bit no bar moves, but Cancel follows the allowed bit.
  EXPECT_EQ(ShowProgress({90, {90, 90, 90, 90}}, 0), 0);
  EXPECT_EQ(Bar(w, "PROGRESS_ALL").Percent(), 20);
  EXPECT_FALSE(Button(w, "B_MOVING_CANCEL").Selectable());
  EXPECT_EQ(ShowProgress({100, {100, 100, 100, 100}}, kBoth), 0);
  EXPECT_EQ(CurrentOperation().state, ProgressState::Complete);
  EXPECT_TRUE(Button(w, "B_MOVING_OK").Selectable());
  EXPECT_FALSE(Button(w, "B_MOVING_CANCEL").Selectable());
  EXPECT_FALSE(w.AdvancedFlags() & kit::kAdvancedNoClose);
  EXPECT_EQ(ShowProgress({50, {0, 0, 0, 0}}, kBoth), 0);  // later reports change nothing
  EXPECT_EQ(Bar(w, "PROGRESS_ALL").Percent(), 100);
  // OK closes the window and the dialog it owns, each once.
  const int destroyed = OwningDialogsDestroyed();
  Key(kit::Key::Enter);
  EXPECT_EQ(windows.Count(), 0u);
  EXPECT_EQ(OwningDialogsDestroyed(), destroyed + 2);
}

// An Esc while the engine runs cancels nothing: the window cannot be left then. Once the operation is
// complete the window waits for its OK alone, and Esc presses it as in any dialog.
TEST_F(ProgressTest, EscIsNoCancelWhileTheOperationRunsAndPressesOkOnceItIsComplete) {
  kit::Window& w = Open();
  EXPECT_EQ(ShowProgress({10, {10, 0, 0, 0}}, kBoth), 0);
  Key(kit::Key::Esc);
  EXPECT_EQ(CurrentOperation().state, ProgressState::Running);
  EXPECT_FALSE(CurrentOperation().cancelAsked);
  EXPECT_EQ(ShowProgress({50, {50, 0, 0, 0}}, kBoth), 0);
  EXPECT_TRUE(windows.Contains(&w));
  EXPECT_EQ(ShowProgress({100, {100, 100, 100, 100}}, kBoth), 0);
  EXPECT_EQ(w.Current(), w.FindObject("B_MOVING_OK"));
  const int destroyed = OwningDialogsDestroyed();
  Key(kit::Key::Esc);
  EXPECT_EQ(windows.Count(), 0u);
  EXPECT_EQ(OwningDialogsDestroyed(), destroyed + 2);
}

TEST_F(ProgressTest, CancelIsAnsweredByTheNextReportAndTheWindowThenCloses) {
  kit::Window& w = Open();
  EXPECT_EQ(ShowProgress({10, {10, 0, 0, 0}}, kBoth), 0);
  // Cancel pressed while a report pumps: that report still answers 0.
  Button(w, "B_MOVING_CANCEL").Select(kit::kLogicalSelect);
  EXPECT_EQ(CurrentOperation().state, ProgressState::Cancelled);
  EXPECT_EQ(ShowProgress({20, {20, 0, 0, 0}}, kBoth), 7);
  EXPECT_FALSE(w.AdvancedFlags() & kit::kAdvancedNoClose);
  // A second press does nothing more; the queued close takes the window once the engine has returned.
  Button(w, "B_MOVING_CANCEL").Select(kit::kLogicalSelect);
  EXPECT_EQ(ShowProgress({20, {20, 0, 0, 0}}, kBoth), 7);
  Drain();
  EXPECT_EQ(windows.Count(), 0u);

  // The next operation starts with Cancel enabled; its first report with the bit clear disables it.
  kit::Window& second = Open();
  EXPECT_EQ(CurrentOperation().state, ProgressState::NotShown);
  EXPECT_TRUE(CurrentOperation().cancelEnabled);
  EXPECT_EQ(ShowProgress({5, {5, 0, 0, 0}}, kProgressChanged), 0);
  EXPECT_FALSE(Button(second, "B_MOVING_CANCEL").Selectable());
}

TEST_F(ProgressTest, CheckCountsAreGroupedAndCancelStopsTheCheck) {
  kit::Window& w = OpenCheckProgressWindow(kKindFat);
  const uint32_t counts[2] = {1234567, 12};
  EXPECT_EQ(ShowCheckCounts(counts, kProgressChanged), 0);
  ASSERT_TRUE(windows.Contains(&w));
  EXPECT_EQ(w.Find<kit::Prompt>("P_DIR_CHECKED_VAL")->Text(), "1,234,567");
  EXPECT_EQ(w.Find<kit::Prompt>("P_FILE_CHECKED_VAL")->Text(), "12");
  Key(kit::Key::Enter);  // Cancel is the current button
  EXPECT_EQ(ShowCheckCounts(counts, kProgressChanged), 7);
  Drain();
  EXPECT_EQ(windows.Count(), 0u);
}

}  // namespace
}  // namespace sorvane::gui::testing

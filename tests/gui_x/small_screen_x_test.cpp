// kvsorv on a screen of 800 x 600 under Xvfb (a run of its own): the main window and the check's results
// window, both laid out wider than the screen, stand wholly on it as the X server has them, every control
// of the main window lies on it, and the controls are reached with the mouse: Check pressed, the results'
// OK pressed, and Exit ending the program. The notice of an interrupted change that cannot be finished, a
// line far wider than the screen, stands on it too, with its OK.
#include <gtest/gtest.h>

#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/interrupted_move.h"

namespace sorvane::gui::testing {
namespace {

using kit::testing::ServerArea;

constexpr kit::Region kScreen{0, 0, 799, 599};

bool OnScreen(const kit::Region& r) {
  return r.Width() > 0 && r.left >= kScreen.left && r.top >= kScreen.top && r.right <= kScreen.right &&
         r.bottom <= kScreen.bottom;
}

std::string Text(const kit::Region& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

TEST(KvsorvOnASmallScreen, ItsWindowsLieOnTheScreenAndTheirControlsAreReached) {
  ASSERT_EQ(kit::testing::ScreenArea(), kScreen) << "run on a screen of 800 x 600";
  TempDir dir;
  const std::string image = dir.File("disk.img");
  BuildClassicDisk(image);
  RunningProgram program({"/NSS", image}, dir.File("trace"));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_EXIT_BUTN@", "part=1"})) << program.Trace();

  const unsigned long main = kit::testing::WindowNamed("kvsorv", "Sorvane by Tandrel");
  ASSERT_NE(main, 0u);
  const kit::Region mainArea = ServerArea(main);
  EXPECT_TRUE(OnScreen(mainArea)) << Text(mainArea);
  for (const char* id : {"B_DRIVE_1", "PARTITION_LIST", "CHECK_BUTN", "INFO_BUTN", "MOVE_BUTN", "RESIZE_BUTN",
                         "CONVERT_BUTN", "MAIN_ABOUT_BUTN", "MAIN_HELP_BUTN", "MAIN_EXIT_BUTN", "SYSTEM_BUTTON",
                         "MINIMIZE_BUTTON", "MAXIMIZE_BUTTON", "BOX_1"}) {
    const std::optional<kit::Point> at = program.PlaceOf(id);
    ASSERT_TRUE(at) << id;
    EXPECT_TRUE(mainArea.Contains(*at)) << id << " at " << at->x << "," << at->y;
  }
  ShotOfFront(" FRONT=" + std::to_string(mainArea.left) + "," + std::to_string(mainArea.top) + "," +
                  std::to_string(mainArea.Width()) + "," + std::to_string(mainArea.Height()),
              "kvsorv_800x600_main.png");

  // The first volume checked: its results window, wider still, on the screen with its OK.
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("CHECK_BUTN"))));
  ASSERT_TRUE(program.WaitForTrace({"^W_FAT_CHECK[", "B_FAT_CHECK_OK@"})) << program.Trace();
  const unsigned long results = kit::testing::WindowNamed("kvsorv", "FAT Partition Check Results");
  ASSERT_NE(results, 0u);
  const kit::Region resultsArea = ServerArea(results);
  EXPECT_TRUE(OnScreen(resultsArea)) << Text(resultsArea);
  const kit::Point ok = *program.PlaceOf("B_FAT_CHECK_OK");
  EXPECT_TRUE(resultsArea.Contains(ok)) << ok.x << "," << ok.y;
  ShotOfFront(" FRONT=" + std::to_string(resultsArea.left) + "," + std::to_string(resultsArea.top) + "," +
                  std::to_string(resultsArea.Width()) + "," + std::to_string(resultsArea.Height()),
              "kvsorv_800x600_check.png");
  ASSERT_TRUE(Xdotool(ClickAt(ok)));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_EXIT_BUTN@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MAIN_EXIT_BUTN"))));
  EXPECT_EQ(program.WaitForExit(), 0);
}

// A disk whose move a crash cut off and whose record is damaged: the notice that the change cannot be
// finished, one long line, is broken into lines that its window, standing wholly on the screen, holds, with
// its OK, which leaves it for the main window.
TEST(KvsorvOnASmallScreen, TheNoticeOfAChangeThatCannotBeFinishedLiesOnTheScreen) {
  ASSERT_EQ(kit::testing::ScreenArea(), kScreen) << "run on a screen of 800 x 600";
  TempDir dir;
  const InterruptedMove move = MakeInterruptedMove(dir);
  if (HasFailure()) return;
  DamageMoveRecord(move);
  RunningProgram program({"/NSS", move.image}, dir.File("trace"));
  const std::optional<std::string> shown = program.WaitForTrace({"^MESSAGE_WIN[", " FRONT="});
  ASSERT_TRUE(shown) << program.Trace();

  const unsigned long notice = kit::testing::WindowNamed("kvsorv", "Sorvane");
  ASSERT_NE(notice, 0u);
  const kit::Region area = ServerArea(notice);
  EXPECT_TRUE(OnScreen(area)) << Text(area);
  const std::optional<kit::Point> ok = program.PlaceOf("MESSAGE_OK_BUTN");
  ASSERT_TRUE(ok) << *shown;
  ASSERT_TRUE(area.Contains(*ok)) << ok->x << "," << ok->y;
  EXPECT_TRUE(ShotOfFront(*shown, "kvsorv_800x600_unfinishable_change.png"));
  ASSERT_TRUE(Xdotool(ClickAt(*ok)));
  ASSERT_TRUE(program.WaitForTrace({"^PARTITION_WINDOW[", "MAIN_EXIT_BUTN@"})) << program.Trace();
  ASSERT_TRUE(Xdotool(ClickAt(*program.PlaceOf("MAIN_EXIT_BUTN"))));
  EXPECT_EQ(program.WaitForExit(), 0);
}

}  // namespace
}  // namespace sorvane::gui::testing

// The move's progress window on the FLTK display under Xvfb, against the hand-made engine: a slow
// operation's window drawn at a known percent (its bar probed on the screen), then Cancel clicked with
// xdotool while the operation keeps reporting: the next report answers 7, and the window closes.
#include <gtest/gtest.h>

#include "frontend/selection.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/program.h"
#include "gui/progress_windows.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_input.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/fake_engine.h"

namespace sorvane::gui::testing {
namespace {

using kit::Colour;
using kit::testing::CaptureScreen;
using kit::testing::WaitFor;
using kit::testing::Xdotool;

constexpr uint32_t kCyl = 16 * 63;
constexpr uint32_t kBoth = kProgressCancelAllowed | kProgressChanged;

kit::Point ScreenCentre(kit::Object& object) {
  const kit::Point at = object.TopLevel()->ScreenPosition();
  const kit::Region r = object.Area();
  return {at.x + (r.left + r.right) / 2, at.y + (r.top + r.bottom) / 2};
}

TEST(ProgressOnX, CancelDuringASlowMoveAnswersSevenAndTheWindowCloses) {
  ResetFake();
  DiskInfo* disk = Fake().AddDisk(130, 16, 63);
  Fake().AddPi(disk, kKindFat, 63, 20 * kCyl - 63, kPiActive, 'C', "SLOW", kOpCheck | kOpInfo | kOpMove);
  Fake().AddPi(disk, kKindFree, 20 * kCyl, 110 * kCyl, 0);
  Fake().Move = {0, 20 * kCyl - 63, 110 * kCyl};

  ProgramSetup setup;
  setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
  setup.executable = "/nonexistent/kvsorv";
  std::vector<std::string> arguments = {"kvsorv", "/NSS"};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  Session session(setup);
  ASSERT_TRUE(session.Start(static_cast<int>(arguments.size()), argv.data()));
  auto step = [&] {
    session.Step(false);
    Gui().display->Wait(10);
  };
  ASSERT_TRUE(WaitFor([] { return Gui().mainWindow && Gui().windows->Front() == Gui().mainWindow.Get(); }, step));

  int answer = 0, reports = 0;
  bool probed = false;
  Fake().MoveOp = [&](pi*, uint32_t) {
    auto report = [&] {
      ++reports;
      answer = ShowProgress({40, {100, 40, 0, 0}}, kBoth);
      Gui().display->Wait(5);
    };
    report();
    kit::Window* progress = Gui().windows->Find("W_MOVING");
    EXPECT_NE(progress, nullptr);
    if (!progress) return 0;
    // The whole-process bar at 40 %: filled to 40 % of its inside, gray beyond.
    auto* bar = progress->Find<ProgressBar>("PROGRESS_ALL");
    for (int i = 0; i < 20; ++i) report();
    const kit::Point at = progress->ScreenPosition();
    if (auto shot = CaptureScreen(at.x, at.y, progress->Area().Width(), progress->Area().Height())) {
      shot->WritePng(ScreenshotPath("kvsorv_move_progress.png"));
      const kit::Region r = bar->Area();
      const int y = at.y + (r.top + r.bottom) / 2;
      EXPECT_EQ(shot->At(at.x + r.left + 1 + bar->DoneWidth() / 2, y), kit::RgbOf(Colour::LightBlue));
      EXPECT_EQ(shot->At(at.x + r.left + 1 + bar->DoneWidth() + 10, y), kit::RgbOf(Colour::LightGray));
      EXPECT_EQ(bar->DoneWidth(), (r.Width() - 6) * 40 / 100);
      probed = true;
    }
    const kit::Point cancel = ScreenCentre(*progress->FindObject("B_MOVING_CANCEL"));
    EXPECT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(cancel.x), std::to_string(cancel.y), "click", "1"},
                        [&] { if (answer == 0) report(); }));
    EXPECT_TRUE(WaitFor([&] { return answer != 0; }, report));
    return answer;
  };
  kit::Window* main = Gui().mainWindow.Get();
  main->Find<kit::Button>("MOVE_BUTN")->Activate(kit::kLogicalSelect);
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Find("MOVE_WIN") != nullptr; }, step));
  kit::Window* dialog = Gui().windows->Find("MOVE_WIN");
  dialog->Find<kit::Button>("MOVE_RIGHT_BUTN")->Activate(kit::kLogicalSelect);
  dialog->Find<kit::Button>("MOVE_OK_BUTN")->Activate(kit::kLogicalSelect);

  EXPECT_EQ(answer, 7);
  EXPECT_TRUE(probed);
  EXPECT_GT(reports, 1);
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Count() == 1 && Gui().windows->Front() == Gui().mainWindow.Get(); },
                      step))
      << Gui().windows->Describe();
  session.Finish();
}

}  // namespace
}  // namespace sorvane::gui::testing

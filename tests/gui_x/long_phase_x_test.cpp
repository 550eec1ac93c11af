// kvsorv resizing a FAT volume on a slow disk, in this process on the FLTK display under Xvfb with the real
// engine. Through the stretch of "Adjusting structures" that reports no progress (the partition marked in
// progress while the engine replays its journal) another window passes over the progress window, which leaves
// it to be drawn anew, and it is dragged by its title with xdotool: while the engine still works the screen
// shows it drawn again, and the window stands where the drag took it, for the kit and for the X server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/base/switches.h"
#include "gui/front_end.h"
#include "gui/kit/button.h"
#include "gui/kit/codes.h"
#include "gui/kit/fltk/fltk_display.h"
#include "gui/kit/number_field.h"
#include "gui/program.h"
#include "gui/progress_windows.h"
#include "tests/gui_engine/resizable_disk.h"
#include "tests/gui_engine/watched_disk.h"
#include "tests/gui_kit_x/screenshot.h"
#include "tests/gui_kit_x/x_desktop.h"
#include "tests/gui_x/x_session.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/disk_image.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

using kit::testing::CaptureScreen;
using sorvane::testing::MarksInProgress;
using sorvane::testing::WatchedDisk;

// Each transfer while the partition is marked takes longer than the engine's keep-alive interval.
constexpr auto kSlowTransfer = std::chrono::milliseconds(100);
constexpr kit::Point kDrag{40, 30};

TEST(LongPhaseOnX, TheProgressWindowIsDrawnAndDraggedWhileThePhaseReportsNothing) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  const FatDisk disk = BuildResizableDisk(image, dir);
  const Manifest before = ReadManifest(image, disk.start);

  // What the test did and saw while the partition was marked: its transfers counted, the window's place
  // and the point where the drag took hold of it.
  bool marked = false, drawnAgain = false, moved = false;
  int transfer = 0;
  kit::Point start, grab;
  unsigned long id = 0;
  auto watch = [&](bool write, uint32_t first, uint32_t, const uint8_t* bytes) {
    if (write && first == 0) marked = MarksInProgress(first, bytes);
    auto* display = static_cast<kit::FltkDisplay*>(Gui().display);
    kit::Window* progress = Gui().windows ? Gui().windows->Find("W_RESIZING") : nullptr;
    if (!marked || !progress || !display) return;
    // A user's hand, one step a transfer: another window passed over the progress window, which then shows
    // black until it is drawn again; then the progress window pressed on its title, the pointer moved, and
    // let go.
    switch (transfer++) {
      case 0: {
        start = progress->ScreenPosition();
        id = display->NativeId(*progress);
        const kit::Region title = progress->TitleArea();
        grab = {start.x + (title.left + title.right) / 2, start.y + (title.top + title.bottom) / 2};
        const kit::Region area = progress->Area();
        EXPECT_TRUE(kit::testing::PassWindowOver(start.x, start.y, area.Width(), area.Height()));
        EXPECT_TRUE(Xdotool({"mousemove", "--sync", std::to_string(grab.x), std::to_string(grab.y), "mousedown", "1"}));
        break;
      }
      case 1:
        EXPECT_TRUE(
            Xdotool({"mousemove", "--sync", std::to_string(grab.x + kDrag.x), std::to_string(grab.y + kDrag.y)}));
        break;
      case 2: EXPECT_TRUE(Xdotool({"mouseup", "1"})); break;
      default: {
        // The first phase's bar, full: light blue where the window stands now.
        const kit::Point at = progress->ScreenPosition();
        const kit::Region bar = progress->Find<ProgressBar>("PROGRESS_1")->Area();
        const kit::Point probe{at.x + bar.left + 2 + bar.Width() / 4, at.y + (bar.top + bar.bottom) / 2};
        if (auto shot = CaptureScreen(probe.x, probe.y, 1, 1)) {
          drawnAgain = drawnAgain || shot->At(probe.x, probe.y) == kit::RgbOf(kit::Colour::LightBlue);
        }
        const kit::Point wanted{start.x + kDrag.x, start.y + kDrag.y};
        const kit::Region server = kit::testing::ServerArea(id);
        moved = moved || (at.x == wanted.x && at.y == wanted.y && server.left == wanted.x && server.top == wanted.y);
      }
    }
    std::this_thread::sleep_for(kSlowTransfer);
  };
  ScopedDeviceWrapper slow([&](int, std::unique_ptr<SectorDevice> device) -> std::unique_ptr<SectorDevice> {
    return std::make_unique<WatchedDisk>(std::move(device), watch);
  });

  AddProgramSwitch("NSS");
  ProgramSetup setup;
  setup.openDisplay = []() -> std::unique_ptr<kit::Display> { return kit::FltkDisplay::Open(); };
  setup.executable = "/nonexistent/kvsorv";
  std::vector<std::string> arguments = {"kvsorv", "/NSS", image};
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
  Gui().mainWindow->Find<kit::Button>("RESIZE_BUTN")->Activate(kit::kLogicalSelect);
  ASSERT_TRUE(WaitFor([] { return Gui().windows->Find("RESIZE_WIN") != nullptr; }, step));
  kit::Window* dialog = Gui().windows->Find("RESIZE_WIN");
  auto* size = dialog->Find<kit::NumberField>("RESIZE_NEW_SIZE");
  size->SetValue(kResizedMegabytes);
  size->CallUser(kit::Event{}, kit::kLogicalSelect);
  dialog->Find<kit::Button>("RESIZE_OK_BUTN")->Activate(kit::kLogicalSelect);

  EXPECT_GT(transfer, 4) << "the resize's marked stretch was too short";
  EXPECT_TRUE(drawnAgain) << "the window was not drawn again while the phase ran";
  EXPECT_TRUE(moved) << "the window did not follow the drag while the phase ran";
  // The resize ran to its end: its window waits for OK.
  kit::Window* progress = Gui().windows->Find("W_RESIZING");
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->FindObject("B_RESIZING_OK")->Selectable());
  session.Finish();

  const std::vector<DumpEntry> table = SfdiskDump(image);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].type, 0x04);  // FAT16 under 32 MB
  ExpectVolumeIntact(image, disk.start, static_cast<uint32_t>(table[0].size), before);
}

}  // namespace
}  // namespace sorvane::gui::testing

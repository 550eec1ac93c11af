// kvsorv resizing a FAT volume on a slow disk, on the headless display with the real engine: through the
// stretch of "Adjusting structures" that reports no progress (the partition marked in progress while the
// engine replays its journal) the user drags the progress window by its title. Each step of the drag is
// handled while the engine works, not only at its next report, and the volume comes out whole.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "gui/front_end.h"
#include "gui/kit/event.h"
#include "tests/gui_engine/headless_kvsorv.h"
#include "tests/gui_engine/resizable_disk.h"
#include "tests/gui_engine/watched_disk.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

using sorvane::testing::MarksInProgress;
using sorvane::testing::WatchedDisk;

// How slow the disk is while the partition is marked: each transfer takes longer than the engine's
// keep-alive interval.
constexpr auto kSlowTransfer = std::chrono::milliseconds(60);
constexpr int kDragStep = 5;

TEST(LongPhase, TheProgressWindowFollowsADragWhileThePhaseReportsNothing) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  const FatDisk disk = BuildResizableDisk(image, dir);
  const Manifest before = ReadManifest(image, disk.start);

  // Set while the partition is marked in progress: the window's place when the drag began, the drag's
  // steps sent so far, and after each transfer how far the window had followed.
  bool marked = false, dragging = false;
  kit::Point grabbed, start;
  int sent = 0;
  std::vector<int> followed;
  auto watch = [&](bool write, uint32_t first, uint32_t, const uint8_t* bytes) {
    if (write && first == 0) marked = MarksInProgress(first, bytes);
    kit::Window* progress = Gui().windows ? Gui().windows->Find("W_RESIZING") : nullptr;
    if (!progress) return;
    auto& display = *static_cast<kit::HeadlessDisplay*>(Gui().display);
    if (!marked) {
      if (dragging) display.Script(kit::MouseEvent(kit::MouseAction::Release, kit::MouseButton::Left, grabbed));
      dragging = false;
      return;
    }
    const kit::Point at = progress->ScreenPosition();
    if (!dragging) {
      dragging = true;
      start = at;
      const kit::Region title = progress->TitleArea();
      grabbed = {at.x + (title.left + title.right) / 2, at.y + (title.top + title.bottom) / 2};
      display.Script(kit::MouseEvent(kit::MouseAction::Press, kit::MouseButton::Left, grabbed));
    } else {
      followed.push_back((at.x - start.x) / kDragStep);
    }
    ++sent;
    display.Script(kit::MouseEvent(kit::MouseAction::Move, kit::MouseButton::Left,
                                   {grabbed.x + sent * kDragStep, grabbed.y}));
    std::this_thread::sleep_for(kSlowTransfer);
  };
  ScopedDeviceWrapper slow([&](int, std::unique_ptr<SectorDevice> device) -> std::unique_ptr<SectorDevice> {
    return std::make_unique<WatchedDisk>(std::move(device), watch);
  });

  HeadlessKvsorv program({image});
  ASSERT_TRUE(program.Started());
  program.Resize(kResizedMegabytes);
  ASSERT_GE(followed.size(), 5u) << "the marked stretch was too short to show anything";
  // After each slow transfer the window stands where the steps sent before it took it; at worst the one
  // sent just before is still on its way.
  int handledDuring = 0;
  for (size_t i = 0; i < followed.size(); ++i) {
    const int sentBefore = static_cast<int>(i) + 1;
    EXPECT_GE(followed[i], sentBefore - 1) << "after transfer " << i;
    if (i > 0 && followed[i] != followed[i - 1]) ++handledDuring;
  }
  EXPECT_GE(handledDuring, static_cast<int>(followed.size()) - 2);
  EXPECT_TRUE(program.messages.empty());
  program.Finish();

  ExpectShrunkAndIntact(image, disk, before);
}

}  // namespace
}  // namespace sorvane::gui::testing

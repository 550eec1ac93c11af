// kvsorv resizing a FAT volume with the real engine, a break signal coming once the resize can no longer be
// stopped (the partition marked in progress): Ctrl-C, a kill and a closed terminal each let the resize run
// to its end and say that the change could no longer be stopped and was completed; Ctrl-C in a message
// window, while the program goes on; the two that end the program on the standard error stream, as it
// ends without waiting for anyone. The volume comes out whole every time.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>

#include "frontend/cancel_notices.h"
#include "gui/front_end.h"
#include "tests/gui_engine/headless_kvsorv.h"
#include "tests/gui_engine/resizable_disk.h"
#include "tests/gui_engine/watched_disk.h"
#include "tests/support/device_wrapping.h"
#include "tests/support/verifier.h"

namespace sorvane::gui::testing {
namespace {

using sorvane::testing::MarksInProgress;
using sorvane::testing::WatchedDisk;

int Count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BreakPastThePointOfNoReturn, EverySignalSaysTheChangeWasCompleted) {
  TempDir dir;
  const std::string original = dir.File("original.img");
  const FatDisk built = BuildResizableDisk(original, dir);
  const Manifest before = ReadManifest(original, built.start);
  struct Case {
    int signalNumber;
    bool endsTheProgram;
  } cases[] = {{SIGINT, false}, {SIGTERM, true}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signalNumber));
    const std::string image = dir.File(std::string("disk-") + std::to_string(c.signalNumber) + ".img");
    CopyImage(original, image);
    bool raised = false;
    auto watch = [&](bool write, uint32_t first, uint32_t, const uint8_t* bytes) {
      if (!raised && write && MarksInProgress(first, bytes)) {
        raised = true;
        raise(c.signalNumber);
      }
    };
    ScopedDeviceWrapper breaking([&](int, std::unique_ptr<SectorDevice> device) -> std::unique_ptr<SectorDevice> {
      return std::make_unique<WatchedDisk>(std::move(device), watch);
    });
    ::testing::internal::CaptureStderr();
    HeadlessKvsorv program({image});
    ASSERT_TRUE(program.Started());
    program.Resize(kResizedMegabytes);
    const bool ended = program.WaitForEnd();
    program.Finish();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(raised) << "the resize never marked its partition";

    EXPECT_EQ(ended, c.endsTheProgram);
    if (c.endsTheProgram) {
      EXPECT_TRUE(program.messages.empty());
      EXPECT_EQ(Count(errors, std::string(kChangeCompletedDespiteCancel) + "\n"), 1) << errors;
    } else {
      ASSERT_EQ(program.messages.size(), 1u);
      EXPECT_EQ(program.messages[0].title, "Resizing Progress");
      EXPECT_EQ(program.messages[0].lines, std::vector<std::string>{kChangeCompletedDespiteCancel});
      EXPECT_EQ(Count(errors, kChangeCompletedDespiteCancel), 0) << errors;
    }
    ExpectShrunkAndIntact(image, built, before);
  }
}

}  // namespace
}  // namespace sorvane::gui::testing

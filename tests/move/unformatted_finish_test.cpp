// A partition of a FAT type that holds no FAT volume (its first sector neither a boot sector nor a FAT
// parameter block: the list shows it unformatted) moves sector for sector, as any partition this engine
// cannot read. A move of it cut off at any write inside its marked window finishes to what the uninterrupted
// move left: the same table and every sector at the new place; it has no Dual Boot files to follow the move.
// (The uninterrupted move gives the entry the FAT type its new size calls for in a write of its own after
// the move; the finish leaves the type the entry had, as a crash between those two writes does.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/result_codes.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

TEST(UnformattedMoveFinish, EveryMarkedCrashPointFinishesToTheMovedSectors) {
  for (const bool towardEnd : {false, true}) {
    SCOPED_TRACE(towardEnd ? "toward the end" : "toward the start");
    const PlannedMove m = PlanMove(Target::Primary, towardEnd, true);
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {"P1"}, false);
    WriteMoveTable(disk.image, false, 0x06, 0x07);
    WriteBytes(disk.image, uint64_t{D::kP1} * 512, std::vector<uint8_t>(512, 0));
    const std::string original = dir.File("original.img");
    CopyImage(disk.image, original);
    {
      EngineSession engine({original});
      ASSERT_EQ(engine.openCode(), kOk);
      const pi* p = RecordOf(engine, m);
      ASSERT_NE(p, nullptr);
      ASSERT_NE(p->Flags & kPiUnformatted, 0) << "P1 does not list as unformatted";
    }
    const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
    if (HasFailure()) return;
    std::vector<DumpEntry> movedTable = SfdiskDump(disk.image);
    ASSERT_FALSE(movedTable.empty());
    movedTable[0].type = 0x06;
    const std::string moved = RangeDigest(disk.image, m.to, D::kPrimarySize);
    const std::string finished = dir.File("finished.img");
    size_t marked = 0;
    ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
      SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
      const int rc = FinishInterruptedOnCopy(image, finished);
      if (rc == -1) return;
      ++marked;
      ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
      EXPECT_EQ(DumpText(SfdiskDump(finished)), DumpText(movedTable));
      EXPECT_EQ(RangeDigest(finished, m.to, D::kPrimarySize), moved) << "the sectors at the new place differ";
    });
    EXPECT_GT(marked, 1u) << "no crash point fell inside the marked window";
  }
}

}  // namespace

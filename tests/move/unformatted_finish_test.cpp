// A partition of a FAT type that holds no FAT volume (its first sector neither a boot sector nor a FAT
// parameter block: the list shows it unformatted) moves sector for sector, as any partition this engine
// cannot read. A move of it cut off at any write inside its marked window finishes to what the uninterrupted
// move left: the same table, the type its new size calls for among it, and every sector at the new place; it
// has no Dual Boot files to follow the move.
//
// Such a partition may hold anything, among it the leftover boot sector of a volume once made in it: one
// that a copy toward the disk's start brings onto the old place's first sector still leaves an unformatted
// partition, which the finish must leave too.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/flush_failures.h"
#include "tests/support/notice_capture.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

// The first sector of a FAT12 volume as mkfs.fat makes it.
std::vector<uint8_t> Fat12BootSector(const TempDir& dir) {
  const std::string scratch = dir.File("fat12.img");
  MakeSparseImage(scratch, 4096 * 512);
  MkfsFat(scratch, 0, 4096, 12, "OLDVOLUME");
  return ReadBytes(scratch, 0, 512);
}

struct UnformattedCase {
  bool towardEnd;
  // An old FAT12 boot sector lies inside the partition where the copy toward the start puts the old place's
  // first sector.
  bool leftoverBootSector;
};

constexpr UnformattedCase kCases[] = {
    {false, false},
    {true, false},
    {false, true},
};

class UnformattedMoveFinish : public testing::TestWithParam<UnformattedCase> {};

TEST_P(UnformattedMoveFinish, EveryMarkedCrashPointFinishesToTheMovedSectors) {
  const UnformattedCase& c = GetParam();
  {
    const PlannedMove m = PlanMove(Target::Primary, c.towardEnd, true);
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {"P1"}, false);
    WriteMoveTable(disk.image, false, 0x06, 0x07);
    WriteBytes(disk.image, uint64_t{D::kP1} * 512, std::vector<uint8_t>(512, 0));
    if (c.leftoverBootSector) {
      ASSERT_LT(m.to, D::kP1);
      WriteBytes(disk.image, (uint64_t{D::kP1} + (D::kP1 - m.to)) * 512, Fat12BootSector(dir));
    }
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
    // The uninterrupted move gives the entry the FAT type of its size (12096 sectors: 0x01).
    const std::vector<DumpEntry> movedTable = SfdiskDump(disk.image);
    ASSERT_FALSE(movedTable.empty());
    EXPECT_EQ(movedTable[0].type, 0x01);
    const std::string moved = RangeDigest(disk.image, m.to, D::kPrimarySize);
    const std::string finished = dir.File("finished.img");
    const size_t marked = FinishEveryMarkedCut(original, writes, finished, [&](const std::string&) {
      EXPECT_EQ(DumpText(SfdiskDump(finished)), DumpText(movedTable));
      EXPECT_EQ(RangeDigest(finished, m.to, D::kPrimarySize), moved) << "the sectors at the new place differ";
    });
    EXPECT_GT(marked, 1u) << "no crash point fell inside the marked window";
  }
}

INSTANTIATE_TEST_SUITE_P(Moves, UnformattedMoveFinish, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<UnformattedCase>& info) {
                           return std::string(info.param.towardEnd ? "TowardTheEnd" : "TowardTheStart") +
                                  (info.param.leftoverBootSector ? "OverALeftoverBootSector" : "");
                         });

// Each write of such a move failing its flush in turn (it lands, then answers 49): wherever the disk ends, the
// entry at the new place has the one type the move gives it, and a move whose disk ends moved and unmarked is
// told as made (code 0, with the later write that failed named), never as an error alone.
TEST(UnformattedMoveFlushFailure, EveryEndHasTheMovesTypeAndAMadeMoveIsToldSo) {
  const PlannedMove m = PlanMove(Target::Primary, false, true);
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {"P1"}, false);
  WriteMoveTable(disk.image, false, 0x06, 0x07);
  WriteBytes(disk.image, uint64_t{D::kP1} * 512, std::vector<uint8_t>(512, 0));
  std::string told;
  const FlushChange change = MoveTellingNotices(m, &told);
  const std::string finished = dir.File("finished.img");
  const FlushJudge judge = [&](const std::string& image, const FlushPoint& point) {
    const int finish = FinishInterruptedOnCopy(image, finished);
    const bool marked = finish != -1;
    EXPECT_TRUE(!marked || finish == kOk) << "the offered finish answered " << finish;
    const std::vector<DumpEntry> dump = SfdiskDump(marked ? finished : image);
    const DumpEntry* entry = Numbered(dump, 1);
    if (entry == nullptr) {
      ADD_FAILURE() << "P1 is gone from the table";
      return FlushEnd::OldClean;
    }
    const bool moved = entry->start == m.to;
    EXPECT_EQ(entry->type, moved ? 0x01 : 0x06) << "at sector " << entry->start;
    if (moved && !marked) {
      EXPECT_EQ(point.code, kOk) << "the move was made, and answered only an error; told:\n" << told;
      if (point.code == kOk && !told.empty()) {
        EXPECT_NE(told.find("the move was made"), std::string::npos) << told;
      }
    }
    if (marked) return moved ? FlushEnd::MarkedFinished : FlushEnd::MarkedUndone;
    return moved ? FlushEnd::NewClean : FlushEnd::OldClean;
  };
  const FlushTally t = ReplayFlushFailures(disk.image, dir.path(), change, judge);
  std::printf("[ flush    ] unformatted P1 toward the start: %s\n", t.Describe().c_str());
  EXPECT_GT(t.Of(FlushEnd::NewClean), 0u);
}

}  // namespace

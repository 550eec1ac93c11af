// Every kind of move on real images: a primary partition, the first, a middle and the last logical
// partition, and the extended partition's start; toward the disk's start and toward its end; by less than
// the partition's size and by more; with stamped raw sectors, a FAT12 and a FAT16 volume. After each move:
// the table as sfdisk reads it, a fresh scan of the engine equal to the records the move left, fsck.fat
// and the file manifest of every volume, the system area, the hidden-sectors field, the Dual Boot files,
// and every other partition unchanged.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/move/partition_movers.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/engine_session.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using Param = std::tuple<Target, bool, bool, Content>;

class MoveTable : public testing::TestWithParam<Param> {};

TEST_P(MoveTable, MovesWithItsData) {
  const auto [target, towardEnd, overlapping, content] = GetParam();
  const PlannedMove m = PlanMove(target, towardEnd, overlapping);
  TempDir dir;
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, content);
  const DiskRecord before = RecordDisk(disk);

  ResetUi();
  std::vector<std::string> records;
  {
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = RecordOf(engine, m);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->OpsAllowed & kOpMove, 0) << "the partition does not offer Move";
    ASSERT_EQ(enMove(p, m.to), kOk);
    EXPECT_EQ(p->StartSect, m.to);
    records = RecordSnapshot(engine.disk(0));
  }
  EXPECT_TRUE(TheUi().questions.empty());

  int openCode = -1;
  std::vector<std::string> rescan = RescanSnapshot({disk.image}, &openCode);
  EXPECT_EQ(openCode, kOk);
  EXPECT_EQ(records, rescan) << SnapshotDifferences(rescan, records);
  ExpectMoveDone(disk, before, m);
}

std::string CaseName(const testing::TestParamInfo<Param>& info) {
  const auto [target, towardEnd, overlapping, content] = info.param;
  return MoveName(PlanMove(target, towardEnd, overlapping), content);
}

// Each case is a test of its own, so that ctest spreads them.
INSTANTIATE_TEST_SUITE_P(AllMoves, MoveTable,
                         testing::Combine(testing::Values(Target::Primary, Target::FirstLogical, Target::MiddleLogical,
                                                          Target::LastLogical, Target::ExtendedEdge),
                                          testing::Bool(), testing::Bool(),
                                          testing::Values(Content::Raw, Content::Fat12, Content::Fat16)),
                         CaseName);

}  // namespace

namespace {

// The first logical partition behind an extended boot record that holds no partition (the layout for moves
// of the extended partition's start): it moves toward the start into the gap, once to a cylinder after
// the empty EPBR and once onto it, when its own EPBR takes the empty one's place.
TEST(MoveTableExtra, FirstLogicalBehindAnEmptyFirstEpbr) {
  for (uint32_t cylinder : {61u, 60u, 80u}) {
    SCOPED_TRACE(testing::Message() << "to cylinder " << cylinder);
    PlannedMove m = PlanMove(Target::MiddleLogical, false, false);
    m.to = cylinder * MoveDisk::kCyl + MoveDisk::kTrack;
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat12, {"L6"}, true);
    const DiskRecord before = RecordDisk(disk);
    ResetUi();
    std::vector<std::string> records;
    {
      EngineSession engine({disk.image});
      ASSERT_EQ(engine.openCode(), kOk);
      ASSERT_EQ(enMove(RecordOf(engine, m), m.to), kOk);
      records = RecordSnapshot(engine.disk(0));
    }
    int openCode = -1;
    std::vector<std::string> rescan = RescanSnapshot({disk.image}, &openCode);
    EXPECT_EQ(openCode, kOk);
    EXPECT_EQ(records, rescan) << SnapshotDifferences(rescan, records);
    ExpectMoveDone(disk, before, m);
  }
}

}  // namespace

namespace {

// A new start for the extended partition at or past its end is refused before anything is written: its
// first EPBR would land on whatever lies behind it.
TEST(MoveTableExtra, ExtendedStartAtOrPastItsEndIsRefusedUnwritten) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, true);
  const std::string digest = FileDigest(disk.image);
  ResetUi();
  WriteRecorder recorder;
  {
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* ext = RecordAt(engine, MoveDisk::kExt, true);
    ASSERT_NE(ext, nullptr);
    for (uint32_t start : {MoveDisk::kExtEnd, MoveDisk::kExtEnd + MoveDisk::kCyl, 0xFFFFFFFFu}) {
      SCOPED_TRACE(start);
      OperationSession session(ext);
      EXPECT_EQ(MoveExtended(session, ext, start, 0), kBadArgument);
      EXPECT_EQ(ext->StartSect, MoveDisk::kExt);
    }
  }
  EXPECT_TRUE(recorder.landed().empty());
  EXPECT_EQ(FileDigest(disk.image), digest);
}

}  // namespace

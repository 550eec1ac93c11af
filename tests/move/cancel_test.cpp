// Cancel during a move: the user presses Cancel at one progress call after another. A move answers 7
// only while the old place is whole, and then leaves the table and the engine's records as they were; from
// the point of no return on it no longer listens, and a finished move never answers 7.
#include <gtest/gtest.h>

#include <set>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/surface_test.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/move/moved_data.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_table.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

struct CancelCase {
  const char* what;
  Target target;
  bool towardEnd, overlapping;
  Content content;
};

// Runs the move on a fresh copy of original with Cancel pressed from progress call cancelAt on (0: never).
int Run(const std::string& original, const std::string& image, const PlannedMove& m, uint64_t cancelAt,
        std::vector<std::string>* records) {
  CopyImage(original, image);
  ResetUi();
  TheUi().cancelAtProgressCall = cancelAt;
  EngineSession engine({image});
  EXPECT_EQ(engine.openCode(), kOk);
  pi* p = RecordOf(engine, m);
  EXPECT_NE(p, nullptr);
  if (p == nullptr) return -1;
  const int rc = enMove(p, m.to);
  *records = TableSnapshot(engine.disk(0));
  return rc;
}

// Small surface-test pieces give progress calls fine enough to cancel at every stage.
struct SmallSurfacePieces {
  SmallSurfacePieces() { SetSurfaceTestPiece(64); }
  ~SmallSurfacePieces() { SetSurfaceTestPiece(0); }
};

void CancelAtEveryStage(const CancelCase& c) {
  SCOPED_TRACE(c.what);
  SmallSurfacePieces pieces;
  const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
  const bool edge = c.target == Target::ExtendedEdge;
  TempDir dir;
  const std::string original = dir.File("original.img"), image = dir.File("disk.img");
  const BuiltDisk disk = BuildDiskFor(original, m, c.content);
  const PlacedPartition* moved = edge ? nullptr : disk.Find(m.part);
  if (moved != nullptr && c.content != Content::Raw) AddFillerFile(original, moved->start, 2500000);
  const std::string table = DumpText(SfdiskDump(original));
  const std::vector<std::string> records = RescanSnapshot({original}, nullptr, true);
  std::unique_ptr<MovedData> data;
  if (moved != nullptr) data = std::make_unique<MovedData>(original, moved->start, moved->size, c.content != Content::Raw);

  // A run without Cancel: the progress calls and which of them allowed it.
  std::vector<std::string> after;
  ASSERT_EQ(Run(original, image, m, 0, &after), kOk);
  const std::vector<uint32_t> flags = TheUi().progressFlags;
  const uint64_t calls = flags.size() + TheUi().countFlags.size();
  uint64_t lastAllowed = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if ((flags[i] & 1) != 0) lastAllowed = i + 1;
  }
  ASSERT_GT(calls, 20u);
  // The check of the moved volume and the closing report come after the move is done: no Cancel offered.
  size_t lastPhase = 0;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (TheUi().progress[i].Phase[3] == 0) continue;
    ++lastPhase;
    EXPECT_EQ(flags[i] & 1, 0u) << "progress call " << i + 1 << " of the last phase offers Cancel";
  }
  EXPECT_GT(lastPhase, 0u);

  std::set<uint64_t> points{1, 2, lastAllowed, lastAllowed + 1, calls, calls + 1};
  for (uint64_t k = 1; k <= calls; k += calls / 12 + 1) points.insert(k);
  for (uint64_t k = lastAllowed > 3 ? lastAllowed - 3 : 1; k <= lastAllowed + 12 && k <= calls; ++k) points.insert(k);
  std::set<int> outcomes;
  SfdiskDumps tables;
  for (uint64_t k : points) {
    SCOPED_TRACE(testing::Message() << "Cancel from progress call " << k << " of " << calls);
    std::vector<std::string> now;
    const int rc = Run(original, image, m, k, &now);
    outcomes.insert(rc);
    if (rc == kCancelled) {
      EXPECT_EQ(DumpText(tables.Of(image)), table) << "a cancelled move changed the table";
      EXPECT_EQ(now, records) << SnapshotDifferences(records, now);
      if (data != nullptr) {
        EXPECT_TRUE(data->IntactAt(image, moved->start)) << "a cancelled move changed the data";
      }
    } else {
      EXPECT_EQ(rc, kOk);
      EXPECT_EQ(now, after) << "the finished move differs from one without Cancel";
      if (data != nullptr) {
        EXPECT_TRUE(data->IntactAt(image, m.to));
      }
    }
    if (k > lastAllowed) {
      EXPECT_EQ(rc, kOk) << "Cancel counted where the progress call did not allow it";
    }
  }
  EXPECT_EQ(outcomes, (std::set<int>{kOk, kCancelled}));
}

TEST(MoveCancel, OverlappingRawCopy) {
  CancelAtEveryStage({"raw, overlapping", Target::Primary, false, true, Content::Raw});
}
TEST(MoveCancel, DisjointRawCopyTestedAfterwards) {
  CancelAtEveryStage({"raw, disjoint", Target::Primary, true, false, Content::Raw});
}
TEST(MoveCancel, FatAwareCopy) { CancelAtEveryStage({"FAT16", Target::Primary, false, true, Content::Fat16}); }
TEST(MoveCancel, LogicalTowardTheEnd) {
  CancelAtEveryStage({"FAT12 logical", Target::MiddleLogical, true, true, Content::Fat12});
}
TEST(MoveCancel, ExtendedPartitionStart) {
  CancelAtEveryStage({"extended start", Target::ExtendedEdge, true, true, Content::Fat12});
}

}  // namespace

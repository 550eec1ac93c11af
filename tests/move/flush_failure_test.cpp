// Moves whose writes fail their flush, one write at a time: the write lands and then answers 49, as a disk
// whose cache could not be made durable answers. Whatever the write was (the finish record, the mark, the
// widened entry, a link of the chain, a piece of the copy, the record's clearing), the engine's records
// afterwards are those a fresh scan reads, and the next start meets the old table with every partition as it
// was (or, a logical partition's move that first moved the extended partition's start undone, that start
// moved alone), the new one with every partition as the uninterrupted move left it, or a marked partition whose
// offered finish gives one of those. FAT volumes are read by the in-process reader at every point and by
// fsck.fat -n once for each distinct state; other partitions sector for sector.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/move/fat_move.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/flush_failures.h"
#include "tests/support/notice_capture.h"
#include "tests/support/verifier.h"

namespace {

struct FlushMoveCase {
  Target target;
  bool towardEnd, overlapping;
  Content content;
};

std::string CaseName(const FlushMoveCase& c) {
  const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
  return MoveName(m, c.content);
}

// What a reader finds in a partition: a FAT volume's metadata digest and each file's content, or the digest
// of every sector.
std::string StateOf(const std::string& image, const PlacedPartition& q, uint32_t start) {
  if (q.content == Content::Raw) return RangeDigest(image, start, q.size);
  const FatReading reading = ReadFatVolume(image, start);
  std::string state = reading.metadataDigest;
  for (const FileSectors& f : reading.files) state += "\n" + f.path + " " + HashOfSectors(image, f);
  return state;
}

// A logical partition's move toward the extended partition's start first moves that start, a change of its
// own that stands when the move of the partition is undone: the old table but for the extended partition's
// entry, which starts at the partition's new EPBR and ends where it ended.
bool ExtendedStartMovedAlone(const std::vector<DumpEntry>& dump, const std::vector<DumpEntry>& old,
                             const PlannedMove& m) {
  if (m.target != Target::FirstLogical || m.towardEnd || dump.size() != old.size()) return false;
  for (size_t i = 0; i < dump.size(); ++i) {
    const DumpEntry& e = dump[i];
    const DumpEntry& o = old[i];
    if (e.number != o.number || e.type != o.type) return false;
    if (e.number != 2) {
      if (e.start != o.start || e.size != o.size) return false;
    } else if (e.start != m.to - MoveDisk::kTrack || uint64_t{e.start} + e.size != uint64_t{o.start} + o.size) {
      return false;
    }
  }
  return true;
}

struct ShardedMove {
  FlushMoveCase c;
  CrashPointShard shard;
};

void PrintTo(const ShardedMove& s, std::ostream* os) { *os << CaseName(s.c) << " " << s.shard.Name(); }

class MoveFlushFailure : public testing::TestWithParam<ShardedMove> {};

TEST_P(MoveFlushFailure, EveryFailedFlushEndsOldNewOrFinishable) {
  const FlushMoveCase& c = GetParam().c;
  const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
  SCOPED_TRACE(CaseName(c));
  TempDir dir;
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, c.content);
  const std::string original = dir.File("original.img"), moved = dir.File("moved.img");
  CopyImage(disk.image, original);
  CopyImage(disk.image, moved);
  ASSERT_FALSE(RecordedMove(moved, m, 0).empty());
  const std::string oldTable = SfdiskTable(original), newTable = SfdiskTable(moved);
  const std::vector<DumpEntry> oldDump = SfdiskDump(original);
  ASSERT_NE(oldTable, newTable);
  std::map<std::string, std::string> oldStates, newStates;
  for (const PlacedPartition& q : disk.parts) {
    oldStates[q.name] = StateOf(original, q, q.start);
    newStates[q.name] = StateOf(moved, q, NewStartOf(q, m));
  }

  std::set<std::string> fscked;
  const std::string finished = dir.File("finished.img");
  std::string told;  // what the change told the user besides its code
  const FlushJudge judge = [&](const std::string& image, const FlushPoint& point) {
    // A change that stands alone when the move stops: the user learns it was made, and what was not.
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    const bool startMovedAlone = SfdiskTable(image) != oldTable && ExtendedStartMovedAlone(dump, oldDump, m);
    const std::string made = "the extended partition's start was moved to sector " + std::to_string(m.to - MoveDisk::kTrack);
    if (startMovedAlone) {
      EXPECT_NE(told.find(made + "; the logical partition was not moved"), std::string::npos) << told;
    } else if (told.find(made) != std::string::npos) {
      // Told only where it is so: the extended partition starts there, its logical partition marked.
      bool moved = false;
      for (const DumpEntry& e : dump) moved = moved || (e.number == 2 && e.start == m.to - MoveDisk::kTrack);
      EXPECT_TRUE(moved) << told;
      EXPECT_NE(told.find("keeps its in-progress mark"), std::string::npos) << told;
    }
    const int finish = FinishInterruptedOnCopy(image, finished);
    const bool marked = finish != -1;
    EXPECT_TRUE(!marked || finish == kOk) << "the offered finish answered " << finish << " (the move answered "
                                          << point.code << ")";
    const std::string& judged = marked ? finished : image;
    const std::string table = SfdiskTable(judged);
    const bool isNew = table == newTable;
    EXPECT_TRUE(isNew || table == oldTable || ExtendedStartMovedAlone(SfdiskDump(judged), oldDump, m))
        << "neither the old nor the new table:\n" << table;
    for (const PlacedPartition& q : disk.parts) {
      const uint32_t at = isNew ? NewStartOf(q, m) : q.start;
      EXPECT_EQ(StateOf(judged, q, at), (isNew ? newStates : oldStates)[q.name]) << q.name << " at " << at;
      if (q.content != Content::Raw && fscked.insert(table + StateOf(judged, q, at)).second) {
        const FsckReport fsck = FsckFat(judged, at, q.size);
        EXPECT_EQ(fsck.status, 0) << q.name << ": " << fsck.output;
      }
    }
    if (marked) return isNew ? FlushEnd::MarkedFinished : FlushEnd::MarkedUndone;
    return isNew ? FlushEnd::NewClean : FlushEnd::OldClean;
  };
  const FlushChange change = MoveTellingNotices(m, &told);
  const FlushTally t = ReplayFlushFailures(original, dir.path(), change, judge, GetParam().shard);
  std::printf("[ flush    ] %s %s: %s\n", CaseName(c).c_str(), GetParam().shard.Name().c_str(), t.Describe().c_str());
  EXPECT_EQ(t.points, GetParam().shard.Share(t.writes));
}

std::vector<ShardedMove> Sharded(const std::vector<FlushMoveCase>& cases, size_t shards) {
  std::vector<ShardedMove> out;
  for (const FlushMoveCase& c : cases) {
    for (const CrashPointShard& shard : CrashPointShards(shards)) out.push_back({c, shard});
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveFlushFailure,
    testing::ValuesIn(Sharded(
        {FlushMoveCase{Target::Primary, false, true, Content::Fat16},
         FlushMoveCase{Target::Primary, true, true, Content::Fat16},
         FlushMoveCase{Target::MiddleLogical, false, true, Content::Fat12},
         FlushMoveCase{Target::MiddleLogical, true, false, Content::Fat16},
         // The extended partition's start moves first; its first EPBR is made again after the copy.
         FlushMoveCase{Target::FirstLogical, false, true, Content::Fat12},
         FlushMoveCase{Target::FirstLogical, true, true, Content::Fat12},
         // Copied sector for sector (an HPFS volume among stamped sectors).
         FlushMoveCase{Target::Primary, false, true, Content::Raw},
         FlushMoveCase{Target::Primary, true, false, Content::Raw},
         FlushMoveCase{Target::MiddleLogical, false, true, Content::Raw},
         FlushMoveCase{Target::MiddleLogical, true, true, Content::Raw},
         // The extended partition's start alone, its logical partitions FAT volumes.
         FlushMoveCase{Target::ExtendedEdge, false, true, Content::Fat12},
         FlushMoveCase{Target::ExtendedEdge, true, false, Content::Fat12}},
        2)),
    [](const testing::TestParamInfo<ShardedMove>& info) {
      return CaseName(info.param.c) + "_" + info.param.shard.Name();
    });

}  // namespace

// Moves interrupted after every write, and in the middle of every multi-sector write. Each crash point
// must scan without a table error and leave the moved partition in one of three states: its old entry
// (start and size) with its own type and the old place intact; an entry with the in-progress type 0x3C
// over data that a watermark splits between the new place (the part already copied) and the old one (the
// rest), which a test-only reconstruction rebuilds; or its new entry (start and size) with its own type
// and the data complete there. An entry of the volume's own type never spans both places. A FAT volume in
// an unmarked entry is clean as it stands (crash_states.h). Any crash point after data reached the new
// place and before the move is complete must show 0x3C. No write reaches into another partition.
// (Finishing an interrupted move: finish_crash_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/move/fat_move.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/move/moved_data.h"
#include "tests/support/crash_states.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_oracles.h"
#include "tests/support/raw_table.h"
#include "tests/support/record_snapshot.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

constexpr uint8_t kInProgress = 0x3C;

struct CrashCase {
  Target target;
  bool towardEnd;
  Content content;
  // Also crash halfway through each multi-sector write. The FAT-aware copy writes pieces of 32 clusters
  // at most, never longer than the distance, as the sector copy does, whose replays cover that.
  bool tornWrites = true;
};

bool Overlaps(uint64_t first, uint64_t count, uint64_t start, uint64_t size) {
  return count != 0 && first < start + size && first + count > start;
}

// Whether the writes applied at the crash point put data into [first, first + count); writes of the
// table sectors (which an EPBR's old place inside the new range may be) and of the finish record's
// sectors (single ones, and the two in front of the old place that keep the sectors the record displaces)
// do not count.
bool Reached(const std::vector<RecordedWrite>& writes, const CrashPoint& point, uint64_t first, uint64_t count,
             const std::set<uint32_t>& tableSectors, uint32_t displacedWait) {
  for (size_t k = 0; k <= point.writesApplied && k < writes.size(); ++k) {
    const uint64_t n = k < point.writesApplied ? writes[k].count : point.tornSectors;
    if (n == 1 && tableSectors.count(writes[k].first) != 0) continue;
    if (n <= 2 && writes[k].first == displacedWait) continue;
    if (Overlaps(writes[k].first, n, first, count)) return true;
  }
  return false;
}

// The entry must reach over every sector that holds data: the old place while nothing is copied, the
// new one once everything is, both in between.
bool Covers(const DumpEntry& entry, uint64_t low, uint64_t high) { return entry.start <= low && entry.start + entry.size >= high; }

void ExpectEntryCovers(const DumpEntry& entry, uint32_t oldStart, uint32_t newStart, uint32_t n,
                       MovedData::Watermarks w) {
  // Below the watermark the data come from the place the copy fills first.
  const uint32_t below = newStart < oldStart ? newStart : oldStart, above = newStart < oldStart ? oldStart : newStart;
  const bool covered = (w.lowest == 0 && Covers(entry, above, uint64_t{above} + n)) ||
                       (w.highest == n && Covers(entry, below, uint64_t{below} + n)) ||
                       Covers(entry, std::min(oldStart, newStart), uint64_t{std::max(oldStart, newStart)} + n);
  EXPECT_TRUE(covered) << "the marked entry [" << entry.start << ", " << entry.start + entry.size
                       << ") does not cover the data (watermark " << w.lowest << " to " << w.highest << ")";
}

void ReplayMove(const CrashCase& c) {
  const PlannedMove m = PlanMove(c.target, c.towardEnd, true);
  SCOPED_TRACE(MoveName(m, c.content));
  TempDir dir;
  const std::string original = dir.File("original.img");
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), c.content, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  const bool fat = c.content != Content::Raw;
  // Data beyond the move's distance, so that the copy overwrites some of the old place.
  if (fat) AddFillerFile(disk.image, moved.start, 1800000);
  CopyImage(disk.image, original);
  const MovedData data(original, moved.start, moved.size, fat);
  // A sector copy's finish record takes the place of the volume's last two sectors, which wait elsewhere
  // until the copy's end (the finish tests follow them): the watermark splits the rest.
  const MovedData body(original, moved.start, fat ? moved.size : moved.size - 2, fat);
  const uint8_t type = Numbered(SfdiskDump(original), TableNumber(m.part))->type;

  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 16384);
  if (testing::Test::HasFailure()) return;
  for (const PlacedPartition& other : disk.parts) {
    if (other.name == moved.name) continue;
    for (const RecordedWrite& w : writes) {
      EXPECT_FALSE(Overlaps(w.first, w.count, other.start, other.size)) << "a write at " << w.first << " reaches into "
                                                                        << other.name;
    }
  }
  const std::set<uint32_t> tableSectors{0,
                                        MoveDisk::kExt,
                                        MoveDisk::kL6 - MoveDisk::kTrack,
                                        MoveDisk::kL7 - MoveDisk::kTrack,
                                        moved.start - MoveDisk::kTrack,
                                        m.to - MoveDisk::kTrack,
                                        // the finish record's two sectors at the top of the widened entry
                                        std::max(moved.start, m.to) + moved.size - 1,
                                        std::max(moved.start, m.to) + moved.size - 2,
                                        // and the widened range's first sector, where the record bridges
                                        // the moments its top holds none
                                        std::min(moved.start, m.to)};

  // The moved volume as the uninterrupted move left it (its Dual Boot files follow the new place).
  std::optional<CrashJudge> oldJudge, newJudge;
  if (fat) {
    oldJudge.emplace(original, moved.start);
    newJudge.emplace(disk.image, m.to);
  }
  std::map<std::string, size_t> states;
  size_t splits = 0;
  SfdiskDumps tables;
  const size_t points = ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " writes and " << point.tornSectors
                                    << " sectors of the next");
    int openCode = -1;
    RescanSnapshot({image}, &openCode);
    EXPECT_EQ(openCode, kOk) << "the table does not scan cleanly";
    const std::vector<DumpEntry>& dump = tables.Of(image);
    const bool copying = Reached(writes, point, m.to, moved.size, tableSectors, moved.start - 2);
    const DumpEntry* ext = Numbered(dump, 2);
    const DumpEntry* entry = Numbered(dump, TableNumber(m.part));
    if (ext != nullptr && ext->type == kInProgress) {
      // The extended partition's start moves first; its logical partitions are out of sight meanwhile.
      EXPECT_FALSE(copying) << "data copied while the extended partition was being rewritten";
      EXPECT_TRUE(data.IntactAt(image, moved.start)) << "the old place changed";
      ++states["extended partition marked"];
    } else if (entry == nullptr) {
      ADD_FAILURE() << "the partition is missing from the table";
    } else if (entry->type == kInProgress) {
      std::optional<MovedData::Watermarks> w = body.Watermark(image, moved.start, m.to);
      ASSERT_TRUE(w.has_value()) << "no watermark splits the data between the old and the new place";
      ExpectEntryCovers(*entry, moved.start, m.to, moved.size, *w);
      const bool split = w->lowest != 0 && w->highest != body.size();
      // fsck.fat on the rebuilt volume at the first split and at every tenth after it.
      if (fat && split && splits++ % 10 == 0) {
        const std::string rebuilt = dir.File("rebuilt.img");
        body.Rebuild(image, moved.start, m.to, w->lowest, rebuilt);
        FsckReport fsck = RunFsck(rebuilt);
        EXPECT_EQ(fsck.status, 0) << "the rebuilt volume:\n" << fsck.output;
      }
      ++states[split ? "marked, split" : "marked, in one place"];
    } else {
      EXPECT_EQ(entry->type, type);
      EXPECT_EQ(entry->size, moved.size) << "an entry of the volume's own type that is not its volume's";
      if (entry->start == moved.start) {
        EXPECT_FALSE(copying) << "data reached the new place while the entry showed its own type";
        EXPECT_TRUE(data.IntactAt(image, moved.start)) << "the old place changed";
        if (fat) oldJudge->ExpectClean(image, entry->size, point.writesApplied == 0);
        ++states["old"];
      } else if (entry->start == m.to) {
        EXPECT_TRUE(data.IntactAt(image, m.to)) << "the new place is not complete";
        if (!moved.logical) {
          EXPECT_EQ(HiddenSectors(image, m.to), m.to);
        }
        if (fat) newJudge->ExpectClean(image, entry->size, point.writesApplied == writes.size());
        ++states["moved"];
      } else {
        ADD_FAILURE() << "the partition's entry starts at " << entry->start;
      }
    }
  }, ReplayOptions{c.tornWrites});
  std::printf("[ replay   ] %s: %zu writes, %zu crash points:", MoveName(m, c.content).c_str(), writes.size(), points);
  for (const auto& [state, count] : states) std::printf(" %zu %s;", count, state.c_str());
  std::printf("\n");
  EXPECT_GT(points, writes.size());
  EXPECT_TRUE(states.count("old"));
  EXPECT_TRUE(states.count("marked, split")) << "no crash point fell inside the copy";
  EXPECT_TRUE(states.count("moved"));
}

TEST(MoveCrash, OverlappingPrimaryTowardTheStart) { ReplayMove({Target::Primary, false, Content::Raw}); }
TEST(MoveCrash, OverlappingPrimaryTowardTheEnd) { ReplayMove({Target::Primary, true, Content::Raw}); }
// The first logical partition's EPBR goes below the extended partition's start, which moves down first.
TEST(MoveCrash, FirstLogicalTowardTheStart) { ReplayMove({Target::FirstLogical, false, Content::Raw}); }
TEST(MoveCrash, MiddleLogicalTowardTheStart) { ReplayMove({Target::MiddleLogical, false, Content::Raw}); }
// The first EPBR is made again at the extended partition's start after the copy.
TEST(MoveCrash, FirstLogicalTowardTheEnd) { ReplayMove({Target::FirstLogical, true, Content::Fat12, false}); }
TEST(MoveCrash, FatAwarePrimaryTowardTheStart) { ReplayMove({Target::Primary, false, Content::Fat16, false}); }
TEST(MoveCrash, FatAwarePrimaryTowardTheEnd) { ReplayMove({Target::Primary, true, Content::Fat16, false}); }
// A logical FAT volume each way: its entry widened and marked, or narrowed and unmarked, with one write of
// its EPBR (the extended partition's start moving first toward the disk's start).
TEST(MoveCrash, FatAwareMiddleLogicalTowardTheEnd) { ReplayMove({Target::MiddleLogical, true, Content::Fat16, false}); }
TEST(MoveCrash, FatAwareFirstLogicalTowardTheStart) { ReplayMove({Target::FirstLogical, false, Content::Fat12, false}); }

}  // namespace

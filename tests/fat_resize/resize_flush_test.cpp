// FAT grows and shrinks whose writes fail their flush, one write at a time: the write lands, then answers
// 49. Whatever the write was (a cluster's copy, the journal, the record, the mark, a block of the journal's
// replay, the entry's own type back, the record's clearing), the engine's records afterwards are those a
// fresh scan reads, and the next start meets the old entry with the old volume, the new entry with the
// volume the uninterrupted resize made, or a marked entry whose offered finish gives that volume: the same
// boot sector, FATs and directories and every file (the in-process reader at every point, fsck.fat -n once
// for each distinct state).
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <set>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/flush_failures.h"
#include "tests/support/verifier.h"

namespace {

struct ResizeFlushCase {
  const char* name;
  ResizeDiskShape shape;
  uint32_t tailClusters;
  uint32_t newCylinders;
};

void PrintTo(const ResizeFlushCase& c, std::ostream* os) { *os << c.name; }

std::string VolumeState(const std::string& image, uint32_t start) {
  const FatReading reading = ReadFatVolume(image, start);
  std::string state = reading.metadataDigest;
  for (const FileSectors& f : reading.files) state += "\n" + f.path + " " + HashOfSectors(image, f);
  return state;
}

class FatResizeFlushFailure : public testing::TestWithParam<ResizeFlushCase> {};

TEST_P(FatResizeFlushFailure, EveryFailedFlushEndsOldNewOrFinishable) {
  const ResizeFlushCase& c = GetParam();
  TempDir dir;
  const ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("disk.img"), c.shape, c.tailClusters);
  ASSERT_EQ(d.argument, d.disk.image) << "the sweep opens copies of the image by their name alone";
  const uint32_t newSize = d.PartitionSizeForCylinders(c.newCylinders);
  const std::string original = dir.File("original.img");
  CopyImage(d.disk.image, original);
  ASSERT_EQ(ResizeOnImage(d, newSize), kOk);
  const std::string oldTable = SfdiskTable(original), newTable = SfdiskTable(d.disk.image);
  const std::string oldState = VolumeState(original, d.disk.start), newState = VolumeState(d.disk.image, d.disk.start);
  ASSERT_NE(oldTable, newTable);

  std::set<std::string> fscked;
  const std::string finished = dir.File("finished.img");
  const FlushJudge judge = [&](const std::string& image, const FlushPoint& point) {
    const int finish = FinishInterruptedOnCopy(image, finished);
    const bool marked = finish != -1;
    EXPECT_TRUE(!marked || finish == kOk) << "the offered finish answered " << finish << " (the resize answered "
                                          << point.code << ")";
    const std::string& judged = marked ? finished : image;
    const std::string table = SfdiskTable(judged);
    const bool isNew = table == newTable;
    EXPECT_TRUE(isNew || table == oldTable) << "neither the old nor the new table:\n" << table;
    const std::string state = VolumeState(judged, d.disk.start);
    EXPECT_EQ(state, isNew ? newState : oldState) << "the volume is not the " << (isNew ? "new" : "old") << " one";
    if (fscked.insert(table + state).second) {
      const FsckReport fsck = FsckFat(judged, d.disk.start, isNew ? newSize : d.disk.count);
      EXPECT_EQ(fsck.status, 0) << fsck.output;
    }
    if (marked) return isNew ? FlushEnd::MarkedFinished : FlushEnd::MarkedUndone;
    return isNew ? FlushEnd::NewClean : FlushEnd::OldClean;
  };
  const FlushChange change = [&](EngineSession& engine) {
    for (pi* p : engine.all(0)) {
      if (p->StartSect == d.disk.start && p->FsKind == kKindFat) return enResize(p, newSize);
    }
    return static_cast<int>(kPartitionNotFound);
  };
  const FlushTally t = ReplayFlushFailures(original, dir.path(), change, judge);
  std::printf("[ flush    ] %s: %s\n", c.name, t.Describe().c_str());
  EXPECT_EQ(t.points, t.writes);
  EXPECT_GT(t.Of(FlushEnd::MarkedFinished), 0u) << "no flush failure inside the marked window";
}

INSTANTIATE_TEST_SUITE_P(Cases, FatResizeFlushFailure,
                         testing::Values(ResizeFlushCase{"Fat16GrowThatEmptiesTheFirstClusters", {40, 12, 16, 0x06, "-s 2"}, 20, 36},
                                         ResizeFlushCase{"Fat16ShrinkThatEmptiesTheLastClusters", {40, 20, 16, 0x06, "-s 4"}, 20, 12}),
                         [](const testing::TestParamInfo<ResizeFlushCase>& info) { return std::string(info.param.name); });

}  // namespace

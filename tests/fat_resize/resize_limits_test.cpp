// The sizes offered for a FAT partition are the sizes the resize can reach: the smallest one takes every
// used cluster with the root directory as it will really be, and anything smaller is refused before a
// single write.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_resize.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"

namespace {

ResizeLimits LimitsOf(const ResizeDisk& d) {
  EngineSession engine({d.argument});
  ResizeLimits limits{};
  EXPECT_EQ(engine.openCode(), kOk);
  EXPECT_EQ(enGetResizeLimits(FatPartition(), &limits), kOk);
  return limits;
}

// Each size on a fresh copy of d.
struct Attempt {
  uint32_t size;
  bool direct;
};
int TryOnCopy(const ResizeDisk& d, const Attempt& a, bool* unchanged) {
  TempDir dir;
  ResizeDisk copy = d;
  copy.disk.image = copy.argument = dir.File("copy.img");
  CopyImage(d.disk.image, copy.disk.image);
  const std::string digest = FileDigest(copy.disk.image);
  const int rc = ResizeOnImage(copy, a.size, a.direct);
  *unchanged = FileDigest(copy.disk.image) == digest;
  if (rc == kOk) {
    EXPECT_EQ(FsckFat(copy.disk.image, copy.disk.start, a.size).status, 0);
  }
  return rc;
}

void ExpectLimitsReachable(const ResizeDisk& d) {
  const ResizeLimits limits = LimitsOf(d);
  ASSERT_LT(limits.MinSects, d.disk.count);
  ASSERT_GT(limits.MaxSects, d.disk.count);
  EXPECT_EQ((limits.MinSects + d.disk.start) % d.cylSects, 0u) << "the minimum ends on a cylinder";
  bool unchanged = false;
  EXPECT_EQ(TryOnCopy(d, {limits.MinSects, false}, &unchanged), kOk) << "shrink to the minimum";
  EXPECT_EQ(TryOnCopy(d, {limits.MaxSects, false}, &unchanged), kOk) << "grow to the maximum";
  // One cylinder less than the minimum cannot hold the data: refused with nothing written.
  const int rc = TryOnCopy(d, {limits.MinSects - d.cylSects, true}, &unchanged);
  EXPECT_TRUE(rc == kFatNoFreeClusters || rc == kFatSizeIncompatible || rc == kFatGeometryBad) << rc;
  EXPECT_TRUE(unchanged);
}

TEST(FatResizeLimits, Fat16MinimumAndMaximumAreReachable) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("disk.img"), {60, 20, 16, 0x06, "-s 4"}, 30);
  FillVolume({PutCommand(d, "::/MIDDLE.BIN", 2u << 20)});
  ExpectLimitsReachable(d);
}

// A 112-entry root becomes a 512-entry one: the minimum must leave room for that, where the old layout
// alone would promise 25 sectors too many. Cylinders of 16 sectors (2 heads, 8 sectors) make the
// difference visible on the grid.
TEST(FatResizeLimits, MinimumCountsTheRootTheResizeWillMake) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("disk.img"), {750, 250, 12, 0x01, "-s 1 -r 112", 2, 8}, 20);
  FillVolume({PutCommand(d, "::/MIDDLE.BIN", 1500 * 512)});
  const RawFatLayout l = ReadRawLayout(d.disk);
  uint32_t used = 0;
  for (uint32_t c = 2; c < l.clusters + 2; ++c) used += GetRawFat(d.disk, l, c) != 0 ? 1 : 0;
  // The smallest size in the old layout: its FATs and root, and the used clusters.
  const uint32_t oldLayoutMinimum =
      l.reserved + l.fats * l.sectorsPerFat + (l.rootEntries * 32 + 511) / 512 + used * l.sectorsPerCluster;
  const uint32_t onGrid = (oldLayoutMinimum + d.disk.start + d.cylSects - 1) / d.cylSects * d.cylSects - d.disk.start;
  const ResizeLimits limits = LimitsOf(d);
  ASSERT_LT(onGrid, limits.MinSects) << "the old layout would promise a size the new root does not fit";
  bool unchanged = false;
  const int rc = TryOnCopy(d, {onGrid, true}, &unchanged);
  EXPECT_EQ(rc, kFatNoFreeClusters);
  EXPECT_TRUE(unchanged) << "refused before the first write";
  ExpectLimitsReachable(d);
}

// A shrink by six cylinders of 16 sectors, with the last 100 clusters in use, 110 free ones right below
// them and no other free cluster: the 72 clusters that leave would fit there, but not together with the
// finish journal, which must lie where the old volume keeps nothing (the 24 sectors past its last cluster
// are too few). The resize is refused before it writes anything; cut by four cylinders, the same volume
// shrinks, the journal beside the data.
TEST(FatResizeLimits, ShrinkWithoutRoomForTheFinishJournalIsRefusedBeforeAnyWrite) {
  TempDir dir;
  ResizeDisk d = MakeResizeDisk(dir.File("disk.img"), {750, 250, 12, 0x01, "-s 1", 2, 8});
  const RawFatLayout l = ReadRawLayout(d.disk);
  uint32_t free = 0;
  for (uint32_t c = 2; c < l.clusters + 2; ++c) free += GetRawFat(d.disk, l, c) == 0 ? 1 : 0;
  const uint32_t tail = 100, gap = 110;
  ASSERT_GT(free, 2 * (tail + gap));
  FillVolume({PutCommand(d, "::/FILLER.BIN", uint64_t{free - tail} * 512), PutCommand(d, "::/TAIL.BIN", tail * 512),
              "mdel -i " + MtoolsImage(d.disk.image, d.disk.start) + " ::/FILLER.BIN",
              PutCommand(d, "::/GAP.BIN", uint64_t{free - tail - gap} * 512)});
  const uint32_t tailStart = l.clusters + 2 - tail;
  ASSERT_NE(GetRawFat(d.disk, l, l.clusters + 1), 0u) << "the last cluster is in use";
  for (uint32_t c = tailStart - gap; c < tailStart; ++c) ASSERT_EQ(GetRawFat(d.disk, l, c), 0u) << c;
  const Manifest before = ReadManifest(d.disk.image, d.disk.start);
  bool unchanged = false;
  EXPECT_EQ(TryOnCopy(d, {d.disk.count - 6 * d.cylSects, true}, &unchanged), kFatNoFreeClusters);
  EXPECT_TRUE(unchanged) << "refused after a write";
  const uint32_t smaller = d.disk.count - 4 * d.cylSects;
  ASSERT_EQ(ResizeOnImage(d, smaller, true), kOk) << LastResizeLog();
  ExpectResized(d, {smaller, 0x01}, before);
}

// A bad cluster among the first clusters: the FAT may grow only as far as it stays clear of it.
TEST(FatResizeLimits, MaximumKeepsTheFatClearOfABadCluster) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("disk.img"), {60, 20, 16, 0x06, "-s 4"}, 30);
  const RawFatLayout l = ReadRawLayout(d.disk);
  uint32_t bad = 2;
  while (GetRawFat(d.disk, l, bad) != 0) ++bad;
  SetRawFat(d.disk, l, bad, 0xFFF7);
  const ResizeLimits limits = LimitsOf(d);
  EXPECT_LT(limits.MaxSects, d.PartitionSizeForCylinders(60));
  EXPECT_GT(limits.MaxSects, d.disk.count);
  EXPECT_EQ(limits.GrowBlocked, kOk) << "it can grow, if not all the way";
  bool unchanged = false;
  EXPECT_EQ(TryOnCopy(d, {limits.MaxSects, false}, &unchanged), kOk);
  EXPECT_EQ(TryOnCopy(d, {limits.MaxSects + d.cylSects, true}, &unchanged), kFatBadSectorInArea);
  EXPECT_TRUE(unchanged);
}

// More clusters than a grown FAT may have (0xFEFE): the volume cannot grow, and asking for more leaves it
// as it is instead of shrinking it to the largest size a new layout could take.
TEST(FatResizeLimits, AVolumeThatCannotGrowIsNotShrunkByAGrowRequest) {
  TempDir dir;
  ResizeDisk d = MakeResizeDisk(dir.File("disk.img"), {5000, 4120, 16, 0x06, "-s 1", 2, 8});
  ASSERT_GT(ReadRawLayout(d.disk).clusters, 0xFEFEu);
  PlaceDataAtBothEnds(d, 20);
  const ResizeLimits limits = LimitsOf(d);
  EXPECT_EQ(limits.MaxSects, d.disk.count);
  EXPECT_LT(limits.MinSects, d.disk.count);
  bool unchanged = false;
  EXPECT_EQ(TryOnCopy(d, {d.PartitionSizeForCylinders(4500), false}, &unchanged), kNoChange);
  EXPECT_TRUE(unchanged);
  EXPECT_EQ(TryOnCopy(d, {d.PartitionSizeForCylinders(3000), false}, &unchanged), kOk);
}

}  // namespace

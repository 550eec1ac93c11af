// Emptying ranges of clusters on volumes made by mkfs.fat and filled by mtools, checked by fsck.fat and an
// mtools manifest: every file, directory, long name and attribute survives, the range ends up empty, and no
// engine-only mark reaches the disk.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/api/result_codes.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "tests/fat_resize/vacate_fixtures.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

namespace {

// Partition types 0x01 and 0x06 are the FAT12 and FAT16 types each case below runs on.
const VolumeShape kFat12{"FAT12, 512-byte clusters", 12, 0x01, 4, 1};
const VolumeShape kFat16{"FAT16, 2 KiB clusters", 16, 0x06, 20, 4};

// The highest cluster that holds data.
uint32_t LastUsedCluster(const FatDisk& disk) {
  const RawFatLayout l = ReadRawLayout(disk);
  // Starting at 2 makes a volume with no data answer 2; any nonzero entry counts as data, a bad
  // mark included.
  uint32_t last = 2;
  for (uint32_t c = 2; c < l.clusters + 2; ++c) {
    if (GetRawFat(disk, l, c) != 0) last = c;
  }
  return last;
}

TEST(FatVacate, EmptiesRangesOfRichVolumes) {
  for (const VolumeShape& shape : {kFat12, kFat16}) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    const std::string original = dir.File("original.img");
    BuiltVolume v = BuildRichVolume(original, shape);
    const Manifest before = ReadManifest(original, v.disk.start);
    // The ranges below are fractions of the data's extent: with used = 60 they are 2..30, 20..40
    // and 30..60.
    const uint32_t used = LastUsedCluster(v.disk);
    struct Case {
      const char* what;
      uint32_t first, last;
      uint32_t batchClusters;  // 0: the default batch
    };
    const Case cases[] = {
        {"the first clusters, one cluster a batch", 2, used / 2, 1},
        {"the first clusters, default batch", 2, used / 2, 0},
        {"the middle, three clusters a batch", used / 3, 2 * used / 3, 3},
        {"the upper half of the data, two clusters a batch", used / 2, used, 2},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // Each case starts from a fresh copy of the original, so no case builds on another's moves.
      const std::string image = dir.File("work.img");
      CopyImage(original, image);
      // Each cluster is counted as its bytes plus 12 so that batchClusters clusters make one
      // batch; 0 gives 0, which keeps the default.
      VacateSettings settings(c.batchClusters * (v.bytesPerCluster + 12));
      ASSERT_EQ(VacateOnImage(image, c.first, c.last), kOk);
      FatDisk after{image, v.disk.start, v.disk.count};
      EXPECT_EQ(UsedClustersOnDisk(after, c.first, c.last), 0u);
      // A reservation held in memory during the moves must not have been written to any FAT copy.
      EXPECT_EQ(ReservedMarksOnDisk(after), 0u);
      ExpectVolumeIntact(image, v.disk.start, v.disk.count, before);
    }
  }
}

TEST(FatVacate, RangeWithoutDataWritesNothing) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  const RawFatLayout l = ReadRawLayout(v.disk);
  // Cluster numbers start at 2, so the highest is clusters + 1.
  const uint32_t highest = l.clusters + 1;
  // The range then holds only free clusters and one bad one, none of which is data to move.
  SetRawFat(v.disk, l, highest - 5, 0xFFF7);  // a bad cluster inside the range
  const std::string digest = FileDigest(v.disk.image);
  WriteRecorder recorder;
  EXPECT_EQ(VacateOnImage(v.disk.image, highest - 10, highest), kOk);
  // Both checks are needed: no recorded write landed, and the image's bytes are unchanged.
  EXPECT_TRUE(recorder.landed().empty());
  EXPECT_EQ(FileDigest(v.disk.image), digest);
}

TEST(FatVacate, TooLittleRoomOutsideIsRefusedBeforeAnyWrite) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  const std::string digest = FileDigest(v.disk.image);
  const uint32_t highest = ReadRawLayout(v.disk).clusters + 1;
  WriteRecorder recorder;
  // Only clusters 2 .. 3 remain outside; the data needs more.
  EXPECT_EQ(VacateOnImage(v.disk.image, 4, highest), kFatNoFreeClusters);
  // The lack of room is found before any write, not partway through the moves.
  EXPECT_TRUE(recorder.landed().empty());
  EXPECT_EQ(FileDigest(v.disk.image), digest);
  // Clamping: a range beyond the clusters is cut to them; nothing left of it is refused.
  EXPECT_EQ(VacateOnImage(v.disk.image, highest + 1, highest + 100), kVacateEmptyRange);
  EXPECT_EQ(VacateOnImage(v.disk.image, 0, 1), kVacateEmptyRange);
}

TEST(FatVacate, AReservedMarkInsideStaysInMemoryOnlyAndIsReported) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  const Manifest before = ReadManifest(v.disk.image, v.disk.start);
  const uint32_t used = LastUsedCluster(v.disk);
  VacateSettings settings(v.bytesPerCluster + 12);
  const int rc = WithLoadedFat(v.disk.image, [&](int handle, FatParms* parms) {
    // A free cluster inside the range carries the engine's mark, as a placement in progress would leave it.
    uint32_t marked = 0;
    // Clusters after used are free by LastUsedCluster's definition, so the search finds one as
    // long as used + 1 is a cluster.
    for (uint32_t c = 2; c <= used + 5 && marked == 0; ++c) {
      if (parms->Fat[c] == kFatFree) marked = c;
    }
    EXPECT_NE(marked, 0u);
    // The mark is set only in the loaded FAT, never on disk.
    parms->Fat[marked] = kFatReserved;
    const int answer = FatVacate(handle, parms, 2, used + 5);
    EXPECT_EQ(parms->Fat[marked], kFatReserved) << "a marked cluster is never moved";
    return answer;
  });
  // The answer reports a cluster left, yet the disk shows the range empty and no mark: the
  // reservation stayed in memory only.
  EXPECT_EQ(rc, kVacateClustersLeft);
  EXPECT_EQ(ReservedMarksOnDisk(v.disk), 0u);
  EXPECT_EQ(UsedClustersOnDisk(v.disk, 2, used + 5), 0u);
  ExpectVolumeIntact(v.disk.image, v.disk.start, v.disk.count, before);
}

// Long files whose chains run through the range, moved one cluster per batch: each batch's predecessor
// lookup depends on where the previous batch put the cluster before.
TEST(FatVacate, ChainsSpanningManyBatchesKeepTheirTails) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  // "-s 1" gives 512-byte clusters, so the two files take 41 and 26 clusters.
  FatDisk disk = MakeFatDisk(image, 20, 16, 0x06, "CHAINS", "-s 1");
  PutFile(image, disk.start, "FIRST.BIN", std::string(40 * 512 + 7, 'a') + "end of first");
  PutFile(image, disk.start, "SECOND.BIN", std::string(25 * 512, 'b') + "end of second");
  const Manifest before = ReadManifest(image, disk.start);
  // 512 + 12 is one cluster per batch, forcing a chain's predecessor to be looked up again after
  // each move.
  VacateSettings settings(512 + 12);
  ASSERT_EQ(VacateOnImage(image, 2, 80), kOk);
  EXPECT_EQ(UsedClustersOnDisk(disk, 2, 80), 0u);
  ExpectVolumeIntact(image, disk.start, disk.count, before);
}

TEST(FatVacate, SearchDirectionFollowsFatvac) {
  struct Case {
    const char* value;
    bool fromTheTop;
  };
  // Only a value starting with uppercase "RE" sends moved clusters to the top of the volume;
  // lowercase, another second letter or no value puts them just above the data.
  const Case cases[] = {{"RE", true}, {"REVERSE", true}, {"re", false}, {"Ra", false}, {nullptr, false}};
  TempDir dir;
  const std::string original = dir.File("original.img");
  BuiltVolume v = BuildSmallVolume(original);
  const uint32_t highest = ReadRawLayout(v.disk).clusters + 1;
  const uint32_t used = LastUsedCluster(v.disk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    const std::string image = dir.File("work.img");
    CopyImage(original, image);
    if (c.value != nullptr) {
      // The environment is process-wide, so the last case and the end of the test both leave
      // FATVAC unset.
      setenv("FATVAC", c.value, 1);
    } else {
      unsetenv("FATVAC");
    }
    VacateSettings settings(0);
    ASSERT_EQ(VacateOnImage(image, 2, 6), kOk);
    FatDisk after{image, v.disk.start, v.disk.count};
    // From the top, something lands in the last ten clusters; otherwise in the ten just above the
    // old data.
    EXPECT_EQ(UsedClustersOnDisk(after, highest - 10, highest) != 0, c.fromTheTop);
    EXPECT_EQ(UsedClustersOnDisk(after, used + 1, used + 10) != 0, !c.fromTheTop);
  }
  unsetenv("FATVAC");
}

TEST(FatVacate, NoTransferPassesTheLimitOfOneRequest) {
  TempDir dir;
  const std::string image = dir.File("disk.img");
  // 16 KiB clusters; one file of 40 MiB in neighbouring clusters, moved in one batch.
  FatDisk disk = MakeFatDisk(image, 200, 16, 0x06, "BIGRUNS", "-s 32");
  PutFile(image, disk.start, "HUGE.BIN", PatternContent("huge", 40ull << 20));
  const Manifest before = ReadManifest(image, disk.start);
  const uint32_t used = LastUsedCluster(disk);
  // The batch is larger than the file, so the whole run moves in one batch.
  VacateSettings settings(64u << 20);
  // Here it only records each read call.
  FaultyDisk reads;
  WriteRecorder recorder;
  ASSERT_EQ(VacateOnImage(image, 2, used), kOk);
  uint64_t largest = 0;
  for (const ReadCall& r : reads.reads()) largest = std::max<uint64_t>(largest, r.count);
  for (const RecordedWrite& w : recorder.landed()) largest = std::max<uint64_t>(largest, w.count);
  // Every read and write stays within 65535, yet the largest passes 40000: a long run is split
  // into near-maximal requests, not cluster by cluster.
  EXPECT_LE(largest, 65535u);
  EXPECT_GT(largest, 40000u) << "the run was cut into requests of the largest size";
  ExpectVolumeIntact(image, disk.start, disk.count, before);
}

TEST(FatVacate, DefaultBatchIsAFewMegabytes) {
  TempDir dir;
  // The table only gives the engine a disk to open; the batch size is then read with the default
  // set.
  BuildClassicTable(dir.File("disk.img"));
  EngineSession engine({dir.File("disk.img")});
  VacateSettings settings(0);
  EXPECT_GT(VacateBatchBytes(), 64u * 1024);
  EXPECT_LE(VacateBatchBytes(), 4u << 20);
}

}  // namespace

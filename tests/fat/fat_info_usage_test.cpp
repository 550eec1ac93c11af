// The information record and the usage figures against what mkfs.fat made and fsck.fat reads, and
// boot sectors no formatter writes: every reader answers the same code, nothing crashes, nothing is
// written.
#include <gtest/gtest.h>

#include "engine/table/allowed_ops.h"

#include <functional>
#include <memory>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "engine/fat/fat_volume.h"
#include "engine/ops/partition_usage.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {

class FatInformation : public ::testing::TestWithParam<VolumeShape> {};

// Each instance builds its own volume and needs fsck.fat to find it clean before its figures are
// trusted, since every expectation below is measured against what fsck.fat and mtools report.
TEST_P(FatInformation, MatchesWhatMkfsMadeAndFsckReads) {
  const VolumeShape& shape = GetParam();
  TempDir dir;
  BuiltVolume v = BuildRichVolume(dir.File("disk.img"), shape, 3);
  const FsckReport fsck = FsckOfDisk(v.disk, dir.File("volume.img"));
  ASSERT_TRUE(fsck.clean) << fsck.output;
  const MtoolsListing listing = ListVolume(v.disk);

  ResetUi();
  EngineSession engine({v.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = FatPartition();
  ASSERT_NE(p, nullptr);

  // Usage from the scan: free sectors as fsck.fat counts free clusters; one chain per directory and per
  // file that has clusters.
  const uint32_t spc = fsck.bytesPerCluster / 512;
  // Sectors per cluster come from fsck.fat's bytes per cluster over 512, so 2048-byte clusters
  // give 4, and 100 free clusters must then show as 400 free sectors.
  EXPECT_EQ(p->FreeSects, (fsck.dataClusters - fsck.usedClusters) * spc);
  // Used is the complement of free over the whole partition, so the reserved, FAT and root areas
  // count as used sectors.
  EXPECT_EQ(p->UsedSects, p->NumSects - p->FreeSects);
  // Every directory has a chain, and a file only if it has a size: an empty file owns no cluster
  // and adds nothing to FileCount.
  uint32_t chains = listing.dirs;
  for (const PlacedFile& f : v.files) chains += f.size != 0 ? 1 : 0;
  EXPECT_EQ(p->FileCount, chains);
  EXPECT_EQ(p->Flags & kPiCheckFailed, 0);
  // A successful scan allows every formatted-FAT operation, unlike the damaged boot sectors below,
  // which leave only Check.
  EXPECT_EQ(p->OpsAllowed, kFormattedFatOps);

  ASSERT_EQ(enInfo(p), kOk);
  ASSERT_TRUE(TheUi().sawFatInfo);
  const FatInfo& info = TheUi().fatInfo;
  EXPECT_EQ(info.FirstSect, v.disk.start);
  // LastSect is inclusive, so a volume of count sectors ends at start + count - 1.
  EXPECT_EQ(info.LastSect, v.disk.start + v.disk.count - 1);
  EXPECT_EQ(info.FirstCyl, 0);
  // The volume begins on head 1, sector 1 of cylinder 0; sectors on a track count from 1, so the
  // last one equals the number per track.
  EXPECT_EQ(info.FirstHead, 1);
  EXPECT_EQ(info.FirstSector, 1);
  EXPECT_EQ(info.LastCyl, shape.cylinders - 1);
  EXPECT_EQ(info.LastHead, kFatDiskHeads - 1);
  EXPECT_EQ(info.LastSector, kFatDiskSectors);
  EXPECT_EQ(info.TotalSects, v.disk.count);
  EXPECT_EQ(info.TotalClusters, fsck.dataClusters);
  EXPECT_EQ(info.UsedClusters, fsck.usedClusters);
  EXPECT_EQ(info.FreeClusters, fsck.dataClusters - fsck.usedClusters);
  EXPECT_EQ(info.BadClusters, 0u);
  EXPECT_EQ(info.BytesPerSect, fsck.bytesPerSector);
  EXPECT_EQ(info.SectsPerCluster, shape.sectorsPerCluster);
  EXPECT_EQ(info.NumFats, fsck.fats);
  EXPECT_EQ(info.SectsPerFat, fsck.sectorsPerFat);
  EXPECT_EQ(info.RootEntries, fsck.rootEntries);
  // Root sectors are derived from the entry count: 512 entries of 32 bytes on 512-byte sectors
  // give 32 sectors.
  EXPECT_EQ(info.RootSects, fsck.rootEntries * 32 / fsck.bytesPerSector);
  EXPECT_EQ(info.FirstFatSect, fsck.reservedSectors);
  EXPECT_EQ(info.FirstRootSect, fsck.firstRootSector);
  EXPECT_EQ(info.FirstDataSect, fsck.firstDataSector);
  EXPECT_EQ(info.Cylinders, shape.cylinders);
  EXPECT_EQ(info.Heads, kFatDiskHeads);
  EXPECT_EQ(info.SectsPerTrack, kFatDiskSectors);
  EXPECT_EQ(info.SysType, shape.type);
}

// Tests are named after each shape's name field, so a failure reads as
// Volumes/FatInformation.MatchesWhatMkfsMadeAndFsckReads/Fat12.
INSTANTIATE_TEST_SUITE_P(Volumes, FatInformation,
                         ::testing::Values(VolumeShape{"Fat12", 12, 0x01, 16, 4},
                                           VolumeShape{"HiddenFat12", 12, 0x11, 16, 4},
                                           VolumeShape{"Fat16", 16, 0x06, 130, 16}),
                         [](const ::testing::TestParamInfo<VolumeShape>& info) { return info.param.name; });

TEST(FatUsage, BadClustersAreNeitherFreeNorUsed) {
  TempDir dir;
  BuiltVolume v = BuildSmallVolume(dir.File("disk.img"));
  const RawFatLayout l = ReadRawLayout(v.disk);
  // The loop runs from clusters - 9 through clusters inclusive, so it marks ten clusters bad; with
  // 100 clusters those are 91 to 100.
  for (uint32_t c = l.clusters - 9; c <= l.clusters; ++c) SetRawFat(v.disk, l, c, 0xFFF7);
  // This fsck.fat run is taken only for its count of data clusters; whether it reports the disk
  // clean is not checked.
  const FsckReport fsck = FsckOfDisk(v.disk, dir.File("volume.img"));
  ResetUi();
  EngineSession engine({v.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = FatPartition();
  ASSERT_EQ(enInfo(p), kOk);
  EXPECT_EQ(TheUi().fatInfo.BadClusters, 10u);
  // Bad clusters are counted apart from free and used ones, and the three together make up every
  // data cluster.
  EXPECT_EQ(TheUi().fatInfo.FreeClusters + TheUi().fatInfo.UsedClusters + 10, fsck.dataClusters);
  EXPECT_EQ(p->FreeSects, TheUi().fatInfo.FreeClusters * (l.bytesPerCluster / 512));
  ASSERT_EQ(enCheck(p), kOk);
  EXPECT_EQ(TheUi().fatCheck.ClustersBad, 10u);
  // The 10ull keeps the product in 64 bits.
  EXPECT_EQ(TheUi().fatCheck.BytesBad, 10ull * l.bytesPerCluster);
  EXPECT_EQ(TheUi().fatCheck.ClustersFree, TheUi().fatInfo.FreeClusters);
}

// apply damages the copied image before the engine opens it, and code is the answer every reader
// must then give.
struct BootDamage {
  const char* what;
  std::function<void(const FatDisk&, const RawFatLayout&)> apply;
  int code;
};

TEST(FatBootOnDisk, EveryReaderRefusesABadBootSectorAlike) {
  TempDir base;
  BuiltVolume v = BuildSmallVolume(base.File("base.img"));
  // The boot sector's byte offset is taken in 64 bits so that a large start sector cannot
  // overflow.
  const uint64_t boot = static_cast<uint64_t>(v.disk.start) * 512;
  const std::vector<BootDamage> table = {
      {"no sectors per cluster", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw8(d.image, boot + 13, 0); },
       kFatGeometryBad},
      {"3 sectors per cluster", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw8(d.image, boot + 13, 3); },
       kFatGeometryBad},
      {"128 sectors per cluster", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw8(d.image, boot + 13, 128); },
       kFatClusterTooBig},
      {"no reserved sector", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw16(d.image, boot + 14, 0); },
       kFatGeometryBad},
      {"no FAT", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw8(d.image, boot + 16, 0); }, kFatGeometryBad},
      {"no sector per FAT", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw16(d.image, boot + 22, 0); },
       kFatGeometryBad},
      {"FAT too small", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw16(d.image, boot + 22, 2); },
       kFatGeometryBad},
      {"no total", [boot](const FatDisk& d, const RawFatLayout&) {
         // Both totals are zeroed: the 32-bit field is used when the 16-bit one is 0, so clearing
         // either one alone would still leave a total.
         PutRaw16(d.image, boot + 19, 0);
         PutRaw32(d.image, boot + 32, 0);
       },
       kFatGeometryBad},
      {"larger than the partition",
       [boot](const FatDisk& d, const RawFatLayout&) { PutRaw16(d.image, boot + 19, static_cast<uint16_t>(d.count + 1)); },
       kFatTooBigForPartition},
      {"FATs past the end", [boot](const FatDisk& d, const RawFatLayout&) { PutRaw16(d.image, boot + 14, 0xFFFF); },
       kFatGeometryBad},
      {"FAT12 label on a FAT16 volume",
       [boot](const FatDisk& d, const RawFatLayout&) {
         // The label conflicts with the volume's cluster count, and that contradiction is refused.
         const std::string label = "FAT12   ";
         WriteBytes(d.image, boot + 54, std::vector<uint8_t>(label.begin(), label.end()));
       },
       kFatGeometryBad},
  };
  for (const BootDamage& damage : table) {
    SCOPED_TRACE(damage.what);
    TempDir dir;
    std::string before;
    // before receives a digest of the damaged copy so the end of the loop can prove the session
    // wrote nothing.
    const FatDisk d = DamagedCopy(v.disk, dir, damage.apply, &before);
    ResetUi();
    {
      // Opening succeeds even with a bad boot sector; only the partition's readers refuse it.
      EngineSession engine({d.image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = FatPartition();
      ASSERT_NE(p, nullptr);
      // The scan's usage refresh marked it and shows it full; only Check remains.
      EXPECT_NE(p->Flags & kPiCheckFailed, 0);
      EXPECT_EQ(p->FreeSects, 0u);
      EXPECT_EQ(p->UsedSects, p->NumSects);
      EXPECT_EQ(p->OpsAllowed, kOpCheck);
      EXPECT_EQ(GetPartitionUsage(p), damage.code);
      FatInfo info{};
      EXPECT_EQ(GetFatInfo(p, &info), damage.code);
      EXPECT_EQ(enCheck(p), damage.code);
      // Check fails before it passes any results to the UI.
      EXPECT_FALSE(TheUi().sawFatCheck);
      FatVolume volume(p);
      EXPECT_EQ(volume.GetStatus(), damage.code);
      std::unique_ptr<FatFile> file;
      // Only a failure is required here, whatever its code.
      EXPECT_NE(volume.OpenFileByPath("\\README.TXT", &file), kOk);
    }
    // The session's scope has closed by now, so the image is compared after everything has been
    // released.
    EXPECT_EQ(FileDigest(d.image), before);
  }
}

TEST(FatUsage, OtherKindsHaveNoUsage) {
  // A zeroed partition whose only field is its kind: both usage entry points answer
  // kPartitionNotFound for a kind other than FAT.
  pi p{};
  p.FsKind = kKindNtfs;
  EXPECT_EQ(GetPartitionUsage(&p), kPartitionNotFound);
  EXPECT_EQ(ReadFsUsage(&p, 3), kPartitionNotFound);
}

}  // namespace

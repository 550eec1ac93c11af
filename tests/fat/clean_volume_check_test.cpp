// The check on sound volumes made by mkfs.fat and filled by mtools answers 0, writes nothing, and counts
// what fsck.fat and mtools count on the same volume.
#include <gtest/gtest.h>

#include "engine/api/check_results.h"
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/scripted_ui.h"

namespace {

class CleanVolumeCheck : public ::testing::TestWithParam<VolumeShape> {};

TEST_P(CleanVolumeCheck, AgreesWithFsckAndMtools) {
  const VolumeShape& shape = GetParam();
  TempDir dir;
  BuiltVolume v = BuildRichVolume(dir.File("disk.img"), shape);
  const FsckReport fsck = FsckOfDisk(v.disk, dir.File("volume.img"));
  ASSERT_TRUE(fsck.clean) << fsck.output;
  ASSERT_EQ(fsck.fatBits, static_cast<uint32_t>(shape.fatBits));
  ASSERT_EQ(fsck.bytesPerCluster, v.bytesPerCluster);
  const MtoolsListing listing = ListVolume(v.disk);
  const std::string before = FileDigest(v.disk.image);

  ResetUi();
  EngineSession engine({v.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  pi* p = FatPartition();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->OpsAllowed & kOpCheck, 0);
  ASSERT_EQ(enCheck(p), kOk);
  ASSERT_TRUE(TheUi().sawFatCheck);
  const FatCheckResult& r = TheUi().fatCheck;

  // Directories, files and hidden files as mtools lists them; with the label, every entry fsck.fat checks.
  EXPECT_EQ(r.Dirs, listing.dirs);
  EXPECT_EQ(r.Files + r.HiddenFiles, listing.files);
  EXPECT_EQ(r.HiddenFiles, listing.hidden);
  EXPECT_EQ(r.HiddenDirs, 0u);
  EXPECT_EQ(r.Dirs + r.Files + r.HiddenFiles + 1, fsck.entries);

  // Clusters as fsck.fat counts them; bytes as mdir adds them up.
  const uint64_t bpc = v.bytesPerCluster;
  EXPECT_EQ(r.ClustersTotal, fsck.dataClusters);
  EXPECT_EQ(r.ClustersUsed, fsck.usedClusters);
  EXPECT_EQ(r.ClustersBad, 0u);
  EXPECT_EQ(r.ClustersFree, fsck.dataClusters - fsck.usedClusters);
  EXPECT_EQ(r.BytesTotal, fsck.dataClusters * bpc);
  EXPECT_EQ(r.BytesUsed, fsck.usedClusters * bpc);
  EXPECT_EQ(r.BytesFree, listing.freeBytes);
  EXPECT_EQ(r.BytesBad, 0u);
  EXPECT_EQ(r.BytesInFiles, listing.bytes);

  // What the manifest says the files take; the rest of the used clusters belong to directories.
  uint64_t bytes = 0, fileClusters = 0;
  for (const PlacedFile& f : v.files) {
    bytes += f.size;
    fileClusters += (f.size + bpc - 1) / bpc;
  }
  EXPECT_EQ(bytes, listing.bytes);
  EXPECT_EQ(r.BytesSlack, fileClusters * bpc - bytes);
  EXPECT_EQ(r.BytesInDirs, (fsck.usedClusters - fileClusters) * bpc);

  // Long names as fsck.fat lists them.
  EXPECT_EQ(r.FilesWithLongNames, fsck.longNamed);
  EXPECT_EQ(r.BytesInLongNames, fsck.longNameEntries * 32ull);
  EXPECT_GE(r.FilesWithLongNames, 3u);
  EXPECT_EQ(r.BytesInEas, 0u);
  EXPECT_EQ(r.FilesWithEas + r.DirsWithEas, 0u);

  // The partition learns the file count; the last counts shown are the final ones.
  EXPECT_EQ(p->Flags & kPiCheckFailed, 0);
  EXPECT_EQ(p->FileCount, r.Files + r.Dirs);
  ASSERT_FALSE(TheUi().counts.empty());
  EXPECT_EQ(TheUi().counts.back(), std::make_pair(r.Dirs, r.Files));
  EXPECT_GE(TheUi().counts.size(), (r.Dirs + r.Files + r.HiddenFiles) / 5);

  engine.close();
  EXPECT_EQ(FileDigest(v.disk.image), before);
}

INSTANTIATE_TEST_SUITE_P(Volumes, CleanVolumeCheck,
                         ::testing::Values(VolumeShape{"Fat12Cluster512", 12, 0x01, 4, 1},
                                           VolumeShape{"Fat12Cluster2K", 12, 0x01, 16, 4},
                                           VolumeShape{"Fat12Cluster4K", 12, 0x01, 32, 8},
                                           VolumeShape{"Fat16Cluster1K", 16, 0x04, 32, 2},
                                           VolumeShape{"Fat16Cluster4K", 16, 0x06, 130, 8},
                                           VolumeShape{"Fat16Cluster32K", 16, 0x06, 300, 64}),
                         [](const ::testing::TestParamInfo<VolumeShape>& info) { return info.param.name; });

}  // namespace

// "EA DATA. SF" written by the test-only generator, with handles patched into directory entries: fsck.fat
// stays clean, the check claims every handle, and the volume reader gives back each set whole.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/api/check_results.h"
#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/fat/fat_volume.h"
#include "tests/support/ea_data_sf.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"

namespace {

class EaFile : public ::testing::Test {
 protected:
  void SetUp() override { volume_ = BuildEaVolume(dir_.File("disk.img")); }
  TempDir dir_;
  BuiltVolume volume_;
};

TEST_F(EaFile, CheckClaimsEveryHandleAndFsckStaysClean) {
  const FsckReport fsck = FsckOfDisk(volume_.disk, dir_.File("volume.img"));
  EXPECT_TRUE(fsck.clean) << fsck.output;
  const MtoolsListing listing = ListVolume(volume_.disk);
  const RawFatLayout l = ReadRawLayout(volume_.disk);
  const uint32_t eaBytes = Raw32(volume_.disk.image, FindRawEntry(volume_.disk, l, "EA DATA  SF") + 28);

  ResetUi();
  EngineSession engine({volume_.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  ASSERT_EQ(enCheck(FatPartition()), kOk);
  const FatCheckResult& r = TheUi().fatCheck;
  EXPECT_EQ(r.FilesWithEas, 3u);
  EXPECT_EQ(r.DirsWithEas, 1u);
  EXPECT_EQ(r.BytesInEas, eaBytes);
  EXPECT_EQ(r.Files + r.HiddenFiles, listing.files);
  EXPECT_EQ(r.BytesInFiles, listing.bytes);
  EXPECT_EQ(r.ClustersUsed, fsck.usedClusters);
}

TEST_F(EaFile, VolumeReaderGivesBackEachSet) {
  EngineSession engine({volume_.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume volume(FatPartition());
  ASSERT_EQ(volume.GetStatus(), kOk);
  const uint32_t bpc = volume.GetBytesPerCluster();
  std::vector<uint8_t> buffer(4 * bpc, 0xEE);
  for (uint16_t h = 1; h <= 4; ++h) {
    SCOPED_TRACE(h);
    const uint32_t record = 26 + 4 + kEaSetBytes[h - 1];
    ASSERT_EQ(volume.ReadEaSet(h, buffer.data(), static_cast<uint32_t>(buffer.size())), kOk);
    EXPECT_EQ(GetLe16(buffer.data(), 2), h);
    EXPECT_EQ(GetLe32(buffer.data(), 26), 4 + kEaSetBytes[h - 1]);
    const std::vector<uint8_t> expected = SampleEaList(h, kEaSetBytes[h - 1]);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin() + 30));
    // A buffer of exactly the record's size takes it (never less than one cluster); one byte less does not.
    const uint32_t exact = record < bpc ? bpc : record;
    EXPECT_EQ(volume.ReadEaSet(h, buffer.data(), exact), kOk);
    if (record >= bpc) {
      EXPECT_EQ(volume.ReadEaSet(h, buffer.data(), record - 1), kEaSetTooLarge);
    }
  }
  // A buffer smaller than one cluster is refused before anything is read into it.
  std::vector<uint8_t> small(bpc - 1, 0xEE);
  EXPECT_EQ(volume.ReadEaSet(1, small.data(), static_cast<uint32_t>(small.size())), kEaSetTooLarge);
  EXPECT_EQ(small[0], 0xEE);
  // Handles without a record, and past the index.
  EXPECT_EQ(volume.ReadEaSet(5, buffer.data(), static_cast<uint32_t>(buffer.size())), kEaInvalid);
  EXPECT_EQ(volume.ReadEaSet(30000, buffer.data(), static_cast<uint32_t>(buffer.size())), kEaInvalid);
  EXPECT_EQ(volume.GetStatus(), kEaInvalid);
  uint32_t cluster = 0;
  ASSERT_EQ(volume.EaHandleToCluster(4, &cluster), kOk);
  EXPECT_EQ(cluster, 1u + 1 + 1 + 3);  // header cluster, then records of 1, 1 and 3 clusters
}

TEST_F(EaFile, ARecordLongerThanTheFileIsRefused) {
  // Handle 4's record claims a list that runs past the end of the file.
  const RawFatLayout l = ReadRawLayout(volume_.disk);
  const uint32_t eaCluster = Raw16(volume_.disk.image, FindRawEntry(volume_.disk, l, "EA DATA  SF") + 26);
  uint32_t c = eaCluster;
  for (int i = 0; i < 6; ++i) c = GetRawFat(volume_.disk, l, c);
  PutRaw32(volume_.disk.image, l.ClusterOffset(c) + 26, 3 * l.bytesPerCluster);
  EngineSession engine({volume_.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume volume(FatPartition());
  ASSERT_EQ(volume.GetStatus(), kOk);
  std::vector<uint8_t> buffer(8 * l.bytesPerCluster);
  EXPECT_EQ(volume.ReadEaSet(4, buffer.data(), static_cast<uint32_t>(buffer.size())), kInternalError);
  EXPECT_EQ(volume.ReadEaSet(4, buffer.data(), 2 * l.bytesPerCluster), kEaSetTooLarge);
}

TEST_F(EaFile, AHeaderWithoutIndexIsRefusedBeforeAnyRecordIsRead) {
  const RawFatLayout l = ReadRawLayout(volume_.disk);
  const uint32_t eaCluster = Raw16(volume_.disk.image, FindRawEntry(volume_.disk, l, "EA DATA  SF") + 26);
  PutRaw16(volume_.disk.image, l.ClusterOffset(eaCluster) + 32, 0);
  EngineSession engine({volume_.disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  FatVolume volume(FatPartition());
  std::vector<uint8_t> buffer(4 * l.bytesPerCluster, 0xEE);
  EXPECT_EQ(volume.ReadEaSet(1, buffer.data(), static_cast<uint32_t>(buffer.size())), kEaFileInvalid);
  EXPECT_EQ(buffer[600], 0xEE);
}

}  // namespace

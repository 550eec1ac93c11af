// What a grow refuses or leaves alone: a gain of 4 sectors or less, spare dirblks in use, a cancel during
// the surface test, writes that fail before the marked window; and what it keeps: a hidden type stays
// hidden, a volume that asks for no surface test is not read past its end.
#include <gtest/gtest.h>

#include "engine/api/progress_records.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/hpfs/hpfs_resize.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "tests/hpfs_builder/builder.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

using namespace sorvane::hpfs_builder;

void PatchSpare(const HpfsDisk& disk, uint32_t offset, std::vector<uint8_t> v) {
  WriteBytes(disk.image, (uint64_t{disk.start} + 17) * 512 + offset, v);
  RefreshChecksums(disk.image, disk.start);
}

TEST(GrowRules, RefusalsLeaveTheImageAsItWas) {
  TempDir dir;
  const HpfsDisk disk = BuildGrowDisk(dir, "rules", GrowDesign(20000), 40000);
  const std::string original = FileDigest(disk.image);
  const std::string volume = VolumeDigest(disk, 40000);

  EXPECT_EQ(GrowOnDisk(disk, 20003), kOk) << "the same size once rounded";
  EXPECT_EQ(GrowOnDisk(disk, 20004), kOk) << "4 sectors more";
  EXPECT_EQ(FileDigest(disk.image), original);

  // Cancel answered at any report from the check's to the surface test's.
  HpfsCheckStats checked{};
  ASSERT_EQ(CheckGrown(disk, &checked), kOk);
  const uint64_t checkReports = TheUi().progressCalls;
  for (uint64_t at : {uint64_t{1}, checkReports + 1, checkReports + 2, checkReports + 3}) {
    {
      ResetUi();
      HpfsSession session(disk);
      ASSERT_NE(session.partition(), nullptr);
      TheUi().cancelAtProgressCall = at;
      EXPECT_EQ(ResizeHpfs(session.partition(), 30000), kCancelled) << "cancel at report " << at;
    }
    EXPECT_EQ(VolumeDigest(disk, 40000), volume) << "a grow cancelled at report " << at << " wrote";
    EXPECT_EQ(ReadMbrSlot(disk.image).sects, 20000u) << "cancel at report " << at;
  }

  // Each write up to the one that marks the entry fails in turn: the journal, the record (both past the old
  // end, outside the partition) and the entry's new size with the mark. The entry keeps its size.
  const std::string oldVolume = VolumeDigest(disk, 20000);
  for (uint64_t failing : {1, 2, 3}) {
    {
      ResetUi();
      FaultyDisk faults;
      HpfsSession session(disk);
      ASSERT_NE(session.partition(), nullptr);
      faults.plan().failingWrite = failing;
      EXPECT_NE(ResizeHpfs(session.partition(), 30000), kOk) << "write " << failing;
    }
    EXPECT_EQ(VolumeDigest(disk, 20000), oldVolume) << "write " << failing;
    const MbrSlot slot = ReadMbrSlot(disk.image);
    EXPECT_EQ(slot.sects, 20000u) << "write " << failing;
    EXPECT_EQ(slot.type, 0x07) << "write " << failing;
    HpfsCheckStats stats{};
    EXPECT_EQ(CheckGrown(disk, &stats), kOk) << "write " << failing;
    EXPECT_EQ(stats.TotalSects, 20000u);
  }

  // Spare dirblks in use: the check lets the volume pass, the grow does not.
  PatchSpare(disk, 0x18, {19, 0, 0, 0});
  const std::string withSpares = FileDigest(disk.image);
  EXPECT_EQ(GrowOnDisk(disk, 30000), kHpfsHotFixesActive);
  EXPECT_EQ(FileDigest(disk.image), withSpares) << "spares in use, yet the grow wrote";
}

TEST(GrowRules, HiddenTypeStaysAndNoTestWhenTheVolumeSaysSo) {
  TempDir dir;
  const HpfsDisk disk = BuildGrowDisk(dir, "hidden", GrowDesign(20000), 40000, 0x17);
  PatchSpare(disk, 0x08, {kSpareSkipSurfaceTest});
  // A bad sector in the added area is not met: the volume asked for no test.
  ASSERT_EQ(GrowOnDisk(disk, 30000, {disk.start + 25000}), kOk);
  const MbrSlot slot = ReadMbrSlot(disk.image);
  EXPECT_EQ(slot.type, 0x17);
  EXPECT_EQ(slot.sects, 30000u);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckGrown(disk, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, 30000u);
  EXPECT_EQ(stats.BadSects, 0u);
}

}  // namespace

namespace {

// From the first report after the surface test on, the user answers Cancel to every report: the grow runs
// to its end and answers success, and none of those reports offers Cancel.
TEST(GrowRules, CancelPastThePointOfNoReturnIsIgnored) {
  TempDir dir;
  const HpfsDisk disk = BuildGrowDisk(dir, "late-cancel", GrowDesign(20000), 40000);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  ASSERT_EQ(GrowOnDisk(disk, 30000), kOk);
  const std::vector<ProgressRecord> reports = TheUi().progress;
  const std::string grown = VolumeDigest(disk, 30000);
  size_t firstAfterTest = 0;
  for (size_t i = 0; i < reports.size() && firstAfterTest == 0; ++i) {
    if (reports[i].Phase[2] != 0) firstAfterTest = i + 1;
  }
  ASSERT_NE(firstAfterTest, 0u);

  CopyImage(original, disk.image);
  {
    ResetUi();
    HpfsSession session(disk);
    ASSERT_NE(session.partition(), nullptr);
    TheUi().cancelAtProgressCall = firstAfterTest;
    EXPECT_EQ(ResizeHpfs(session.partition(), 30000), kOk);
  }
  EXPECT_EQ(VolumeDigest(disk, 30000), grown);
  for (size_t i = firstAfterTest - 1; i < TheUi().progressFlags.size(); ++i) {
    EXPECT_EQ(TheUi().progressFlags[i] & kProgressCancelAllowed, 0u) << "report " << i + 1 << " offers Cancel";
  }
}

}  // namespace

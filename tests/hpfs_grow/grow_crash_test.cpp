// A grow interrupted after every write and in the middle of every multi-sector write. Each crash point must
// be one of, and in this order:
//  (a) the old volume (its entry may already be the larger one), checked clean with its tree unchanged;
//  (b) while the entry carries the in-progress type 0x3C: a volume the engine, asked to finish the
//      interrupted grow, turns into exactly the volume the uninterrupted grow made;
//  (c) the new volume, checked clean with its tree unchanged.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

TEST(GrowCrash, EveryPrefixIsTheOldVolumeAFinishableOneOrTheNew) {
  TempDir dir;
  constexpr uint32_t kOld = 20000, kNew = 60000;
  const HpfsDisk disk = BuildGrowDisk(dir, "crash", GrowDesign(kOld), kNew);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::string tree = TreeDigest(disk);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    // A bad sector in the added area makes the bad-block list one of the rewritten structures.
    ASSERT_EQ(GrowOnDisk(disk, kNew, {disk.start + 50000}), kOk);
    writes = recorder.landed();
  }
  const std::string grown = VolumeDigest(disk, kNew);

  int stage = 0;
  size_t marked = 0;
  const size_t points = ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE("after " + std::to_string(point.writesApplied) + " writes and " +
                 std::to_string(point.tornSectors) + " sectors");
    HpfsDisk at = disk;
    at.image = image;
    const MbrSlot slot = ReadMbrSlot(image);
    if (slot.type == 0x3C) {
      EXPECT_LE(stage, 1);
      stage = 1;
      ++marked;
      HpfsDisk finished = disk;
      finished.image = dir.File("finished.img");
      ASSERT_EQ(FinishOnCopy(image, finished.image), kOk);
      EXPECT_EQ(ReadMbrSlot(finished.image).type, 0x07);
      EXPECT_EQ(VolumeDigest(finished, kNew), grown) << "finishing gave another volume";
      return;
    }
    EXPECT_EQ(slot.type, 0x07);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckGrown(at, &stats), kOk);
    EXPECT_EQ(TreeDigest(at), tree);
    if (stats.TotalSects == kOld) {
      EXPECT_EQ(stage, 0) << "the old volume after the window";
    } else {
      EXPECT_EQ(stats.TotalSects, kNew);
      EXPECT_EQ(slot.sects, kNew);
      stage = 2;
    }
  }, ReplayOptions{true});
  EXPECT_EQ(stage, 2);
  EXPECT_GE(marked, 5u) << "the window's crash points";
  EXPECT_GT(points, writes.size());
}

}  // namespace

// A grow interrupted after every write and in the middle of every multi-sector write, judged strictly
// (resize_crash_judge.h): the old volume in its old entry, clean and its tree where it was; then, while the
// entry carries the in-progress type 0x3C and already its new size, a volume the engine, asked to finish
// the interrupted grow, turns into exactly the volume the uninterrupted grow made; then the new volume.
// No crash point leaves an entry that disagrees with its volume.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_grow/resize_crash_judge.h"

namespace {

TEST(GrowCrash, EveryPrefixIsTheOldVolumeAFinishableOneOrTheNew) {
  TempDir dir;
  constexpr uint32_t kOld = 20000, kNew = 60000;
  const HpfsDisk disk = BuildGrowDisk(dir, "crash", GrowDesign(kOld), kNew);
  const std::string tree = TreeDigest(disk);
  ResizeTree expected{disk.built.counts.files, disk.built.counts.fileBytes,
                      [&tree](const HpfsDisk& at) { return TreeDigest(at) == tree ? "" : "the tree changed; "; }};
  // A bad sector in the added area makes the bad-block list one of the rewritten structures.
  const ResizeCrashTally t =
      ReplayResize(dir, disk, kNew, expected, [&] { return GrowOnDisk(disk, kNew, {disk.start + 50000}); });
  std::printf("[ replay   ] grow %u to %u: %s\n", kOld, kNew, t.Describe().c_str());
  EXPECT_EQ(t.failures, 0u);
  EXPECT_GT(t.Of(CrashEnd::OldClean), 0u);
  EXPECT_EQ(t.Of(CrashEnd::MarkedToOld), 0u);
  EXPECT_GE(t.Of(CrashEnd::MarkedToNew), 5u) << "the window's crash points";
  EXPECT_GT(t.Of(CrashEnd::NewClean), 0u);
  EXPECT_GT(t.points, t.writes);
}

}  // namespace

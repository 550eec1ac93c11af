// A second power loss while an interrupted HPFS grow is being finished (second_cut.h): the grow is cut off at
// each of its writes, and the finish of every state it leaves marked (the journal copied to its places again,
// the entry given its type, the record cleared) is cut off at each of its own writes. Every such state must
// end as that whole finish ends: still marked and finished by the next start to the same disk, or unmarked
// and that disk already, its table as sfdisk reads it and the volume as the engine's check counts it and as a
// reader of its own lists every directory and file.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_grow/resize_crash_judge.h"
#include "tests/support/second_cut.h"

namespace {

TEST(GrowSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) {
  TempDir dir;
  constexpr uint32_t kOld = 20000, kNew = 60000;
  const HpfsDisk disk = BuildGrowDisk(dir, "second-cut", GrowDesign(kOld), kNew);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  // A bad sector in the added area makes the bad-block list one of the rewritten structures.
  const std::vector<RecordedWrite> writes = RecordedResize([&] { return GrowOnDisk(disk, kNew, {disk.start + 50000}); });
  if (testing::Test::HasFailure()) return;
  SecondCutOptions options;
  options.engineArgs = {"/IPE"};
  DiskState state(options.engineArgs);
  const SecondCutTally t = CutEveryFinish(original, writes, std::ref(state), options);
  std::printf("[ 2nd cut  ] grow %u to %u: %s\n", kOld, kNew, t.Describe().c_str());
  EXPECT_GT(t.marked, 2u) << "no cut of the grow fell inside its marked window";
}

}  // namespace

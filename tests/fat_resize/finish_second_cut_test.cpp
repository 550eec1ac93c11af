// A second power loss while an interrupted FAT resize is being finished (second_cut.h): the resize is cut
// off at each of its writes, and the finish of every state it leaves marked (the journal copied to its places
// again, the entry given its type and size, the record cleared) is cut off at each of its own writes. Every
// such state must end as that whole finish ends: still marked and finished by the next start to the same
// disk, or unmarked and that disk already, its table as sfdisk reads it and the volume with every file.
//
// One line per case gives how the second cuts ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/second_cut.h"

namespace {

class FatResizeSecondCut : public testing::TestWithParam<ResizeCrashCase> {};

TEST_P(FatResizeSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) {
  const ResizeCrashCase& c = GetParam();
  TempDir dir;
  const ResizeDisk d = MakeCrashCaseDisk(c, dir.File("disk.img"));
  const uint32_t newSize = d.PartitionSizeForCylinders(c.newCylinders);
  const std::string original = dir.File("original.img");
  CopyImage(d.disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedCrashCaseResize(d, newSize);
  if (testing::Test::HasFailure()) return;
  DiskState state;
  const SecondCutTally t = CutEveryFinish(original, writes, std::ref(state));
  std::printf("[ 2nd cut  ] %s: %s\n", c.name, t.Describe().c_str());
  EXPECT_GT(t.marked, 2u) << "no cut of the resize fell inside its marked window";
}

INSTANTIATE_TEST_SUITE_P(Cases, FatResizeSecondCut, testing::ValuesIn(ResizeCrashCases()),
                         [](const testing::TestParamInfo<ResizeCrashCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

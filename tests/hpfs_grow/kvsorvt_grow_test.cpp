// kvsorvt grows an HPFS volume to the top of the range its Resize dialogue offers: the table entry takes
// the size, the engine's check reads the larger volume, and the tree's sectors are as they were.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/support/kvsorvt_steps.h"
#include "tests/support/program_run.h"

namespace {

TEST(KvsorvtGrowsHpfs, ToTheTopOfTheOfferedRange) {
  TempDir dir;
  const HpfsDisk disk = BuildGrowDisk(dir, "kvsorvt", GrowDesign(20000), 50000);
  const std::string tree = TreeDigest(disk);
  // The builder's table is not on the cylinder grid.
  TerminalRun run({disk.image, "/IPE"});
  ASSERT_TRUE(run.WaitFor("Enter a partition number for drive 1 (1-2): ")) << run.Screen();
  run.Type("1\r");
  ResizeToEndOfRange(run, true);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  CompleteOperationAndExit(run);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const MbrSlot slot = ReadMbrSlot(disk.image);
  EXPECT_EQ(slot.type, 0x07);
  EXPECT_GT(slot.sects, 45000u);
  EXPECT_LE(uint64_t{slot.start} + slot.sects, uint64_t{disk.start} + 50000 + 64);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckGrown(disk, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, slot.sects & ~3u);
  EXPECT_EQ(TreeDigest(disk), tree);
}

}  // namespace

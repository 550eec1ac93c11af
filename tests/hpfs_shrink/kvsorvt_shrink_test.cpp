// kvsorvt shrinks an HPFS volume to the bottom of the range its Resize dialogue offers, with files, the
// directory band and system structures past the new end: the table entry takes the size and the engine's
// check reads the smaller volume with every file.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/kvsorvt_steps.h"
#include "tests/support/program_run.h"

namespace {

TEST(KvsorvtShrinksHpfs, ToTheBottomOfTheOfferedRange) {
  TempDir dir;
  const ShrinkCase c = ShrinkCases().front();
  const HpfsDisk disk = BuildHpfsDisk(dir, "kvsorvt", c.design);
  // The builder's table is not on the cylinder grid.
  TerminalRun run({disk.image, "/IPE"});
  // The one partition of the disk is selected from the start.
  ResizeToEndOfRange(run, false);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  CompleteOperationAndExit(run);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  const MbrSlot slot = ReadMbrSlot(disk.image);
  EXPECT_EQ(slot.type, 0x07);
  EXPECT_LT(slot.sects, c.design.sectors);
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckGrown(disk, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, slot.sects & ~3u);
  EXPECT_EQ(stats.Files, disk.built.counts.files);
  EXPECT_EQ(stats.FileBytes, disk.built.counts.fileBytes);
}

}  // namespace

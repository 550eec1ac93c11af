// kvsorvt shrinks an HPFS volume to the bottom of the range its Resize dialogue offers, with files, the
// directory band and system structures past the new end: the table entry takes the size and the engine's
// check reads the smaller volume with every file.
#include <gtest/gtest.h>

#include "engine/result_codes.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/program_run.h"

namespace {

TEST(KvsorvtShrinksHpfs, ToTheBottomOfTheOfferedRange) {
  TempDir dir;
  const ShrinkCase c = ShrinkCases().front();
  const HpfsDisk disk = BuildHpfsDisk(dir, "kvsorvt", c.design);
  // The builder's table is not on the cylinder grid.
  TerminalRun run({disk.image, "/IPE"});
  // The one partition of the disk is selected from the start.
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  ASSERT_NE(run.Screen().find("R - Resize"), std::string::npos) << run.Screen();
  run.Type("r\r");
  ASSERT_TRUE(run.WaitFor("Enter a new partition size or 'C' to Cancel: ")) << run.Screen();
  const std::string screen = run.Screen();
  const size_t at = screen.rfind("Valid range: ");
  ASSERT_NE(at, std::string::npos) << screen;
  const std::string range = screen.substr(at + 13, screen.find(" (MB)", at) - at - 13);
  run.Type(range.substr(0, range.find(" - ")) + "\r");
  ASSERT_TRUE(run.WaitFor("(R/C): ")) << run.Screen();
  run.Type("R\r");
  ASSERT_TRUE(run.WaitFor("Entire Process: Complete\n\nPress Any Key to Continue", 60000)) << run.Screen();
  run.Type(" ");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  run.Type("x\r");
  EXPECT_EQ(run.WaitExit(), 0);
  EXPECT_EQ(run.Screen().find("ERROR #"), std::string::npos) << run.Screen();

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

// kvsorvt shrinks an HPFS volume to the bottom of the range its Resize dialogue offers, with files, the
// directory band and system structures past the new end: the table entry takes the size and the engine's
// check reads the smaller volume with every file. A shrink cut off in one of its marked windows is finished
// on Yes at kvsorvt's start, and kvsorvt says which way it ended.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/recovery/finish_record.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/kvsorvt_steps.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_disk.h"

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

// Cut off inside the first window of moves, the shrink is undone: the old size, clean, every file. Cut off
// inside its commit, it is completed.
TEST(KvsorvtShrinksHpfs, ACutOffWindowIsFinishedOnYesAndSaysHow) {
  TempDir dir;
  const ShrinkCase c = StructureCases().front();
  struct Cut {
    uint32_t operation;
    const char* question;
    const char* told;
    uint32_t sects;
  };
  const Cut cuts[] = {
      {kFinishHpfsShrinkMoves, "Undo the shrink now? (Y/N)",
       " was undone; the volume keeps its old size and every file.", c.design.sectors},
      {kFinishHpfsShrink, "Finish the resize now? (Y/N)", " is finished.", c.newSize},
  };
  const HpfsDisk disk = BuildHpfsDisk(dir, "cut", c.design);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  std::vector<RecordedWrite> writes;
  {
    WriteRecorder recorder;
    ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk);
    writes = recorder.landed();
  }
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.told);
    HpfsDisk at = disk;
    at.image = dir.File("at.img");
    CopyImage(original, at.image);
    // Up to the first mark of a window of this kind, and one write into it.
    size_t applied = 0;
    auto markedFor = [&] {
      const MbrSlot slot = ReadMbrSlot(at.image);
      return slot.type == 0x3C && ReadLe32(at.image, uint64_t{slot.start} + slot.sects - 1, 8) == cut.operation;
    };
    auto applyNext = [&] {
      ApplyWrite(at.image, writes[applied], writes[applied].count);
      ++applied;
    };
    while (applied < writes.size() && !markedFor()) applyNext();
    ASSERT_LT(applied, writes.size());
    applyNext();
    ASSERT_TRUE(markedFor());

    const PipeResult run = RunWithInput({at.image, "/IPE"}, "Y\r1\rX\n", 60000);
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_NE(run.Out.find(cut.question), std::string::npos) << run.Out;
    // Told of the partition on its disk.
    const std::string name = "Partition starting at " + std::to_string(ReadMbrSlot(original).start) + " on " + at.image;
    EXPECT_NE(run.Out.find(name + cut.told), std::string::npos) << run.Out;
    const MbrSlot slot = ReadMbrSlot(at.image);
    EXPECT_EQ(slot.type, 0x07);
    EXPECT_EQ(slot.sects, cut.sects);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckGrown(at, &stats), kOk);
    EXPECT_EQ(stats.TotalSects, cut.sects & ~3u);
    EXPECT_EQ(stats.Files, disk.built.counts.files);
    EXPECT_EQ(stats.FileBytes, disk.built.counts.fileBytes);
  }
}

}  // namespace

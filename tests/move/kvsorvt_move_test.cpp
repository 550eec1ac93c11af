// Moves made the way a user makes them: kvsorvt on a disk image through a pseudo-terminal, the partition
// picked from the list, Move chosen, the direction and the amount typed and the move confirmed. The image
// is then read back as after any move: sfdisk, fsck.fat, the file manifests, the Dual Boot files, and
// every other partition unchanged.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/kvsorvt_steps.h"
#include "tests/support/program_run.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

struct TypedMove {
  const char* what;
  Target target;
  bool towardEnd, overlapping;
  Content content;
  const char* row;  // the partition's number in the list
};

// Megabytes as typed: sectors / 2048, exact for the whole cylinders the moves go.
std::string Megabytes(uint64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", sectors / 2048.0);
  return text;
}

// shared: a disk built by the caller (another program may have it open), with its record before the move.
void MoveThroughTheTerminal(const TypedMove& t, const BuiltDisk* shared = nullptr,
                            const DiskRecord* sharedBefore = nullptr) {
  SCOPED_TRACE(t.what);
  const PlannedMove m = PlanMove(t.target, t.towardEnd, t.overlapping);
  const bool edge = t.target == Target::ExtendedEdge;
  TempDir dir;
  const BuiltDisk disk = shared != nullptr ? *shared : BuildDiskFor(dir.File("disk.img"), m, t.content);
  const DiskRecord before = sharedBefore != nullptr ? *sharedBefore : RecordDisk(disk);

  TerminalRun run({disk.image});
  ASSERT_TRUE(run.WaitFor("Enter a partition number for drive 1 (1-")) << run.Screen();
  run.Type(std::string(t.row) + "\r");
  ASSERT_TRUE(run.WaitFor("Enter a selection: ")) << run.Screen();
  if (edge) {
    // The extended partition's start moves as the left boundary of a resize.
    run.Type("S\r");
    ASSERT_TRUE(run.WaitFor("Enter a new partition size or 'C' to Cancel: ")) << run.Screen();
    run.Type(Megabytes(D::kExtEnd - m.to) + "\r");  // the new size; the end stays
    ASSERT_TRUE(run.WaitFor("(R/C): ")) << run.Screen();
    run.Type("R\r");
  } else {
    run.Type("M\r");
    ASSERT_TRUE(run.WaitFor("(L/R/C): ")) << run.Screen();
    run.Type(t.towardEnd ? "R\r" : "L\r");
    ASSERT_TRUE(run.WaitFor("Enter amount to move partition or 'C' to Cancel: ")) << run.Screen();
    run.Type(Megabytes(t.towardEnd ? m.to - m.from : m.from - m.to) + "\r");
    ASSERT_TRUE(run.WaitFor("(M/C): ")) << run.Screen();
    run.Type("M\r");
  }
  CompleteOperationAndExit(run);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());

  ExpectMoveDone(disk, before, m);
  PipeResult rescan = RunWithInput({disk.image}, "");
  EXPECT_EQ(rescan.Err, "") << "the moved table does not list cleanly";
}

TEST(KvsorvtMove, PrimaryFat12TowardTheEnd) {
  MoveThroughTheTerminal({"primary", Target::Primary, true, false, Content::Fat12, "2"});
}
TEST(KvsorvtMove, LogicalFat16TowardTheStart) {
  MoveThroughTheTerminal({"logical", Target::MiddleLogical, false, true, Content::Fat16, "7"});
}
TEST(KvsorvtMove, ExtendedPartitionStartTowardTheStart) {
  MoveThroughTheTerminal({"extended start", Target::ExtendedEdge, false, false, Content::Fat12, "4"});
}

// A move cut off inside its marked window: kvsorvt, started on the image, asks to finish it, and Yes
// gives the table and the partitions the uninterrupted move gave. (The extended partition's start brings
// its logical partitions back into the list once it is finished.)
TEST(KvsorvtMove, InterruptedMovesAreFinishedOnYes) {
  for (const TypedMove& t : {TypedMove{"extended start", Target::ExtendedEdge, false, false, Content::Fat12, ""},
                             TypedMove{"sector copy", Target::Primary, true, true, Content::Raw, ""}}) {
    SCOPED_TRACE(t.what);
    const PlannedMove m = PlanMove(t.target, t.towardEnd, t.overlapping);
    TempDir dir;
    const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, t.content);
    const std::string cut = dir.File("cut.img");
    CopyImage(disk.image, cut);
    const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 32768);
    ASSERT_FALSE(::testing::Test::HasFailure());
    auto marked = [&] {
      for (const DumpEntry& e : SfdiskDump(cut)) {
        if (e.type == 0x3C) return true;
      }
      return false;
    };
    size_t applied = 0;
    while (applied < writes.size() && !marked()) ApplyWrite(cut, writes[applied], writes[applied].count), ++applied;
    for (int k = 0; k < 2 && applied < writes.size(); ++k) ApplyWrite(cut, writes[applied], writes[applied].count), ++applied;
    ASSERT_TRUE(marked()) << "the crash point lies inside the marked window";

    const PipeResult run = RunWithInput({cut}, "Y\r1\rX\n", 60000);
    ASSERT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_NE(run.Out.find("Finish the move now? (Y/N)"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find(" on " + cut + " is finished."), std::string::npos) << run.Out;
    EXPECT_EQ(SfdiskTable(cut), SfdiskTable(disk.image));
    ExpectTableVerifies(cut);
    for (const PlacedPartition& q : disk.parts) {
      const uint32_t at = q.name == m.part ? m.to : q.start;
      EXPECT_EQ(RangeDigest(cut, at, q.size), RangeDigest(disk.image, at, q.size)) << q.name;
    }
    PipeResult rescan = RunWithInput({cut}, "");
    EXPECT_EQ(rescan.Err, "") << "the finished table does not list cleanly";
  }
}

}  // namespace

// Two users at once: a second kvsorvt moves a partition while the first still shows the old list. The
// first then meets a changed table, writes nothing and lists the disk again; the second's move stands.
TEST(KvsorvtMove, ASecondProgramsMoveIsNotWrittenOver) {
  const PlannedMove m = PlanMove(Target::MiddleLogical, false, true);
  TempDir dir;
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, Content::Fat16);
  const DiskRecord before = RecordDisk(disk);

  TerminalRun first({disk.image});
  ASSERT_TRUE(first.WaitFor("Enter a partition number for drive 1 (1-")) << first.Screen();
  MoveThroughTheTerminal({"the second program", Target::MiddleLogical, false, true, Content::Fat16, "7"},
                         &disk, &before);
  first.Type("7\r");
  ASSERT_TRUE(first.WaitFor("Enter a selection: ")) << first.Screen();
  first.Type("M\r");
  ASSERT_TRUE(first.WaitFor("(L/R/C): ")) << first.Screen();
  first.Type("L\r");
  ASSERT_TRUE(first.WaitFor("Enter amount to move partition or 'C' to Cancel: ")) << first.Screen();
  first.Type(Megabytes(m.from - m.to) + "\r");
  ASSERT_TRUE(first.WaitFor("(M/C): ")) << first.Screen();
  first.Type("M\r");
  ASSERT_TRUE(first.WaitFor("ERROR #117: the partition table changed on the disk; the list was read again", 60000))
      << first.Screen();
  first.Type(" ");
  ASSERT_TRUE(first.WaitFor("Enter a selection: ")) << first.Screen();
  first.Type("x\r");
  EXPECT_EQ(first.WaitExit(), 0);
  ExpectMoveDone(disk, before, m);
}

// The same image named twice, also through a symbolic link, is listed once.
TEST(KvsorvtMove, TheSameImageNamedTwiceIsListedOnce) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
  const std::string link = dir.File("link.img");
  ASSERT_EQ(symlink(disk.image.c_str(), link.c_str()), 0);
  const PipeResult run = RunWithInput({disk.image, link, disk.image}, "");
  EXPECT_EQ(run.Err, link + ": not used: the same disk as " + disk.image + "\n" + disk.image +
                         ": not used: the same disk as " + disk.image + "\n");
  EXPECT_EQ(run.Out.find("drive 2"), std::string::npos) << run.Out;
}

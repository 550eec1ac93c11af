// The first logical partition's move toward the disk's start moves the extended partition's start first,
// in a marked window of its own, and only then the partition. A cut between the two leaves a sound disk on
// which the partition was not moved, and the user must learn that: a cut while the extended partition is
// marked is finished to its moved start, and both the question and the outcome say that the logical
// partition is not moved; a cut once the start is moved and before the partition's own move is marked is
// named at the next start. Either way the disk holds the extended partition at its new start, the logical
// partition where it was with every file, and a table sfdisk finds sound. Cuts before the first step and from
// the partition's own mark on tell nothing of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/notice_capture.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

constexpr uint8_t kInProgress = 0x3C;

TEST(FirstStepOfAFirstLogicalsMove, ACutBetweenItsTwoStepsSaysThatTheLogicalPartitionWasNotMoved) {
  const PlannedMove m = PlanMove(Target::FirstLogical, false, true);
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat12, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  const uint32_t newExtStart = m.to - D::kTrack;
  ASSERT_LT(newExtStart, D::kExt) << "the move must begin by moving the extended partition's start";
  const Manifest files = ReadManifest(disk.image, moved.start);
  ASSERT_GT(CountFiles(files), 0u);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 1 << 20);
  if (HasFailure()) return;

  const std::string said = "the extended partition's start was moved to sector " + std::to_string(newExtStart) +
                           "; the logical partition was not moved";
  const std::string firstStep = "A move of the logical partition at sector " + std::to_string(moved.start) +
                                " was cut off in its first step: ";
  size_t finishedFirstSteps = 0, toldAtStart = 0, others = 0;
  const std::string finished = dir.File("finished.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
    const std::vector<DumpEntry> dump = SfdiskDump(image);
    const DumpEntry* ext = Numbered(dump, 2);
    const DumpEntry* logical = Numbered(dump, TableNumber(m.part));
    ASSERT_NE(ext, nullptr);
    const bool extMarked = ext->type == kInProgress;
    const bool between = !extMarked && ext->start == newExtStart && logical != nullptr &&
                         logical->start == moved.start && logical->type != kInProgress;
    NoticeCapture notices;
    const int rc = FinishInterruptedOnCopy(image, finished);
    const std::string told = notices.Text(sorvane::Notice::DiskProblem);
    const std::string outcome = enFinishedChangeOutcome();
    const std::string question = TheUi().questions.empty() ? "" : TheUi().questions.front();
    const std::string& left = rc == -1 ? image : finished;
    if (extMarked) {
      ++finishedFirstSteps;
      ASSERT_EQ(rc, kOk);
      EXPECT_NE(question.find(firstStep), std::string::npos) << question;
      EXPECT_NE(question.find("Finishing it moves the extended partition's start to sector " +
                              std::to_string(newExtStart) + ";\nthe logical partition is not moved."),
                std::string::npos)
          << question;
      EXPECT_NE(outcome.find(said + "."), std::string::npos) << outcome;
      EXPECT_EQ(told.find(said), std::string::npos) << "told twice:\n" << told;
    } else if (between) {
      if (toldAtStart++ == 0) CopyImage(image, dir.File("between.img"));
      EXPECT_EQ(rc, -1) << "nothing is marked";
      // The partition by the name the list gives it (its letter and label).
      EXPECT_TRUE(told.starts_with(finished + ": a move of ")) << told;
      EXPECT_NE(told.find(" was cut off after its first step: " + said), std::string::npos) << told;
    } else {
      ++others;
      EXPECT_EQ(told.find(said), std::string::npos) << told;
      EXPECT_EQ(question.find(firstStep), std::string::npos) << question;
      return;  // the old disk, the new one, or the partition's own window: the move's crash tests judge these
    }
    // The first step alone: the extended partition at its new start, the logical partition where it was.
    const std::vector<DumpEntry> after = SfdiskDump(left);
    ASSERT_NE(Numbered(after, 2), nullptr);
    EXPECT_EQ(Numbered(after, 2)->start, newExtStart);
    EXPECT_EQ(Numbered(after, 2)->type, 0x05);
    ASSERT_NE(Numbered(after, TableNumber(m.part)), nullptr);
    EXPECT_EQ(Numbered(after, TableNumber(m.part))->start, moved.start);
    ExpectTableVerifies(left);
    const std::string differences = ManifestDifferences(files, ReadManifest(left, moved.start));
    EXPECT_TRUE(differences.empty()) << differences;
  });
  std::printf("[ 1st step ] %zu writes: %zu cuts finished to the first step, %zu told at the next start, %zu others\n",
              writes.size(), finishedFirstSteps, toldAtStart, others);
  EXPECT_GT(finishedFirstSteps, 0u) << "no cut fell inside the extended partition's window";
  EXPECT_GT(toldAtStart, 0u) << "no cut fell between the two steps";

  // Told until the partition is moved: moved again from such a state, the next start says nothing of it.
  const std::string between = dir.File("between.img");
  ResetUi();
  {
    EngineSession engine({between});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = RecordAt(engine, moved.start);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(enMove(p, m.to), kOk);
  }
  NoticeCapture notices;
  {
    EngineSession engine({between});
    ASSERT_EQ(engine.openCode(), kOk);
    ASSERT_NE(RecordAt(engine, m.to), nullptr) << "the partition was not moved";
  }
  EXPECT_EQ(notices.Text(sorvane::Notice::DiskProblem).find(said), std::string::npos)
      << notices.Text(sorvane::Notice::DiskProblem);
  const std::string differences = ManifestDifferences(files, ReadManifest(between, m.to));
  EXPECT_TRUE(differences.empty()) << differences;
}

}  // namespace

// The finish of an interrupted move whose own writes fail, one at a time: the k-th write fails and changes
// nothing, or lands and then fails its flush. What the user is told must be what the disk then holds: a
// partition still marked is "not finished" with the write that failed named, and the next start finishes
// it to the disk the whole finish leaves; a partition no longer marked is "finished" (a write after the one
// that ended the change named as failed), and the disk is the finished one already.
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
#include "tests/support/fat_file_map.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

struct FailureCase {
  Target target;
  bool towardEnd;
  Content content;
};

// The table, and the moved partition's contents at the place the table gives it.
std::string DiskState(const std::string& image, const PlannedMove& m, Content content, uint32_t size) {
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  std::string state = DumpText(dump);
  const DumpEntry* e = Numbered(dump, TableNumber(m.part));
  if (e == nullptr) return state + "the moved partition is not listed";
  if (content == Content::Raw) return state + RangeDigest(image, e->start, size);
  const FatReading reading = ReadFatVolume(image, e->start);
  state += reading.metadataDigest;
  for (const FileSectors& f : reading.files) state += "\n" + f.path + " " + HashOfSectors(image, f);
  return state;
}

bool Marked(const std::string& image, const PlannedMove& m) {
  const std::vector<DumpEntry> dump = SfdiskDump(image);
  const DumpEntry* e = Numbered(dump, TableNumber(m.part));
  return e != nullptr && e->type == 0x3C;
}

class FinishWriteFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(FinishWriteFailure, WhatIsToldIsWhatTheDiskHolds) {
  const FailureCase& c = GetParam();
  const PlannedMove m = PlanMove(c.target, c.towardEnd, true);
  SCOPED_TRACE(MoveName(m, c.content));
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), c.content, {m.part}, false);
  const PlacedPartition& moved = *disk.Find(m.part);
  if (c.content != Content::Raw) AddFillerFile(disk.image, moved.start, 1800000);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 1 << 20);
  if (HasFailure()) return;

  // A cut in the middle of the marked window: the disk after that many of the move's writes.
  std::vector<size_t> marked;
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    if (Marked(image, m)) marked.push_back(point.writesApplied);
  });
  ASSERT_GT(marked.size(), 2u);
  const std::string cut = dir.File("cut.img");
  CopyImage(original, cut);
  for (size_t i = 0; i < marked[marked.size() / 2]; ++i) ApplyWrite(cut, writes[i], writes[i].count);
  const std::string whole = dir.File("whole.img");
  size_t finishWrites = 0;
  {
    WriteRecorder recorder;
    ASSERT_EQ(FinishInterruptedOnCopy(cut, whole), kOk);
    finishWrites = recorder.landed().size();
  }
  const std::string finished = DiskState(whole, m, c.content, moved.size);

  size_t toldFinished = 0, toldNotFinished = 0;
  const std::string image = dir.File("failing.img"), again = dir.File("again.img");
  for (size_t k = 1; k <= finishWrites; ++k) {
    for (const bool lands : {false, true}) {
      SCOPED_TRACE(testing::Message() << "write " << k << " of " << finishWrites << (lands ? " lands and" : "")
                                      << " fails");
      CopyImage(cut, image);
      int rc;
      {
        FaultyDisk faulty;
        faulty.plan().failingWrite = k;
        faulty.plan().failingWriteLands = lands;
        rc = FinishInterruptedOn(image);
      }
      const std::string outcome = enFinishedChangeOutcome();
      EXPECT_NE(rc, kOk) << outcome;
      if (Marked(image, m)) {
        ++toldNotFinished;
        EXPECT_NE(outcome.find("was not finished: its write " + std::to_string(k) + " of "), std::string::npos)
            << outcome;
        EXPECT_NE(outcome.find("finishing it will be offered again at the next start"), std::string::npos) << outcome;
        EXPECT_EQ(FinishInterruptedOnCopy(image, again), kOk) << "the next start did not finish it";
        EXPECT_EQ(DiskState(again, m, c.content, moved.size), finished);
      } else {
        ++toldFinished;
        EXPECT_NE(outcome.find(" is finished."), std::string::npos) << outcome;
        EXPECT_NE(outcome.find("nothing is left to finish"), std::string::npos) << outcome;
        EXPECT_EQ(outcome.find("not finished"), std::string::npos) << outcome;
        EXPECT_EQ(DiskState(image, m, c.content, moved.size), finished);
      }
    }
  }
  std::printf("[ failing  ] %s: %zu finish writes failed two ways: %zu told not finished, %zu told finished\n",
              MoveName(m, c.content).c_str(), finishWrites, toldNotFinished, toldFinished);
  EXPECT_GT(toldFinished, 0u) << "no failing write came after the one that ended the change";
}

INSTANTIATE_TEST_SUITE_P(Moves, FinishWriteFailure,
                         testing::Values(FailureCase{Target::Primary, false, Content::Fat16},
                                         FailureCase{Target::MiddleLogical, true, Content::Fat12},
                                         FailureCase{Target::Primary, false, Content::Raw}),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           return std::string(TargetName(info.param.target)) +
                                  (info.param.towardEnd ? "_TowardEnd_" : "_TowardStart_") +
                                  ContentName(info.param.content);
                         });

}  // namespace

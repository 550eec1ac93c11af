// Another program changes the table while the engine shows its list: an operation then writes nothing,
// answers that the table changed, and the list is read again; a disk another program holds is not
// written at all.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

struct StaleCase {
  const char* what;
  int changedPartition;  // sfdisk's number of the partition whose type the other program changes
  uint32_t changedStart;  // and its start
  uint32_t movedStart;   // the partition the engine then moves, by its listed start
  bool towardEnd;
  bool testLockFirst;    // the front end's lock test meets the change before the operation does
};

TEST(StaleTable, AChangeByAnotherProgramIsNeverWrittenOver) {
  const StaleCase cases[] = {
      {"an extended boot record changed, a logical partition moved", 7, D::kL7, D::kL6, true, false},
      {"the MBR changed, a primary partition moved", 1, D::kP1, D::kP1, true, false},
      {"an extended boot record changed, found by the lock test", 6, D::kL6, D::kL6, false, true},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat12, {"P1", "L6"}, false);
    ResetUi();
    EngineSession engine({disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = RecordAt(engine, c.movedStart);
    ASSERT_NE(p, nullptr);
    const bool primary = c.movedStart == D::kP1;
    PlannedMove m;
    m.target = primary ? Target::Primary : Target::MiddleLogical;
    m.towardEnd = c.towardEnd;
    m.overlapping = true;
    m.part = primary ? "P1" : "L6";
    m.from = c.movedStart;
    const uint32_t target = c.towardEnd ? c.movedStart + D::kCyl : c.movedStart - D::kCyl;
    m.to = target;

    // The other program, while our list is shown.
    int status = -1;
    RunShell("sfdisk -q --no-reread --no-tell-kernel --part-type " + Quote(disk.image) + " " +
                 std::to_string(c.changedPartition) + " 0x04",
             &status);
    ASSERT_EQ(status, 0);
    const std::string changed = FileDigest(disk.image);
    const DiskRecord afterChange = RecordDisk(disk);

    WriteRecorder recorder;
    const int rc = c.testLockFirst ? enTestLock(p) : enMove(p, target);
    EXPECT_EQ(rc, kTableChangedOnDisk);
    EXPECT_TRUE(recorder.landed().empty()) << "a stale list was written";
    EXPECT_EQ(FileDigest(disk.image), changed);
    // The list is the disk's own again: it shows the other program's change.
    pi* changedRecord = RecordAt(engine, c.changedStart);
    ASSERT_NE(changedRecord, nullptr);
    EXPECT_EQ(changedRecord->SysType, 0x04);

    // On the list read again the operation goes through, and every other tool reads the result.
    pi* again = RecordAt(engine, c.movedStart);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(enMove(again, target), kOk);
    ASSERT_EQ(engine.close(), kOk);
    ExpectMoveDone(disk, afterChange, m);
  }
}

// Another program holds the disk: the operation is refused as a lock that cannot be had, with nothing
// written; once it lets go, the operation goes through.
TEST(StaleTable, ADiskAnotherProgramHoldsIsNotWritten) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
  ResetUi();
  EngineSession engine({disk.image});
  ASSERT_EQ(engine.openCode(), kOk);
  const std::string before = FileDigest(disk.image);
  const int other = open(disk.image.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_SH | LOCK_NB), 0);
  {
    WriteRecorder recorder;
    EXPECT_EQ(enMove(RecordAt(engine, D::kP1), D::kP1 + D::kCyl), kCannotLock);
    EXPECT_EQ(enTestLock(RecordAt(engine, D::kL6)), kInUse);
    EXPECT_TRUE(recorder.landed().empty());
  }
  EXPECT_EQ(FileDigest(disk.image), before);
  close(other);
  EXPECT_EQ(enMove(RecordAt(engine, D::kP1), D::kP1 + D::kCyl), kOk);
  ASSERT_EQ(engine.close(), kOk);
  ExpectTableVerifies(disk.image);
}

}  // namespace

// A second power loss while an interrupted move is being finished. The move is cut off at each of its
// writes (the first loss); where that leaves a marked partition, a fresh engine's finish of it is recorded
// and cut off in its turn at each of its own writes (the second loss). Every state the second loss leaves
// must end as the whole finish ends: either a partition is still marked and the next start finishes it to
// that same disk, or nothing is marked and the disk is that one already, its table and every volume with
// every file. A state in between, such as an entry of the volume's own type that spans more or less than its
// volume, or a change left half made that nothing offers to finish, fails (second_cut.h).
//
// The table this prints (one line per case) gives, for each move kind, how the second cuts ended: finished
// by the next start, or already finished as they stood.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/recovery/finish_record.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/faulty_disk.h"
#include "tests/support/raw_table.h"
#include "tests/support/recording_disk.h"
#include "tests/support/second_cut.h"

namespace {

struct SecondCutCase {
  Target target;
  bool towardEnd;
  bool overlapping;
  Content content;
  bool full = false;  // a FAT volume with data in its last sectors: copied sector for sector
};

void PrintTo(const SecondCutCase& c, std::ostream* os) {
  *os << TargetName(c.target) << (c.towardEnd ? " toward the end" : " toward the start")
      << (c.overlapping ? ", overlapping, " : ", disjoint, ") << ContentName(c.content) << (c.full ? ", full" : "");
}

// A disk as the readers see it: the table sfdisk reads, and each partition's contents at the place the
// table gives it (a FAT volume: its metadata and every file's content; any other: every sector).
// sfdisk reads each distinct table once (dumps).
std::string StateOf(const std::string& image, const BuiltDisk& disk, SfdiskDumps& dumps) {
  const std::vector<DumpEntry>& dump = dumps.Of(image);
  std::string state = DumpText(dump);
  for (const PlacedPartition& p : disk.parts) {
    const DumpEntry* e = Numbered(dump, TableNumber(p.name));
    if (e == nullptr) {
      state += p.name + ": not listed\n";
      continue;
    }
    state += p.name + ": ";
    state += p.content == Content::Raw ? RangeDigest(image, e->start, e->size) + "\n" : FatVolumeState(image, e->start);
  }
  return state;
}

void CutEveryMoveFinish(const SecondCutCase& c) {
  const PlannedMove m = PlanMove(c.target, c.towardEnd, c.overlapping);
  SCOPED_TRACE(MoveName(m, c.content) + (c.full ? " full" : ""));
  TempDir dir;
  const BuiltDisk disk = BuildDiskFor(dir.File("disk.img"), m, c.content);
  if (c.content != Content::Raw && m.target != Target::ExtendedEdge) {
    const PlacedPartition& moved = *disk.Find(m.part);
    if (c.full) {
      FillVolume(disk.image, moved.start);
    } else {
      AddFillerFile(disk.image, moved.start, 1800000);
    }
  }
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  // Runs of 1 MiB: a few cuts inside the FAT-aware copy, each finished from the progress it noted.
  const std::vector<RecordedWrite> writes = RecordedMove(disk.image, m, 1 << 20);
  if (testing::Test::HasFailure()) return;

  SfdiskDumps dumps;
  const SecondCutTally tally = CutEveryFinish(
      original, writes, [&](const std::string& image) { return StateOf(image, disk, dumps); });
  std::printf("[ 2nd cut  ] %s%s: %s\n", MoveName(m, c.content).c_str(), c.full ? " full" : "",
              tally.Describe().c_str());
  EXPECT_GT(tally.marked, 2u) << "no cut of the move fell inside its marked window";
}

class FinishSecondCut : public testing::TestWithParam<SecondCutCase> {};

TEST_P(FinishSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) { CutEveryMoveFinish(GetParam()); }

std::string CaseName(const testing::TestParamInfo<SecondCutCase>& info) {
  const SecondCutCase& c = info.param;
  return std::string(TargetName(c.target)) + (c.towardEnd ? "_TowardEnd_" : "_TowardStart_") +
         (c.overlapping ? "Overlapping_" : "Disjoint_") + ContentName(c.content) + (c.full ? "_Full" : "");
}

// Each kind of move and each of its windows: the FAT-aware copy (a FAT volume with free sectors at its top),
// the sector copy (any other partition, a full FAT volume among them), toward either end, a primary and a
// logical partition, the first logical partition toward the start (the extended partition's start moves
// first, in a window of its own), and the extended partition's start alone.
INSTANTIATE_TEST_SUITE_P(
    Moves, FinishSecondCut,
    testing::Values(SecondCutCase{Target::Primary, false, true, Content::Fat12},
                    SecondCutCase{Target::Primary, false, false, Content::Fat16},
                    SecondCutCase{Target::Primary, true, true, Content::Fat16},
                    SecondCutCase{Target::Primary, false, true, Content::Fat16, true},
                    SecondCutCase{Target::Primary, false, true, Content::Raw},
                    SecondCutCase{Target::Primary, true, true, Content::Raw},
                    SecondCutCase{Target::MiddleLogical, false, true, Content::Fat16},
                    SecondCutCase{Target::MiddleLogical, true, true, Content::Fat12},
                    SecondCutCase{Target::MiddleLogical, false, true, Content::Raw},
                    SecondCutCase{Target::FirstLogical, false, true, Content::Fat12},
                    SecondCutCase{Target::FirstLogical, true, true, Content::Fat16},
                    SecondCutCase{Target::ExtendedEdge, false, false, Content::Fat16}),
    CaseName);

// The window that empties a FAT volume's clusters over bad sectors at the new place before the move: its
// finish lays down their FAT and directory sectors, and the volume stays where it was, FAT at its size (the
// entry, marked, may be smaller while the window runs). The same sectors fail while the move and every finish
// run.
class EmptyingSecondCut : public testing::TestWithParam<BadSectorCase> {};

TEST_P(EmptyingSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) {
  const BadSectorCase& c = GetParam();
  TempDir dir;
  BadSectorMove b;
  MakeBadSectorMove(c, dir, &b);
  if (testing::Test::HasFatalFailure()) return;
  const std::string original = dir.File("original.img");
  CopyImage(b.disk.image, original);
  FaultyDisk faulty;
  faulty.plan().badSectors = b.bad;
  const std::vector<RecordedWrite> writes = RecordedMove(b.disk.image, b.m, 32768);
  if (testing::Test::HasFailure()) return;
  SfdiskDumps dumps;
  SecondCutOptions options;
  options.select = [](const std::string& image) { return MarkedOperation(image) == kFinishMoveVacate; };
  const SecondCutTally tally = CutEveryFinish(
      original, writes, [&](const std::string& image) { return StateOf(image, b.disk, dumps); }, options);
  std::printf("[ 2nd cut  ] emptying before a move, %s: %s\n", c.name, tally.Describe().c_str());
  EXPECT_GE(tally.marked, 2u) << "fewer than two cuts of the move fell inside the emptying's window";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, EmptyingSecondCut,
    testing::Values(BadSectorCase{"DataLandingOnABadSector", true, true, false},
                    BadSectorCase{"TheLastClusterLandingOnABadSector", false, false, true}),
    [](const testing::TestParamInfo<BadSectorCase>& info) { return std::string(info.param.name); });

}  // namespace

// A second power loss while an interrupted move is being finished. The move is cut off at each of its
// writes (the first loss); where that leaves a marked partition, a fresh engine's finish of it is recorded
// and cut off in its turn at each of its own writes (the second loss). Every state the second loss leaves
// must end as the whole finish ends: either a partition is still marked and the next start finishes it to
// that same disk, or nothing is marked and the disk is that one already, its table and every volume with
// every file. A state in between, such as an entry of the volume's own type that spans more or less than its
// volume, or a change left half made that nothing offers to finish, fails.
//
// The table this prints (one line per case) gives, for each move kind, how the second cuts ended: finished
// by the next start, or already finished as they stood.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/api/result_codes.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_table.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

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
    if (p.content == Content::Raw) {
      state += RangeDigest(image, e->start, e->size) + "\n";
      continue;
    }
    const FatReading reading = ReadFatVolume(image, e->start);
    state += reading.metadataDigest + "\n";
    for (const FileSectors& f : reading.files) state += "  " + f.path + " " + HashOfSectors(image, f) + "\n";
  }
  return state;
}

// The first line where two states differ, for the failure's message.
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t from = a.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t begin = from == std::string::npos ? 0 : from + 1;
  return "\n  was: " + a.substr(begin, a.find('\n', begin) - begin) + "\n  now: " +
         b.substr(begin, b.find('\n', begin) - begin);
}

// The next start on image, the user answering Yes: its code (-1 when nothing is marked), and in *state the
// disk it leaves. The finish's writes are laid on the image for the readers and taken back after, so that
// image stays as it was.
int FinishAndRead(const std::string& image, const BuiltDisk& disk, SfdiskDumps& dumps, std::string* state,
                  std::vector<RecordedWrite>* made = nullptr) {
  std::vector<RecordedWrite> writes;
  int rc;
  {
    ScratchWrites scratch;
    WriteRecorder recorder;
    rc = FinishInterruptedOn(image);
    writes = recorder.landed();
  }
  std::vector<std::vector<uint8_t>> before;
  for (const RecordedWrite& w : writes) before.push_back(ReadBytes(image, uint64_t{w.first} * 512, uint64_t{w.count} * 512));
  for (const RecordedWrite& w : writes) ApplyWrite(image, w, w.count);
  *state = StateOf(image, disk, dumps);
  for (size_t i = writes.size(); i-- > 0;) WriteBytes(image, uint64_t{writes[i].first} * 512, before[i]);
  if (made != nullptr) *made = std::move(writes);
  return rc;
}

struct Tally {
  size_t firstCuts = 0;       // marked states the move's cuts left
  size_t secondCuts = 0;      // states the finishes' cuts left
  size_t refinished = 0;      // of them still marked, finished by the next start
  size_t alreadyFinished = 0; // of them unmarked, the finished disk already
  size_t finishWrites = 0;    // the most writes one finish made
};

void CutEveryFinish(const SecondCutCase& c) {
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

  Tally tally;
  SfdiskDumps dumps;
  const std::string cut = dir.File("cut.img");
  ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
    SCOPED_TRACE(testing::Message() << "the move cut after " << point.writesApplied << " of " << writes.size()
                                    << " writes");
    // The whole finish of this state, recorded: every cut of it must end as it ends.
    CopyImage(image, cut);
    std::vector<RecordedWrite> finish;
    std::string finished;
    const int rc = FinishAndRead(cut, disk, dumps, &finished, &finish);
    if (rc == -1) return;  // nothing marked: the move's own crash tests judge these states
    ++tally.firstCuts;
    ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
    ASSERT_FALSE(finish.empty());
    tally.finishWrites = std::max(tally.finishWrites, finish.size());

    // Every cut of the finish, from none of its writes to all but the last.
    for (size_t applied = 0; applied < finish.size(); ++applied) {
      SCOPED_TRACE(testing::Message() << "its finish cut after " << applied << " of " << finish.size() << " writes");
      ++tally.secondCuts;
      std::string state;
      const int again = FinishAndRead(cut, disk, dumps, &state);
      if (again == -1) {
        ++tally.alreadyFinished;
        EXPECT_EQ(state, finished) << "nothing is offered, and the disk is not the finished one"
                                   << FirstDifference(finished, state);
      } else {
        ++tally.refinished;
        EXPECT_EQ(again, kOk) << "the next start did not finish the move";
        EXPECT_EQ(state, finished) << "finished again, the disk differs" << FirstDifference(finished, state);
      }
      if (testing::Test::HasFailure()) return;
      ApplyWrite(cut, finish[applied], finish[applied].count);
    }
  });
  std::printf("[ 2nd cut  ] %s%s: %zu marked move cuts, finishes of up to %zu writes, %zu finish cuts: %zu finished "
              "by the next start, %zu finished as they stood\n",
              MoveName(m, c.content).c_str(), c.full ? " full" : "", tally.firstCuts, tally.finishWrites,
              tally.secondCuts, tally.refinished, tally.alreadyFinished);
  EXPECT_GT(tally.firstCuts, 2u) << "no cut of the move fell inside its marked window";
}

class FinishSecondCut : public testing::TestWithParam<SecondCutCase> {};

TEST_P(FinishSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) { CutEveryFinish(GetParam()); }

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

}  // namespace

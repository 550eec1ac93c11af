// A second power loss while an interrupted HPFS shrink is being finished (second_cut.h). The shrink is cut
// off at each of its writes, and the finish of every state it leaves marked in one of its windows is cut off
// at each of its own writes: a window of moves below the new end, whose finish undoes the shrink (the volume
// keeps its size), or the commit's, whose finish gives the shrunk volume. Every such state must end as that
// whole finish ends: still marked and finished by the next start to the same disk, or unmarked and that
// disk already, its table as sfdisk reads it and the volume as the engine's check counts it and as a reader
// of its own lists every directory and file.
//
// One line per case gives how the second cuts ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine/recovery/finish_record.h"
#include "tests/hpfs_grow/resize_crash_judge.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/support/second_cut.h"

namespace {

struct SecondCutCase {
  const char* volume;  // of the shrink cases
  uint32_t operation;  // the window cut: kFinishHpfsShrinkMoves or kFinishHpfsShrink
};

std::string CaseName(const SecondCutCase& c) {
  return std::string(c.volume) + (c.operation == kFinishHpfsShrinkMoves ? "_Moves" : "_Commit");
}

void PrintTo(const SecondCutCase& c, std::ostream* os) { *os << CaseName(c); }

ShrinkCase Named(const std::string& name) {
  for (const std::vector<ShrinkCase>& cases : {ShrinkCases(), StructureCases()}) {
    for (const ShrinkCase& c : cases) {
      if (c.name == name) return c;
    }
  }
  ADD_FAILURE() << "no shrink case " << name;
  return ShrinkCases().front();
}

class HpfsShrinkSecondCut : public testing::TestWithParam<SecondCutCase> {};

TEST_P(HpfsShrinkSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) {
  const SecondCutCase& p = GetParam();
  const ShrinkCase c = Named(p.volume);
  TempDir dir;
  const HpfsDisk disk = BuildHpfsDisk(dir, c.name, c.design);
  const std::string original = dir.File("original.img");
  CopyImage(disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedResize([&] { return ShrinkDisk(disk, c.newSize); });
  if (testing::Test::HasFailure()) return;
  SecondCutOptions options;
  options.engineArgs = {"/IPE"};
  options.select = [&p](const std::string& image) { return MarkedOperation(image) == p.operation; };
  DiskState state(options.engineArgs);
  const SecondCutTally t = CutEveryFinish(original, writes, std::ref(state), options);
  std::printf("[ 2nd cut  ] %s: %s\n", CaseName(p).c_str(), t.Describe().c_str());
  EXPECT_GT(t.marked, 2u) << "no cut of the shrink fell inside the window";
}

// The volume of three bands with bad sectors and hot fixes, the one whose last band's bitmap block lies on
// the record's sector, and the one whose directory band and root move.
INSTANTIATE_TEST_SUITE_P(Windows, HpfsShrinkSecondCut,
                         testing::Values(SecondCutCase{"odd_last_band", kFinishHpfsShrinkMoves},
                                         SecondCutCase{"odd_last_band", kFinishHpfsShrink},
                                         SecondCutCase{"last_bitmap_on_the_record", kFinishHpfsShrinkMoves},
                                         SecondCutCase{"last_bitmap_on_the_record", kFinishHpfsShrink},
                                         SecondCutCase{"dir_band_and_root", kFinishHpfsShrinkMoves},
                                         SecondCutCase{"dir_band_and_root", kFinishHpfsShrink}),
                         [](const testing::TestParamInfo<SecondCutCase>& info) { return CaseName(info.param); });

}  // namespace

// A second power loss while an interrupted conversion is being finished (second_cut.h). The conversion is
// cut off at each write of one of its marked windows, and the finish of every state that leaves marked is
// cut off at each of its own writes: the vacating's window, whose finish lays down the emptied clusters' FAT
// and directory sectors and leaves the FAT volume in its own type and size, and the last steps' window, whose
// finish gives the HPFS volume. Every such state must end as that whole finish ends: still marked and
// finished by the next start to the same disk, or unmarked and that disk already, its table as sfdisk reads
// it and the volume with every file (a FAT volume through the in-process reader, an HPFS one through the
// engine's check and a reader of its own).
//
// One line per case gives how the second cuts ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/convert/convert_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/second_cut.h"

namespace {

enum class Window { Vacating, LastSteps };

struct SecondCutCase {
  const char* name;
  std::function<BuiltVolume(const TempDir& dir)> build;
  Window window;
};

void PrintTo(const SecondCutCase& c, std::ostream* os) { *os << c.name; }

class ConversionSecondCut : public testing::TestWithParam<SecondCutCase> {};

TEST_P(ConversionSecondCut, EveryCutOfTheFinishEndsAsTheWholeFinish) {
  const SecondCutCase& c = GetParam();
  TempDir dir;
  const BuiltVolume v = c.build(dir);
  const std::string original = dir.File("original.img");
  CopyImage(v.disk.image, original);
  const std::vector<RecordedWrite> writes = RecordedConversion(v.disk.image);
  if (testing::Test::HasFailure()) return;
  // The last steps' window opens with the conversion's KV sector, the journal its record names written just
  // before it; every write before the journal belongs to the vacating and the new structures.
  const size_t open = FirstKvSectorWrite(writes, uint64_t{v.disk.start} + v.disk.count - 1);
  ASSERT_LT(open, writes.size());
  ASSERT_GT(open, 0u);
  const auto journal = writes.begin() + static_cast<std::ptrdiff_t>(open - 1);
  const std::string base = dir.File("base.img");
  CopyImage(original, base);
  std::vector<RecordedWrite> cut;
  if (c.window == Window::Vacating) {
    cut.assign(writes.begin(), journal);
  } else {
    for (auto w = writes.begin(); w != journal; ++w) ApplyWrite(base, *w, w->count);
    cut.assign(journal, writes.end());
  }
  DiskState state;
  const SecondCutTally t = CutEveryFinish(base, cut, std::ref(state));
  std::printf("[ 2nd cut  ] %s: %s\n", c.name, t.Describe().c_str());
  EXPECT_GT(t.marked, 2u) << "no cut of the conversion fell inside the window";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ConversionSecondCut,
    testing::Values(
        // Clusters moved off the top; the record in the partition's last sector.
        SecondCutCase{"VacatingAFragmentedFat16", [](const TempDir& dir) { return FragmentedVolume(dir, "disk.img"); },
                      Window::Vacating},
        // Data in the last cluster: the entry marked at the cylinder end below the volume's.
        SecondCutCase{"VacatingAFat16FullToItsEnd", [](const TempDir& dir) { return TopFullVolume(dir, "disk.img"); },
                      Window::Vacating},
        SecondCutCase{"LastStepsOfASmallFat12",
                      [](const TempDir& dir) { return SmallConversionVolume(dir, "disk.img", kSmallFat12); },
                      Window::LastSteps},
        SecondCutCase{"LastStepsOfAHiddenFat16",
                      [](const TempDir& dir) { return SmallConversionVolume(dir, "disk.img", kHiddenFat16); },
                      Window::LastSteps},
        SecondCutCase{"LastStepsAfterVacating", [](const TempDir& dir) { return FragmentedVolume(dir, "disk.img"); },
                      Window::LastSteps}),
    [](const testing::TestParamInfo<SecondCutCase>& info) { return std::string(info.param.name); });

}  // namespace

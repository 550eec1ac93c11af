// The HPFS resize reads the volume it changes under its hold of the disk: a grow or a shrink acts on what
// another program wrote just before the hold, and not on the volume as it was when the resize began.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/hold_cases.h"

namespace {

class ResizeHold : public testing::TestWithParam<HoldCase> {};

TEST_P(ResizeHold, ActsOnWhatAnotherProgramWroteBeforeTheHold) {
  const HoldCase& c = GetParam();
  TempDir dir;
  const HeldResize r = ResizeWithWriteBeforeHold(dir, c);
  ASSERT_EQ(r.holds, 1);
  ASSERT_GT(r.written, 0u);
  ASSERT_EQ(r.code, c.code);
  if (c.code != kOk) {
    EXPECT_EQ(FileDigest(r.disk.image), r.afterWrite) << "the refused resize wrote";
    return;
  }
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckGrown(r.disk, &stats), kOk);
  EXPECT_EQ(stats.TotalSects, c.newSize & ~3u);
  EXPECT_EQ(stats.Files, r.disk.built.counts.files);
  EXPECT_EQ(stats.Dirs, r.disk.built.counts.dirs);
  EXPECT_EQ(stats.FileBytes, r.disk.built.counts.fileBytes);
  EXPECT_EQ(stats.FileSects, r.disk.built.counts.fileSects);
  // A grow moves nothing: every sector of the tree the other program left is where it put it.
  if (c.grow) {
    EXPECT_EQ(TreeDigest(r.disk), r.treeWritten);
  }
}

std::string CaseName(const testing::TestParamInfo<HoldCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Writes, ResizeHold, testing::ValuesIn(HoldCases()), CaseName);

}  // namespace

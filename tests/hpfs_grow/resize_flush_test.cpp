// HPFS grows and shrinks whose writes fail their flush, one write at a time: the write lands, then answers
// 49. The engine's records afterwards are those a fresh scan reads, and each disk is judged as a crash point
// is (resize_crash_judge.h): the old volume, the new one, or a marked one whose offered finish gives the
// new volume exactly, or (a shrink's moves) the old size back, clean with every file.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_grow/resize_crash_judge.h"
#include "tests/support/engine_session.h"
#include "tests/support/flush_failures.h"
#include "tests/support/scripted_ui.h"

namespace {

struct HpfsFlushCase {
  const char* name;
  uint32_t oldSects, requested;
};

void PrintTo(const HpfsFlushCase& c, std::ostream* os) { *os << c.name; }

FlushEnd EndOf(const ResizeCrashTally& t) {
  if (t.Of(CrashEnd::OldClean) != 0) return FlushEnd::OldClean;
  if (t.Of(CrashEnd::NewClean) != 0) return FlushEnd::NewClean;
  if (t.Of(CrashEnd::MarkedToNew) != 0) return FlushEnd::MarkedFinished;
  return FlushEnd::MarkedUndone;
}

class HpfsResizeFlushFailure : public testing::TestWithParam<HpfsFlushCase> {};

TEST_P(HpfsResizeFlushFailure, EveryFailedFlushEndsOldNewOrFinishable) {
  const HpfsFlushCase& c = GetParam();
  TempDir dir;
  const HpfsDisk disk = BuildGrowDisk(dir, "volume", GrowDesign(c.oldSects), std::max(c.oldSects, c.requested));
  const std::string tree = TreeDigest(disk);
  const FlushChange change = [&](EngineSession& engine) {
    for (pi* p : engine.all(0)) {
      if (p->StartSect == disk.start && p->FsKind == kKindHpfs) return enResize(p, c.requested);
    }
    return static_cast<int>(kPartitionNotFound);
  };
  // The uninterrupted resize, on a copy, for the size and the sectors the judge expects.
  HpfsDisk resized = disk;
  resized.image = dir.File("resized.img");
  CopyImage(disk.image, resized.image);
  {
    ResetUi();
    EngineSession engine({resized.image, "/IPE"});
    ASSERT_EQ(engine.openCode(), kOk);
    ASSERT_EQ(change(engine), kOk);
  }
  const uint32_t newSects = ReadMbrSlot(resized.image).sects;
  const uint32_t roomSects = std::max(c.oldSects, newSects);
  const std::string newDigest = VolumeDigest(resized, roomSects);
  const ResizeTree expected{disk.built.counts.files, disk.built.counts.fileBytes};

  const FlushJudge judge = [&](const std::string& image, const FlushPoint& point) {
    ResizeCrashJudge one(disk, c.oldSects, newSects, roomSects, newDigest, expected);
    one.Judge(image, CrashPoint{point.write, 0, 0});
    return EndOf(one.tally());
  };
  const FlushTally t = ReplayFlushFailures(disk.image, dir.path(), change, judge, {}, {"/IPE"});
  std::printf("[ flush    ] %s: %s\n", c.name, t.Describe().c_str());
  EXPECT_EQ(t.points, t.writes);
  EXPECT_GT(t.Of(FlushEnd::MarkedFinished) + t.Of(FlushEnd::MarkedUndone), 0u) << "no flush failure inside a window";
}

INSTANTIATE_TEST_SUITE_P(Cases, HpfsResizeFlushFailure,
                         testing::Values(HpfsFlushCase{"Grow", 20000, 60000}, HpfsFlushCase{"Shrink", 60000, 24000}),
                         [](const testing::TestParamInfo<HpfsFlushCase>& info) { return std::string(info.param.name); });

}  // namespace

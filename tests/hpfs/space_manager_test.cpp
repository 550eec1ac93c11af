// The space manager on a loaded volume: bit ranges and the bands they touch, counting against a plain
// count of bits, the write-back of changed bitmaps (never into the system area), the extent cache and the
// scan allocator, dirblk allocation on multiples of 4, and the forbidden ranges.
#include <gtest/gtest.h>

#include <random>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane::hpfs_builder;

// A loaded volume of three bands (the last one partly outside the volume) and an open handle on it.
class SpaceManager : public testing::Test {
 protected:
  void SetUp() override {
    writes_ = std::make_unique<WriteRecorder>();
    VolumeDesign design;
    design.sectors = 40000;
    design.root = Dir("", {File("A", 5000, 1), Dir("B", {File("C", 100, 2)})});
    disk_ = BuildHpfsDisk(dir_, "space", design);
    session_ = std::make_unique<HpfsSession>(disk_);
    ASSERT_NE(session_->partition(), nullptr);
    ASSERT_EQ(kvLogOpen(session_->partition(), &handle_), kOk);
    ASSERT_EQ(LoadHpfsVolume(handle_, session_->partition()->NumSects, &volume_), kOk);
  }
  void TearDown() override {
    if (handle_ >= 0) { EXPECT_EQ(kvLogClose(handle_), kOk); }
  }
  // Marks the whole volume used in memory, then frees the given ranges.
  void OnlyFree(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    EXPECT_EQ(TakeSectors(volume_, 0, volume_.SectsOnVol()), kOk);
    for (auto [first, count] : ranges) EXPECT_EQ(FreeSectors(volume_, first, count), kOk);
  }
  void Clean() {
    for (uint32_t b = 0; b < volume_.BandCount; ++b) volume_.BandDirty[b] = 0;
  }

  TempDir dir_;
  std::unique_ptr<WriteRecorder> writes_;  // from before the engine opens the disk
  HpfsDisk disk_;
  std::unique_ptr<HpfsSession> session_;
  int handle_ = -1;
  HpfsVolumeState volume_;
};

uint32_t NaiveFree(const HpfsVolumeState& v, uint32_t first, uint32_t count) {
  uint32_t n = 0;
  for (uint64_t s = first; s < uint64_t{first} + count; ++s) n += (v.Bitmaps[s / 8] >> (s % 8)) & 1;
  return n;
}

TEST_F(SpaceManager, BitRangesChangeEveryBandTheyTouch) {
  EXPECT_EQ(CountFreeSectors(volume_), disk_.built.counts.freeSects);
  Clean();
  ASSERT_EQ(FreeSectors(volume_, 16380, 8), kOk);
  EXPECT_EQ(NaiveFree(volume_, 16380, 8), 8u);
  EXPECT_TRUE(volume_.BandDirty[0] && volume_.BandDirty[1] && !volume_.BandDirty[2]);
  Clean();
  ASSERT_EQ(TakeSectors(volume_, 16380, 8), kOk);
  EXPECT_EQ(NaiveFree(volume_, 16380, 8), 0u);
  EXPECT_TRUE(volume_.BandDirty[0] && volume_.BandDirty[1]);

  Clean();
  std::vector<uint8_t> before(volume_.Bitmaps.get(), volume_.Bitmaps.get() + volume_.BandCount * 2048);
  EXPECT_EQ(FreeSectors(volume_, 777, 0), kOk);
  EXPECT_EQ(FreeSectors(volume_, 39990, 11), kHpfsBitmapNotUsed) << "a range past the volume";
  EXPECT_EQ(TakeSectors(volume_, 40000, 1), kHpfsBitmapNotUsed);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), volume_.Bitmaps.get())) << "a refused range changed bits";
  EXPECT_FALSE(volume_.BandDirty[0] || volume_.BandDirty[1] || volume_.BandDirty[2]);

  EXPECT_EQ(TakeSectors(volume_, 39999, 1), kOk);
  EXPECT_EQ(RangeIsUsed(volume_, 39999, 1), kOk);
  EXPECT_EQ(RangeIsUsed(volume_, 40000, 1), kHpfsBitmapNotUsed);
  EXPECT_EQ(RangeIsUsed(volume_, 0, 20), kOk);

  // Counting agrees with a plain count over ranges of every alignment.
  std::mt19937 random(5);
  for (int i = 0; i < 2000; ++i) {
    const uint32_t first = random() % 40000;
    const uint32_t count = random() % (40000 - first + 1);
    ASSERT_EQ(CountFreeBits(volume_.Bitmaps.get(), first, count), NaiveFree(volume_, first, count)) << first << "+" << count;
  }
  for (int i = 0; i < 200; ++i) {
    const uint32_t first = random() % 39000;
    const uint32_t count = random() % 1000;
    ASSERT_EQ(random() % 2 ? FreeSectors(volume_, first, count) : TakeSectors(volume_, first, count), kOk);
    ASSERT_EQ(NaiveFree(volume_, first, count), (volume_.Bitmaps[first / 8] >> (first % 8) & 1) ? count : 0u);
  }
}

TEST_F(SpaceManager, FlushWritesTheChangedBlocksAndNothingIntoTheSystemArea) {
  WriteRecorder& writes = *writes_;
  writes.Clear();
  Clean();
  EXPECT_EQ(FreeSectors(volume_, 16384 + 100, 1), kOk);
  EXPECT_EQ(FreeDirblk(volume_, volume_.DirBandFirst() + 4 * (volume_.DirBandDirblks() - 1)), kOk);
  ASSERT_EQ(FlushBitmaps(handle_, volume_), kOk);
  ASSERT_EQ(writes.writes().size(), 2u);
  EXPECT_EQ(writes.writes()[0].first, disk_.start + volume_.BitmapLsns[1]);
  EXPECT_EQ(writes.writes()[0].count, 4u);
  EXPECT_EQ(writes.writes()[1].count, 1u) << "one sector of the directory band's bitmap";
  EXPECT_FALSE(volume_.BandDirty[1] || volume_.DirBandDirty[0]);
  ASSERT_EQ(FlushBitmaps(handle_, volume_), kOk);
  EXPECT_EQ(writes.writes().size(), 2u) << "clean blocks are written again";

  // A band whose block would lie in the system area (a zero in the list): nothing at all is written.
  writes.Clear();
  EXPECT_EQ(FreeSectors(volume_, 100, 1), kOk);
  EXPECT_EQ(FreeSectors(volume_, 16384 + 200, 1), kOk);
  volume_.BitmapLsns[0] = 0;
  EXPECT_EQ(FlushBitmaps(handle_, volume_), kHpfsBitmapWriteFailed);
  EXPECT_TRUE(writes.writes().empty());
}

TEST_F(SpaceManager, ExtentCacheHandsOutTheSmallestRunThatFits) {
  HpfsRelocator r(handle_, volume_);
  // Whole free bytes only: 64 at 1000, 16 at 2000, 24 at 3000, and 8 sectors from the middle of a byte.
  OnlyFree({{1000, 64}, {2000, 16}, {3000, 24}, {4003, 8}});
  uint32_t found = 0;
  r.BuildExtentCache(&found);
  EXPECT_EQ(found, 3u) << "8 free sectors across two bytes are no extent";
  HpfsRun run{};
  ASSERT_EQ(r.AllocRun(10, &run), kOk);
  EXPECT_EQ(run.First, 2000u);
  EXPECT_EQ(run.Count, 10u);
  EXPECT_EQ(NaiveFree(volume_, 2000, 16), 6u) << "the run is marked used";
  ASSERT_EQ(r.AllocRun(10, &run), kOk);
  EXPECT_EQ(run.First, 3000u) << "the 6 left at 2010 are too few; 24 is the smallest that fits";
  ASSERT_EQ(r.AllocRun(100, &run), kOk);
  EXPECT_EQ(run.First, 1000u) << "none fits: the largest";
  EXPECT_EQ(run.Count, 64u);
}

TEST_F(SpaceManager, ScanAllocatorSkipsForbiddenSectorsAndStopsAtTheShrinkLimit) {
  HpfsRelocator r(handle_, volume_);
  OnlyFree({{5001, 3}, {5006, 2}, {6000, 4}, {30000, 8}});
  ASSERT_EQ(r.AddForbiddenRange(5001, 1), kOk);
  r.SetShrinkLimit(20000);
  uint32_t found = 0;
  r.BuildExtentCache(&found);
  EXPECT_EQ(found, 1u) << "the one whole free byte, past the shrink limit";
  HpfsRun run{};
  ASSERT_EQ(r.AllocRun(5, &run), kOk);
  EXPECT_EQ(run.First, 5002u);
  EXPECT_EQ(run.Count, 2u) << "runs of the scan end with their byte";
  ASSERT_EQ(r.AllocRun(5, &run), kOk);
  EXPECT_EQ(run.First, 5006u);
  ASSERT_EQ(r.AllocRun(5, &run), kOk);
  EXPECT_EQ(run.First, 6000u);
  EXPECT_EQ(r.AllocRun(1, &run), kFatNoFreeClusters) << "30000 lies past the shrink limit";
  EXPECT_TRUE(SectorIsFree(volume_, 5001));
}

TEST_F(SpaceManager, DirblksStartOnMultiplesOfFour) {
  HpfsRelocator r(handle_, volume_);
  // The band full, free sectors from an odd sector on.
  for (uint32_t i = 0; i < volume_.DirBandDirblks(); ++i) TakeDirBandDirblk(volume_, i);
  OnlyFree({{7001, 11}});
  HpfsRun run{};
  ASSERT_EQ(r.AllocDirblk(&run), kOk);
  EXPECT_EQ(run.First, 7004u);
  EXPECT_EQ(run.Count, 4u);
  EXPECT_EQ(NaiveFree(volume_, 7001, 11), 7u);
  ASSERT_EQ(r.AllocDirblk(&run), kOk);
  EXPECT_EQ(run.First, 7008u);
  EXPECT_EQ(r.AllocDirblk(&run), kFatNoFreeClusters) << "7001-7003 hold no dirblk on a multiple of 4";
  // A free dirblk of the band comes first.
  EXPECT_EQ(FreeDirblk(volume_, volume_.DirBandFirst() + 4 * 9), kOk);
  ASSERT_EQ(r.AllocDirblk(&run), kOk);
  EXPECT_EQ(run.First, volume_.DirBandFirst() + 4 * 9);
  EXPECT_FALSE(DirBandDirblkFree(volume_, 9));
}

TEST_F(SpaceManager, ForbiddenRangesMergeAndHoldTheBitmapPlaces) {
  HpfsRelocator r(handle_, volume_);
  ASSERT_EQ(r.AddForbiddenRange(1000, 1000), kOk);
  ASSERT_EQ(r.AddForbiddenRange(2000, 10), kOk);
  ASSERT_EQ(r.AddForbiddenRange(990, 10), kOk);
  for (auto [first, count, in] : {std::tuple{989u, 1u, false}, {990u, 1u, true}, {2009u, 1u, true}, {2010u, 1u, false},
                                  {980u, 11u, true}}) {
    EXPECT_EQ(r.InForbiddenRange(first, count, 0), in) << first << "+" << count;
  }
  // Band 1 (odd) keeps its last 4 sectors and band 2 (even) its first 4; band 0's block has no fixed place.
  for (auto [first, count, in] : {std::tuple{32760u, 4u, false}, {32762u, 4u, true}, {32771u, 1u, true},
                                  {32772u, 1u, false}, {0u, 4u, false}}) {
    EXPECT_EQ(r.InForbiddenRange(first, count, 0), in) << first << "+" << count;
  }
  for (uint32_t i = 0; i < kMaxForbiddenRanges - 1; ++i) ASSERT_EQ(r.AddForbiddenRange(10000 + 10 * i, 5), kOk);
  EXPECT_EQ(r.AddForbiddenRange(30000, 5), kBadArgument) << "a full list refuses, never overflows";

  // The dirblk test: outside the band, pulled in while the band has room or when reaching the limit.
  const uint32_t band = volume_.DirBandFirst();
  EXPECT_FALSE(r.InForbiddenRange(band + 4, 4, 1));
  EXPECT_TRUE(r.InForbiddenRange(band - 8, 4, 1));
  for (uint32_t i = 0; i < volume_.DirBandDirblks(); ++i) TakeDirBandDirblk(volume_, i);
  EXPECT_FALSE(r.InForbiddenRange(band - 8, 4, 1)) << "a full band takes no more";
  r.SetShrinkLimit(band - 6);
  EXPECT_TRUE(r.InForbiddenRange(band - 8, 4, 1)) << "past the new end it must go";
}

}  // namespace

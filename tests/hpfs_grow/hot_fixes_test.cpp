// The hot-fix area resized to the count a volume of its present size carries: the replacement sectors kept,
// new ones taken or the surplus freed, the map and the spare block rewritten, nothing written when it is
// refused or there is no room.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane::hpfs_builder;

class HotFixResize : public testing::Test {
 protected:
  // Builds a volume of the given size with a small fixed tree, opens its partition and loads the
  // volume state for the partition's sector count.
  void Load(uint32_t sectors) {
    VolumeDesign design;
    design.sectors = sectors;
    design.root = Dir("", {File("A", 3000, 1), Dir("B", {File("C", 100, 2)})});
    disk_ = BuildHpfsDisk(dir_, "hotfix", design);
    writes_ = std::make_unique<WriteRecorder>();
    session_ = std::make_unique<HpfsSession>(disk_);
    ASSERT_NE(session_->partition(), nullptr);
    ASSERT_EQ(kvLogOpen(session_->partition(), &handle_), kOk);
    ASSERT_EQ(LoadHpfsVolume(handle_, session_->partition()->NumSects, &volume_), kOk);
  }
  void TearDown() override {
    // handle_ stays -1 unless Load opened it, so only an opened handle is closed.
    if (handle_ >= 0) { EXPECT_EQ(kvLogClose(handle_), kOk); }
  }
  // The map is 4 sectors, read as 512 little-endian words from wherever the in-memory spare block
  // points: the tests read the first count words as bad sectors and the next count as their
  // replacements.
  std::vector<uint32_t> ReadMap() {
    std::vector<uint8_t> bytes(2048);
    EXPECT_EQ(HpfsRead(handle_, volume_.SpareBlock().HotFixMap(), 4, bytes.data()), kOk);
    std::vector<uint32_t> map(512);
    for (uint32_t i = 0; i < 512; ++i) map[i] = GetLe32(bytes.data(), 4 * i);
    return map;
  }
  // The spare block on the disk, with its checksums as they should be.
  void ExpectSpareOnDisk(uint32_t entries) {
    uint8_t super[512], spare[512];
    ASSERT_EQ(HpfsRead(handle_, 16, 1, super), kOk);
    ASSERT_EQ(HpfsRead(handle_, 17, 1, spare), kOk);
    EXPECT_EQ(0, std::memcmp(spare, volume_.Spare, 512));
    EXPECT_EQ(GetLe32(spare, 0x14), entries);
    // Checksums are recomputed from the in-memory super block and the spare as read, then matched
    // against the fields at 0x2C and 0x28.
    const HpfsChecksums sums = ComputeHpfsChecksums(volume_.Super, spare);
    EXPECT_EQ(GetLe32(spare, 0x2C), sums.Spare);
    EXPECT_EQ(GetLe32(spare, 0x28), sums.Super);
  }

  TempDir dir_;
  HpfsDisk disk_;
  std::unique_ptr<WriteRecorder> writes_;
  std::unique_ptr<HpfsSession> session_;
  // -1 marks a handle not yet opened.
  int handle_ = -1;
  HpfsVolumeState volume_;
};

TEST_F(HotFixResize, MoreEntriesKeepTheOldReplacementsAndTakeNewFreeOnes) {
  Load(20000);  // 50 entries; the bitmaps of two bands cover a volume of 30,000
  const std::vector<uint32_t> oldSpares = disk_.built.layout.hotfixSpares;
  ASSERT_EQ(oldSpares.size(), 50u);
  const uint32_t oldMap = disk_.built.layout.hotfixMap;
  // Only the in-memory super block grows; the resize sizes the area from it: 30000/400 gives 75
  // entries against 20000/400 = 50.
  volume_.SuperBlock().SetSectsOnVol(30000);
  const uint32_t freeBefore = CountFreeSectors(volume_);
  HpfsRoverAllocator alloc(volume_);
  alloc.Init(30000);

  ASSERT_EQ(ResizeHotFixes(handle_, volume_, alloc), kOk);
  ExpectSpareOnDisk(75);
  const std::vector<uint32_t> map = ReadMap();
  std::set<uint32_t> seen;
  // Words 0 to 74 are the bad-sector slots, all still 0; words 75 to 149 are replacements, the
  // first 50 the old ones in order.
  for (uint32_t i = 0; i < 75; ++i) {
    EXPECT_EQ(map[i], 0u) << "replaced sector " << i;
    const uint32_t sect = map[75 + i];
    if (i < 50) {
      EXPECT_EQ(sect, oldSpares[i]) << "replacement " << i;
    }
    // Every replacement must lie between sector 20 and the old end of 20000 and be marked used.
    EXPECT_TRUE(sect >= 20 && sect < 20000 && !SectorIsFree(volume_, sect)) << "replacement " << i << " at " << sect;
    EXPECT_TRUE(seen.insert(sect).second) << "replacement " << sect << " handed out twice";
  }
  EXPECT_EQ(map[150], 0u);
  const uint32_t newMap = volume_.SpareBlock().HotFixMap();
  EXPECT_NE(newMap, oldMap);
  EXPECT_EQ(newMap % 4, 0u);
  EXPECT_EQ(RangeIsUsed(volume_, newMap, 4), kOk);
  EXPECT_TRUE(SectorIsFree(volume_, oldMap) && SectorIsFree(volume_, oldMap + 3)) << "old map kept";
  // The map moving frees its old 4 sectors and takes 4 new ones, so only the 25 new replacements
  // change the free count.
  EXPECT_EQ(CountFreeSectors(volume_), freeBefore - 25) << "25 replacements taken, the map moved";
  // The resize must leave every band clean, so no bitmap is marked for writing.
  for (uint32_t b = 0; b < volume_.BandCount; ++b) EXPECT_FALSE(volume_.BandDirty[b]) << "bitmaps not written";

  // Once more: the count is right, nothing is written.
  writes_->Clear();
  EXPECT_EQ(ResizeHotFixes(handle_, volume_, alloc), kOk);
  EXPECT_TRUE(writes_->writes().empty());
}

TEST_F(HotFixResize, FewerEntriesFreeTheSurplusReplacements) {
  Load(40000);  // 100 entries
  const std::vector<uint32_t> oldSpares = disk_.built.layout.hotfixSpares;
  // 24000/400 = 60 entries, so 40 of the 100 replacements are surplus.
  volume_.SuperBlock().SetSectsOnVol(24000);  // 60 entries
  HpfsRoverAllocator alloc(volume_);
  alloc.Init(24000);
  const uint32_t freeBefore = CountFreeSectors(volume_);

  ASSERT_EQ(ResizeHotFixes(handle_, volume_, alloc), kOk);
  ExpectSpareOnDisk(60);
  const std::vector<uint32_t> map = ReadMap();
  // The kept replacements are the first 60, moved from word 100 on to word 60 on.
  for (uint32_t i = 0; i < 60; ++i) EXPECT_EQ(map[60 + i], oldSpares[i]);
  for (uint32_t i = 120; i < 512; ++i) ASSERT_EQ(map[i], 0u) << "entry " << i;
  for (uint32_t i = 60; i < 100; ++i) {
    // Surplus sectors at 24000 or beyond lie outside the smaller volume and are not checked.
    if (oldSpares[i] < 24000) {
      EXPECT_TRUE(SectorIsFree(volume_, oldSpares[i])) << "surplus " << oldSpares[i];
    }
  }
  EXPECT_LT(volume_.SpareBlock().HotFixMap() + 4, 24000u);
  EXPECT_GE(CountFreeSectors(volume_), freeBefore) << "the surplus and the old map are free, the new map taken";
}

TEST_F(HotFixResize, RefusalsAndNoRoomWriteNothing) {
  Load(20000);
  volume_.SuperBlock().SetSectsOnVol(30000);
  HpfsRoverAllocator alloc(volume_);
  alloc.Init(30000);
  uint8_t spareBefore[512];
  std::memcpy(spareBefore, volume_.Spare, 512);

  // One hot fix in use makes the resize refuse; the count goes back to 0 for the case below.
  volume_.SpareBlock().SetHotFixesUsed(1);
  EXPECT_EQ(ResizeHotFixes(handle_, volume_, alloc), kHpfsHotFixesActive);
  volume_.SpareBlock().SetHotFixesUsed(0);

  // Room for the new replacements but not for a map of 4 aligned sectors.
  EXPECT_EQ(TakeSectors(volume_, 0, 30000), kOk);
  for (uint32_t s = 101; s < 101 + 4 * 25; s += 4) EXPECT_EQ(FreeSectors(volume_, s, 1), kOk);
  // A copy of every band's 2048-byte bitmap, to show that a failed resize gives back the sectors
  // it took.
  std::vector<uint8_t> tight(volume_.Bitmaps.get(), volume_.Bitmaps.get() + volume_.BandCount * 2048);
  EXPECT_EQ(ResizeHotFixes(handle_, volume_, alloc), kFatNoFreeClusters);
  EXPECT_TRUE(std::equal(tight.begin(), tight.end(), volume_.Bitmaps.get())) << "taken replacements not given back";
  EXPECT_EQ(0, std::memcmp(spareBefore, volume_.Spare, 512));
  EXPECT_TRUE(writes_->writes().empty());
}

}  // namespace

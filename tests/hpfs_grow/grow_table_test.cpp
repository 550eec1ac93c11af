// Grows of builder volumes through the engine's HPFS resize: band counts changing, an odd and an even last
// band, hot fixes resized, bad sectors in the added area merged into the bad-block list, the record's sector
// inside and outside the volume; each result read by the engine's check with the tree's sectors unchanged.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_space.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"

namespace {

using namespace sorvane::hpfs_builder;

struct GrowCase {
  const char* name;
  uint32_t oldSects;
  uint32_t requested;
  std::vector<uint32_t> badAdded;  // partition-relative sectors of the added area that fail to read
  bool badBlockList = true;
  uint32_t badRunFirst = 0, badRunCount = 0;  // and a run of them
  // Where each band's bitmap block must be (0: anywhere); the record's sector keeps the top block's place taken.
  std::vector<uint32_t> bandBlocks = {};
};

void PrintTo(const GrowCase& c, std::ostream* out) { *out << c.name; }

class GrowTable : public testing::TestWithParam<GrowCase> {};

TEST_P(GrowTable, GrownVolumeChecksCleanWithItsTreeUnchanged) {
  const GrowCase& c = GetParam();
  TempDir dir;
  VolumeDesign design = GrowDesign(c.oldSects);
  design.badBlockList = c.badBlockList;
  const HpfsDisk disk = BuildGrowDisk(dir, c.name, design, c.requested);
  const std::string tree = TreeDigest(disk);
  HpfsCheckStats before{};
  ASSERT_EQ(CheckGrown(disk, &before), kOk);

  std::vector<uint32_t> bad = c.badAdded;
  for (uint32_t i = 0; i < c.badRunCount; ++i) bad.push_back(c.badRunFirst + i);
  std::vector<uint32_t> absBad;
  for (uint32_t s : bad) absBad.push_back(disk.start + s);
  ASSERT_EQ(GrowOnDisk(disk, c.requested, absBad), kOk);

  const uint32_t sects = c.requested & ~3u;
  const MbrSlot slot = ReadMbrSlot(disk.image);
  EXPECT_EQ(slot.type, 0x07);
  EXPECT_EQ(slot.sects, c.requested);
  EXPECT_EQ(ReadLe32(disk.image, disk.start, 0x20), c.requested) << "boot sector's huge sector count";
  EXPECT_EQ(ReadLe32(disk.image, disk.start + 16, 0x10), sects) << "super block's sector count";
  EXPECT_EQ(ReadBytes(disk.image, (uint64_t{disk.start} + c.requested - 1) * 512, 512), std::vector<uint8_t>(512))
      << "the record is cleared";

  HpfsCheckStats after{};
  ASSERT_EQ(CheckGrown(disk, &after), kOk);
  EXPECT_EQ(after.TotalSects, sects);
  EXPECT_EQ(after.Files, before.Files);
  EXPECT_EQ(after.Dirs, before.Dirs);
  EXPECT_EQ(after.FileSects, before.FileSects);
  EXPECT_EQ(after.EaSects, before.EaSects);
  uint32_t badInside = 0;
  for (uint32_t s : bad) badInside += s < sects;
  EXPECT_EQ(after.BadSects, before.BadSects + badInside);
  const uint32_t hotFixes = std::min<uint32_t>(100, sects / 400);
  EXPECT_EQ(ReadLe32(disk.image, disk.start + 17, 0x14), hotFixes);
  // Everything added is free but the new bitmap blocks, list and hot fixes, the bad sectors and their list.
  const uint64_t freeBefore = uint64_t{before.FreeSects} + before.ReserveSects;
  const uint64_t freeAfter = uint64_t{after.FreeSects} + after.ReserveSects;
  const uint64_t gained = uint64_t{sects} - c.oldSects - badInside;
  EXPECT_LE(freeAfter, freeBefore + gained + 12);
  EXPECT_GE(freeAfter + 64, freeBefore + gained);
  EXPECT_EQ(TreeDigest(disk), tree) << "a sector of the tree changed";
  const uint32_t list = ReadLe32(disk.image, disk.start + 16, 0x18);
  for (size_t b = 0; b < c.bandBlocks.size(); ++b) {
    if (c.bandBlocks[b] != 0) {
      EXPECT_EQ(ReadLe32(disk.image, disk.start + list, 4 * b), c.bandBlocks[b]) << "band " << b;
    }
  }
  EXPECT_EQ(ReadLe32(disk.image, disk.start + list, 4 * ((sects + 16383) / 16384)), 0u) << "list ends after the bands";
}

INSTANTIATE_TEST_SUITE_P(
    Builder, GrowTable,
    testing::Values(GrowCase{"OneBandToTwoRecordOutside", 16000, 20003, {}, true, 0, 0, {0, 19996}},
                    GrowCase{"EvenCountSameBandsBlockMoves", 20000, 30000, {}, true, 0, 0, {0, 29992}},
                    GrowCase{"TwoBandsToFour", 20000, 60000, {}, true, 0, 0, {0, 32764, 32768, 59992}},
                    GrowCase{"HotFixesGrow", 39000, 50000, {}},
                    GrowCase{"OddCountGains", 40000, 70000, {}},
                    GrowCase{"BadSectorsMerged", 20000, 30000, {20001, 25000, 29990}},
                    GrowCase{"BadSectorsNoListYet", 20000, 30000, {24000, 24001}, false},
                    GrowCase{"BadSectorsFillABlock", 20000, 60000, {}, true, 30000, 600},
                    GrowCase{"BadSectorPastVolume", 20000, 30002, {30000}}),
    [](const testing::TestParamInfo<GrowCase>& info) { return std::string(info.param.name); });

}  // namespace

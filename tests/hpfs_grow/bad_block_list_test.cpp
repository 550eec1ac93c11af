// The bad-block list's chain is followed only as far as its count fills it: a stale link in its last block
// is not followed, and the bad sectors a grow finds go to a new block linked in its place.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "tests/hpfs_builder/builder.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"

namespace {

using namespace sorvane::hpfs_builder;

TEST(GrowBadBlockList, AStaleLinkPastTheCountedBadSectorsIsNotFollowed) {
  TempDir dir;
  VolumeDesign design = GrowDesign(20000);
  for (uint32_t s = 0; s < 511; ++s) design.badSectors.push_back(3000 + s);
  const HpfsDisk disk = BuildGrowDisk(dir, "stale", design, 30000);
  ASSERT_EQ(disk.built.layout.badBlockList.size(), 1u);
  // The one full block's link: no block, but not 0 either.
  std::vector<uint8_t> link(4);
  PutLe32(link.data(), 0, 0x7FFFFFF0);
  WriteBytes(disk.image, (uint64_t{disk.start} + disk.built.layout.badBlockList[0]) * 512, link);
  HpfsCheckStats before{};
  ASSERT_EQ(CheckGrown(disk, &before), kOk);

  ASSERT_EQ(GrowOnDisk(disk, 30000, {disk.start + 21000, disk.start + 29000}), kOk);
  HpfsCheckStats after{};
  ASSERT_EQ(CheckGrown(disk, &after), kOk);
  EXPECT_EQ(after.BadSects, 513u);
  const uint32_t next = ReadLe32(disk.image, disk.start + disk.built.layout.badBlockList[0], 0);
  EXPECT_NE(next, 0x7FFFFFF0u);
  EXPECT_EQ(ReadLe32(disk.image, disk.start + next, 4), 21000u);
  EXPECT_EQ(ReadLe32(disk.image, disk.start + next, 8), 29000u);
}

}  // namespace

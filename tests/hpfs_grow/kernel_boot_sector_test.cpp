// A volume below 65,536 sectors whose boot sector gives its size in the 16-bit field, the 32-bit field 0
// (the BIOS parameter block's rule): the engine checks it, grows and shrinks it, and the kernel reads every
// file of each result (check=strict). A grow keeps the 16-bit count in step, or clears it once the size
// no longer fits, as the shrink does.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/kernel_oracle/kernel_oracle.h"

namespace {

using namespace sorvane;

constexpr uint32_t kBootSmallSects = 0x13, kBootHugeSects = 0x20;

TEST(KernelReadsResizedVolumes, SizeInTheBootSectorsSixteenBitField) {
  constexpr uint32_t kSects = 30000;
  struct Case {
    const char* name;
    uint32_t requested;  // 0: not resized
    uint16_t small;      // the boot sector's two fields afterwards
    uint32_t huge;
  };
  const Case cases[] = {
      {"as-built", 0, kSects, 0},
      {"grown-within-16-bits", 50000, 50000, 50000},
      {"grown-past-16-bits", 70000, 0, 70000},
      {"shrunk", 20000, 20000, 20000},
  };
  TempDir dir;
  std::vector<HpfsDisk> disks;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HpfsDisk disk = BuildGrowDisk(dir, c.name, GrowDesign(kSects), 80000);
    const uint64_t boot = uint64_t{disk.start} * 512;
    ASSERT_EQ(GetLe32(ReadBytes(disk.image, boot + kBootHugeSects, 4).data(), 0), kSects);
    WriteBytes(disk.image, boot + kBootSmallSects, {kSects & 0xFF, kSects >> 8});
    WriteBytes(disk.image, boot + kBootHugeSects, {0, 0, 0, 0});
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckGrown(disk, &stats), kOk);
    EXPECT_EQ(stats.TotalSects, kSects);
    uint32_t sects = kSects;
    if (c.requested != 0) {
      ASSERT_EQ(GrowOnDisk(disk, c.requested), kOk);
      sects = c.requested;
      ASSERT_EQ(CheckGrown(disk, &stats), kOk);
      EXPECT_EQ(stats.TotalSects, sects & ~3u);
    }
    EXPECT_EQ(GetLe16(ReadBytes(disk.image, boot + kBootSmallSects, 2).data(), 0), c.small);
    EXPECT_EQ(GetLe32(ReadBytes(disk.image, boot + kBootHugeSects, 4).data(), 0), c.huge);
    jobs.push_back({c.name, disk.image, disk.start, sects, ""});
    disks.push_back(disk);
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], disks[i].built.manifest, jobs[i].sectors & ~3u), "");
  }
}

}  // namespace

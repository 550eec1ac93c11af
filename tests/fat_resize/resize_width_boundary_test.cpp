// Sizes around the FAT12/FAT16 boundary, taken exactly (ResizeFat without the cylinder grid): the new volume
// never has 4,085 or 4,086 clusters, where the width would depend on the type label; its FAT width, its
// type label and the partition type all follow the cluster count.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "engine/api/result_codes.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/disk_image.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"

namespace {

// With 512-byte clusters, one reserved sector, two FATs and a 512-entry root, these sizes give a naive
// count of 4,081 .. 4,091 clusters for a 12-bit FAT and for a 16-bit one.
constexpr uint32_t kFirstSize = 4136, kLastSize = 4158;

void ResizeAcrossTheBoundary(const ResizeDisk& original) {
  const Manifest before = ReadManifest(original.disk.image, original.disk.start);
  std::set<uint32_t> counts;
  for (uint32_t size = kFirstSize; size <= kLastSize; ++size) {
    SCOPED_TRACE(testing::Message() << size << " sectors");
    TempDir dir;
    ResizeDisk d = original;
    d.disk.image = d.argument = dir.File("disk.img");
    CopyImage(original.disk.image, d.disk.image);
    const std::string digest = FileDigest(d.disk.image);
    const int rc = ResizeOnImage(d, size, true);
    if (rc == kFatSizeIncompatible) {
      EXPECT_EQ(FileDigest(d.disk.image), digest) << "a refused size writes nothing";
      continue;
    }
    ASSERT_EQ(rc, kOk);
    FatDisk volume{d.disk.image, d.disk.start, size};
    const RawFatLayout l = ReadRawLayout(volume);
    counts.insert(l.clusters);
    EXPECT_TRUE(l.clusters < 4085 || l.clusters > 4086) << l.clusters << " clusters";
    const bool fat12 = l.clusters < 4085;
    const std::vector<uint8_t> label = ReadBytes(d.disk.image, uint64_t{d.disk.start} * 512 + 54, 8);
    EXPECT_EQ(std::string(label.begin(), label.end()), fat12 ? "FAT12   " : "FAT16   ");
    ExpectResized(d, {size, static_cast<uint8_t>(fat12 ? 0x01 : 0x04), fat12 ? 12u : 16u, l.clusters}, before);
  }
  std::string seen;
  for (uint32_t c : counts) seen += " " + std::to_string(c);
  std::printf("[ clusters ]%s\n", seen.c_str());
  // The sizes reach both widths.
  ASSERT_FALSE(counts.empty());
  EXPECT_LT(*counts.begin(), 4085u);
  EXPECT_GT(*counts.rbegin(), 4086u);
}

TEST(FatResizeBoundary, Fat16ShrunkToSizesAroundTheBoundary) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("fat16.img"), {24, 20, 16, 0x06, "-s 1"}, 24);
  ResizeAcrossTheBoundary(d);
}

TEST(FatResizeBoundary, Fat12GrownToSizesAroundTheBoundary) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("fat12.img"), {24, 3, 12, 0x01, "-s 1"}, 24);
  ResizeAcrossTheBoundary(d);
}

}  // namespace

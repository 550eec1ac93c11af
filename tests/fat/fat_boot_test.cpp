// The layout a boot sector gives, for boot sectors that no formatter writes: fields that would make the
// arithmetic meaningless are refused before any of it, and the width of the FAT follows one rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_table.h"

namespace {

// A plain FAT boot sector: 512-byte sectors, 1 sector per cluster, 1 reserved, 2 FATs of 40 sectors,
// 512 root entries (32 sectors), so cluster 2 starts at sector 113.
struct Boot {
  uint8_t b[512] = {};
  Boot() {
    b[0] = 0xEB;
    Put16(11, 512);
    b[13] = 1;
    Put16(14, 1);
    b[16] = 2;
    Put16(17, 512);
    Put16(22, 40);
    b[510] = 0x55;
    b[511] = 0xAA;
  }
  void Put16(size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Put32(size_t at, uint32_t v) {
    Put16(at, v & 0xFFFF);
    Put16(at + 2, v >> 16);
  }
  uint32_t Get16(size_t at) const { return static_cast<uint32_t>(b[at] | b[at + 1] << 8); }
  uint32_t FirstData() const { return Get16(14) + b[16] * Get16(22) + (Get16(17) * 32 + Get16(11) - 1) / Get16(11); }
  // A total of exactly n clusters after the areas as the fields now give them.
  Boot& Clusters(uint32_t n) {
    const uint32_t total = FirstData() + n * b[13];
    if (total < 65536) {
      Put16(19, total);
    } else {
      Put16(19, 0);
      Put32(32, total);
    }
    return *this;
  }
  Boot& Label(const char* type) {
    b[38] = 0x29;
    std::memcpy(b + 54, type, 8);
    return *this;
  }
};

int Parse(const Boot& boot, FatGeometry* g, uint32_t partition = 0x100000) {
  return ParseFatBoot(boot.b, partition, g);
}

TEST(FatBoot, WidthOfTheFatFollowsTheClusterCountAndTheLabel) {
  struct Case {
    uint32_t clusters;
    const char* label;  // nullptr: no extended signature
    int code;
    uint8_t type;
  };
  const Case cases[] = {
      {4084, nullptr, kOk, 12},        {4084, "FAT16   ", kOk, 12},     {4085, nullptr, kOk, 12},
      {4085, "FAT16   ", kOk, 16},     {4086, "FAT16   ", kOk, 16},     {4086, "FAT12   ", kOk, 12},
      {4086, "FAT     ", kOk, 12},     {4087, nullptr, kOk, 16},        {4087, "FAT12   ", kFatGeometryBad, 0},
      {20000, "FAT12   ", kFatGeometryBad, 0}, {1, nullptr, kOk, 12},  {4000, "FAT12   ", kOk, 12},
  };
  for (const Case& c : cases) {
    Boot boot;
    boot.Clusters(c.clusters);
    if (c.label != nullptr) boot.Label(c.label);
    FatGeometry g{};
    EXPECT_EQ(Parse(boot, &g), c.code) << c.clusters << " clusters, label " << (c.label ? c.label : "none");
    if (c.code == kOk) {
      EXPECT_EQ(g.FatType, c.type) << c.clusters << " clusters, label " << (c.label ? c.label : "none");
      EXPECT_EQ(g.HighestCluster, c.clusters + 1);
    }
  }
  // The label counts only behind an extended boot signature.
  Boot unsigned4087;
  unsigned4087.Clusters(4087).Label("FAT12   ");
  unsigned4087.b[38] = 0;
  FatGeometry g{};
  EXPECT_EQ(Parse(unsigned4087, &g), kOk);
  EXPECT_EQ(g.FatType, 16);
}

TEST(FatBoot, DerivesTheLayout) {
  Boot boot;
  boot.b[13] = 4;
  boot.Put16(19, 113 + 4 * 5000 + 3);  // three sectors too few for another cluster
  FatGeometry g{};
  ASSERT_EQ(Parse(boot, &g), kOk);
  EXPECT_EQ(g.FirstRootSect, 81u);
  EXPECT_EQ(g.RootDirSects, 32u);
  EXPECT_EQ(g.FirstDataSect, 113u);
  EXPECT_EQ(g.HighestCluster, 5001);
  EXPECT_EQ(g.BytesPerCluster, 2048);
  EXPECT_EQ(g.ClusterMask, 3);
  EXPECT_EQ(g.ClusterShift, 2);
  EXPECT_EQ(g.FatType, 16);
  EXPECT_EQ(FirstSectorOfCluster(g, 2), 113u);
  EXPECT_EQ(FirstSectorOfCluster(g, 10), 113u + 32);
  EXPECT_EQ(ClusterOfSector(g, 113 + 35), 10u);
}

TEST(FatBoot, RefusesFieldsThatBreakTheArithmetic) {
  struct Case {
    const char* what;
    void (*damage)(Boot&);
    int code;
  };
  const Case cases[] = {
      {"no bytes per sector", [](Boot& b) { b.Put16(11, 0); }, kFatGeometryBad},
      {"600 bytes per sector", [](Boot& b) { b.Put16(11, 600); }, kFatGeometryBad},
      {"256 bytes per sector", [](Boot& b) { b.Put16(11, 256); }, kFatGeometryBad},
      {"8192 bytes per sector", [](Boot& b) { b.Put16(11, 8192); }, kFatGeometryBad},
      {"no sectors per cluster", [](Boot& b) { b.b[13] = 0; }, kFatGeometryBad},
      {"3 sectors per cluster", [](Boot& b) { b.b[13] = 3; }, kFatGeometryBad},
      {"255 sectors per cluster", [](Boot& b) { b.b[13] = 255; }, kFatGeometryBad},
      {"no reserved sector", [](Boot& b) { b.Put16(14, 0); }, kFatGeometryBad},
      {"no FAT", [](Boot& b) { b.b[16] = 0; }, kFatGeometryBad},
      {"no sector per FAT", [](Boot& b) { b.Put16(22, 0); }, kFatGeometryBad},
      {"no total", [](Boot& b) { b.Put16(19, 0); }, kFatGeometryBad},
      {"areas past the total", [](Boot& b) { b.Clusters(100).Put16(17, 0xFFF0); }, kFatGeometryBad},
      {"no data cluster", [](Boot& b) { b.Clusters(0); }, kFatGeometryBad},
      {"FAT too small for the clusters", [](Boot& b) { b.Put16(22, 1); }, kFatGeometryBad},
      {"64 KiB clusters", [](Boot& b) { b.b[13] = 128; }, kFatClusterTooBig},
      {"32 KiB clusters of 4 KiB sectors", [](Boot& b) { b.Put16(11, 4096); b.b[13] = 8; }, kOk},
      {"64 KiB clusters of 4 KiB sectors", [](Boot& b) { b.Put16(11, 4096); b.b[13] = 16; }, kFatClusterTooBig},
      {"most clusters", [](Boot& b) { b.Put16(22, 0x200); b.Clusters(0xFFF5); }, kOk},
      {"too many clusters", [](Boot& b) { b.Put16(22, 0x200); b.Clusters(0xFFF6); }, kFatGeometryBad},
  };
  for (const Case& c : cases) {
    Boot boot;
    boot.Clusters(5000);
    c.damage(boot);
    FatGeometry g{};
    EXPECT_EQ(Parse(boot, &g), c.code) << c.what;
  }
}

TEST(FatBoot, VolumeLargerThanItsPartition) {
  Boot boot;
  boot.Clusters(5000);
  FatGeometry g{};
  EXPECT_EQ(Parse(boot, &g, 5113), kOk);
  EXPECT_EQ(Parse(boot, &g, 5112), kFatTooBigForPartition);
  // The 16-bit total counts whenever it is not 0, whatever the partition's size.
  boot.Put32(32, 0xFFFFFFFF);
  EXPECT_EQ(Parse(boot, &g, 70000), kOk);
  // The 32-bit total of a large volume; sectors of 1024 bytes count twice.
  boot.Put16(22, 0x120);
  boot.b[13] = 2;
  boot.Put16(19, 0);
  boot.Put32(32, 70000);
  EXPECT_EQ(Parse(boot, &g, 70000), kOk);
  EXPECT_EQ(g.TotalSects, 70000u);
  boot.Put16(11, 1024);
  EXPECT_EQ(Parse(boot, &g, 139999), kFatTooBigForPartition);
  EXPECT_EQ(Parse(boot, &g, 140000), kOk);
}

TEST(FatTable, TwelveBitEntriesUnpackAndPackAgain) {
  for (uint16_t highest : {uint16_t{9}, uint16_t{10}}) {
    std::vector<uint16_t> entries = {0xFF8, 0xFFF, 3, 0xFFF, 0, 0xFF7, 7, 8, 0xFF8, 1, 0x123};
    entries.resize(highest + 1u);
    for (uint16_t& e : entries) {
      if (e >= 0xFF7) e = static_cast<uint16_t>(e | 0xF000);
    }
    const uint32_t bytes = FatBytes(12, highest);
    std::vector<uint8_t> packed(bytes + 1, 0xAB);
    PackFat12(packed.data(), entries.data(), highest);
    // An even highest leaves the high nibble of the last byte it touches as it was.
    if (highest % 2 == 0) {
      EXPECT_EQ(packed[bytes - 1] & 0xF0, 0xA0) << highest;
    }
    EXPECT_EQ(packed[bytes], 0xAB) << "nothing past the entries";
    std::vector<uint16_t> back(highest + 1u, 0x5555);
    UnpackFat12(back.data(), packed.data(), highest);
    EXPECT_EQ(back, entries) << highest;
  }
  // 0xFF7 is a bad cluster in either width.
  const uint8_t bad[3] = {0xF7, 0x7F, 0xFF};
  uint16_t out[2];
  UnpackFat12(out, bad, 1);
  EXPECT_EQ(out[0], kFatBad);
  EXPECT_EQ(out[1], 0xFFF7);
}

}  // namespace

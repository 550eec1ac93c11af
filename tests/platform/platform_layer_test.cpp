// The engine on the memory platform layer, linked in place of the Linux one: it opens the layer's disk,
// lists what the table holds and closes again, without anything of engine/host in the executable.
#include <gtest/gtest.h>

#include <vector>

#include "engine/engine.h"
#include "engine/records.h"
#include "tests/support/memory_platform.h"
#include "tests/support/raw_table.h"

namespace sorvane {
namespace {

// 1,100 cylinders of 2 heads x 16 sectors: small, yet with cylinders past 1023.
constexpr DiskGeometry kGeometry{1100, 2, 16};
constexpr RawGeometry kRaw{2, 16};
constexpr uint32_t kCyl = 32;
constexpr uint32_t kSectors = 1100 * kCyl;

// A primary partition in cylinders 0-99, and an extended partition over the rest with two logical
// partitions: one at cylinder 100 and one whose extended boot record lies at cylinder 1050.
void WriteTables(MemoryDisk* disk) {
  auto put = [disk](uint32_t sector, const std::vector<RawEntry>& entries) {
    const std::vector<uint8_t> bytes = RawTableSector(std::vector<uint8_t>(512), entries, kRaw);
    disk->Put(sector, bytes.data(), bytes.size());
  };
  const uint32_t ext = 100 * kCyl;
  const uint32_t second = 1050 * kCyl;
  put(0, {RawPart(0x06, 16, ext - 16), RawPart(0x05, ext, kSectors - ext)});
  put(ext, {RawPart(0x06, ext + 16, 100 * kCyl - 16, ext), RawPart(0x05, second, 20 * kCyl, ext)});
  put(second, {RawPart(0x06, second + 16, 20 * kCyl - 16, second)});
}

class PlatformLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTables(&disk_);
    Layer().SetDisk(&disk_, kGeometry);
  }
  void TearDown() override {
    enClose();
    Layer().SetDisk(nullptr, {});
  }
  static MemoryPlatform& Layer() { return dynamic_cast<MemoryPlatform&>(DefaultPlatform()); }

  // The listed records of the first disk: kind and start.
  std::vector<std::pair<uint8_t, uint32_t>> Listed() {
    std::vector<std::pair<uint8_t, uint32_t>> listed;
    DiskInfo* d = nullptr;
    if (enGetDiskList(&d) != 0 || d == nullptr) return listed;
    for (pi* p = d->FirstPi; p != nullptr; p = p->Next) {
      if (p->FsKind != kKindEpbr) listed.emplace_back(p->FsKind, p->StartSect);
    }
    return listed;
  }

  MemoryDisk disk_{kSectors};
};

int Open() {
  static char program[] = "platform_layer_tests";
  static char* argv[] = {program, nullptr};
  int pending = 0;
  return enOpen(2, nullptr, 1, argv, &pending, 0);
}

TEST_F(PlatformLayer, TheEngineRunsOnTheLayerItIsLinkedWith) {
  ASSERT_EQ(Open(), 0);
  const std::vector<std::pair<uint8_t, uint32_t>> expected = {
      {kKindFat, 16}, {kKindExtended, 100 * kCyl}, {kKindFat, 100 * kCyl + 16}, {kKindFree, 200 * kCyl},
      {kKindFat, 1050 * kCyl + 16}, {kKindFree, 1070 * kCyl}};
  EXPECT_EQ(Listed(), expected);
  DiskInfo* d = nullptr;
  ASSERT_EQ(enGetDiskList(&d), 0);
  EXPECT_EQ(d->Next, nullptr);
  EXPECT_EQ(d->Cylinders, 1100);
  EXPECT_EQ(enClose(), 0);
  EXPECT_EQ(disk_.writes(), 0u);
}

}  // namespace
}  // namespace sorvane

// The Linux kernel reads grown volumes (check=strict): builder volumes whose band count, bitmap list,
// hot-fix area and bad-block list the grow changed, and a volume converted from FAT (hidden type, owner
// attributes) grown through enResize. Every path, size, owner, mode, link target and content hash is as
// before, and statfs counts the new size.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/scripted_ui.h"

namespace {

using namespace sorvane;

struct BuilderGrow {
  const char* name;
  uint32_t oldSects, requested;
  uint8_t type;
  std::vector<uint32_t> bad;  // partition-relative
};

TEST(KernelReadsGrownVolumes, EveryFileAndAttributeAsBefore) {
  TempDir dir;
  const std::vector<BuilderGrow> grows = {{"one-band-to-two", 16000, 20003, 0x07, {}},
                                          {"two-bands-to-four", 20000, 60000, 0x07, {}},
                                          {"hot-fixes", 39000, 50000, 0x07, {}},
                                          {"bad-sectors", 20000, 40000, 0x17, {20001, 33000, 39000}}};
  std::vector<HpfsDisk> disks;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const BuilderGrow& g : grows) {
    HpfsDisk disk = BuildGrowDisk(dir, g.name, GrowDesign(g.oldSects), g.requested, g.type);
    std::vector<uint32_t> bad;
    for (uint32_t s : g.bad) bad.push_back(disk.start + s);
    ASSERT_EQ(GrowOnDisk(disk, g.requested, bad), kOk) << g.name;
    jobs.push_back({g.name, disk.image, disk.start, g.requested, ""});
    disks.push_back(disk);
  }

  // A FAT16 volume of 20 cylinders with a hidden type, converted, then grown to 50 on a disk of 60.
  constexpr uint32_t kCyl = kFatDiskHeads * kFatDiskSectors;
  const BuiltVolume fat = BuildRichVolume(dir.File("converted.img"), {"growconv", 16, 0x16, 20, 4}, 8);
  const Manifest before = ReadManifest(fat.disk.image, fat.disk.start);
  AttachEas(fat.disk, {{"README  TXT", 1}},
            {{1, EaList({{"UID", Le16Value(1000)}, {"GID", Le16Value(100)}, {"MODE", Le16Value(0100600), 0x80}})}});
  std::filesystem::resize_file(fat.disk.image, uint64_t{60} * kCyl * 512);
  ASSERT_EQ(ConvertOnImage(fat.disk.image), kOk);
  const uint32_t grownSize = 50 * kCyl - fat.disk.start;
  {
    ResetUi();
    EngineSession engine({fat.disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = engine.listed(0, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->SysType, 0x17);
    ASSERT_EQ(enResize(p, grownSize), kOk);
  }
  HpfsCheckStats converted{};
  ASSERT_EQ(CheckConvertedVolume(fat.disk.image, &converted), kOk);
  EXPECT_EQ(converted.TotalSects, grownSize & ~3u);
  jobs.push_back({"converted", fat.disk.image, fat.disk.start, grownSize, ""});

  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < disks.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], disks[i].built.manifest, grows[i].requested & ~3u), "");
  }
  const kernel_oracle::VolumeResult& last = results.back();
  ASSERT_TRUE(last.ok()) << last.Describe();
  EXPECT_EQ(last.manifest.volume.sectors, grownSize & ~3u);
  EXPECT_EQ(ConvertedDifferences(before, last.manifest, {{"/README.TXT", {1000, 100, 0100600, 0, "", ""}}}), "");
}

}  // namespace

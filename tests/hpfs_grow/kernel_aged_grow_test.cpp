// Volumes aged by the kernel's own HPFS writer, grown: every crash point of the grow judged strictly
// (resize_crash_judge.h), one new size a multiple of 4 (the window's record inside the new volume) and one
// not (the record past it), and the grown volumes read back by the kernel with every file as it listed
// them after aging.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/api/result_codes.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_grow/resize_crash_judge.h"
#include "tests/kernel_oracle/aged_volumes.h"
#include "tests/kernel_oracle/kernel_oracle.h"

namespace {

using namespace sorvane;

// The aged volume in an image with room behind it, and the size it grows to.
struct AgedGrow {
  kernel_oracle::AgedVolume aged;
  HpfsDisk disk;
  uint32_t newSize = 0;
};

AgedGrow PrepareGrow(const std::string& name, const TempDir& dir) {
  AgedGrow g;
  g.aged = kernel_oracle::CopyAgedVolume(name, dir.path());
  g.disk = AdoptHpfsImage(g.aged.image, g.aged.start, g.aged.sectors);
  // Two more bands, and for every other volume a size that leaves the record past the volume.
  g.newSize = g.aged.sectors + 2 * 16384 + (name == kernel_oracle::AgedVolumeNames().back() ? 3 : 0);
  std::filesystem::resize_file(g.disk.image, (uint64_t{g.disk.start} + g.newSize + 64) * 512);
  return g;
}

std::string VolumeName(const testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

class GrownAgedVolumes : public testing::TestWithParam<std::string> {};

TEST_P(GrownAgedVolumes, EveryPrefixIsAVolume) {
  TempDir dir;
  const AgedGrow g = PrepareGrow(GetParam(), dir);
  const ResizeCrashTally t =
      ReplayResize(dir, g.disk, g.newSize, {g.aged.kernelManifest.Files(), g.aged.kernelManifest.FileBytes()},
                   [&] { return GrowOnDisk(g.disk, g.newSize); });
  std::printf("[ replay   ] %s grown to %u: %s\n", GetParam().c_str(), g.newSize, t.Describe().c_str());
  EXPECT_EQ(t.failures, 0u);
  EXPECT_GT(t.Of(CrashEnd::OldClean), 0u);
  EXPECT_GT(t.Of(CrashEnd::MarkedToNew), 0u);
  EXPECT_GT(t.Of(CrashEnd::NewClean), 0u);
}

INSTANTIATE_TEST_SUITE_P(Aged, GrownAgedVolumes, testing::ValuesIn(kernel_oracle::AgedVolumeNames()), VolumeName);

TEST(KernelReadsGrownAgedVolumes, EveryFileAsTheKernelWroteIt) {
  TempDir dir;
  std::vector<AgedGrow> grows;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const std::string& name : kernel_oracle::AgedVolumeNames()) {
    grows.push_back(PrepareGrow(name, dir));
    const AgedGrow& g = grows.back();
    ASSERT_EQ(GrowOnDisk(g.disk, g.newSize), kOk) << name;
    jobs.push_back({name, g.disk.image, g.disk.start, g.newSize & ~3u, ""});
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], grows[i].aged.kernelManifest, jobs[i].sectors), "");
  }
}

}  // namespace

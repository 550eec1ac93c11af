// The kernel reads shrunk volumes with check=strict: every file, link, attribute and byte as the builder
// wrote them, in a volume of the new size.
#include <gtest/gtest.h>

#include "engine/result_codes.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/kernel_oracle/kernel_oracle.h"

namespace {

using namespace sorvane;

TEST(KernelReadsShrunkVolumes, EveryFileAsItWas) {
  TempDir dir;
  std::vector<ShrinkCase> cases = ShrinkCases();
  for (ShrinkCase& c : StructureCases()) cases.push_back(c);
  std::vector<HpfsDisk> disks;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const ShrinkCase& c : cases) {
    HpfsDisk disk = BuildHpfsDisk(dir, c.name, c.design);
    ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk) << c.name;
    jobs.push_back({c.name, disk.image, disk.start, c.newSize & ~3u, ""});
    disks.push_back(disk);
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    ASSERT_TRUE(results[i].ok()) << results[i].Describe();
    hpfs_builder::CompareOptions options;
    options.volume = false;
    EXPECT_EQ(hpfs_builder::ManifestDifferences(disks[i].built.manifest, results[i].manifest, options), "");
    EXPECT_EQ(results[i].manifest.volume.sectors, cases[i].newSize & ~3u);
  }
}

}  // namespace

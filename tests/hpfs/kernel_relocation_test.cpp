// The kernel reads a volume after the relocate walk moved its tree out of the forbidden ranges (runs moved
// whole, and split with grown allocation trees): every file, link, attribute-held owner and mode, and
// every byte of data, as the builder wrote them.
#include <gtest/gtest.h>

#include "engine/api/result_codes.h"
#include "tests/hpfs/relocation_design.h"
#include "tests/kernel_oracle/kernel_oracle.h"

namespace {

using namespace sorvane;

TEST(KernelReadsRelocatedVolumes, EveryFileAsItWas) {
  TempDir dir;
  std::vector<HpfsDisk> disks;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (bool fragmented : {false, true}) {
    const std::string name = fragmented ? "fragmented" : "whole";
    HpfsDisk disk = BuildHpfsDisk(dir, name, RelocationDesign());
    ASSERT_EQ(RelocateOutOf(disk, RelocationRanges(disk), fragmented), kOk) << name;
    jobs.push_back({name, disk.image, disk.start, disk.sectors, ""});
    disks.push_back(disk);
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    // New allocation sectors take free sectors: only the free count may differ.
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], disks[i].built.manifest,
                                                disks[i].built.manifest.volume.sectors), "");
  }
}

}  // namespace

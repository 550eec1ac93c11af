// The damages of the structures the kernel's driver judges when it maps them (structure_damage.h), the
// kernel's half: a strict read-only mount of the undamaged volume reads every file as the builder made it,
// and each damaged copy is refused with the line the row names in the kernel's log. The engine's half
// (structure_damage_test.cpp) holds our check's code for each row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs/structure_damage.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/disk_image.h"

namespace {

using namespace sorvane;

TEST(KernelStructureDamage, TheKernelRefusesEachDamageTheCheckNames) {
  TempDir dir;
  const HpfsDisk good = BuildHpfsDisk(dir, "good", StructureDamageDesign());
  std::vector<kernel_oracle::VolumeJob> jobs{{"undamaged", good.image, good.start, good.sectors, ""}};
  for (const StructureDamage& d : StructureDamages()) {
    HpfsDisk damaged = good;
    damaged.image = dir.File(std::string(d.name) + ".img");
    CopyImage(good.image, damaged.image);
    d.make(VolumeEditor(damaged));
    jobs.push_back({d.name, damaged.image, damaged.start, damaged.sectors, ""});
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  EXPECT_EQ(kernel_oracle::ReadingDifferences(results[0], good.built.manifest), "");
  for (size_t i = 1; i < results.size(); ++i) {
    const StructureDamage& d = StructureDamages()[i - 1];
    const kernel_oracle::VolumeResult& r = results[i];
    SCOPED_TRACE(d.name);
    EXPECT_FALSE(r.ok()) << "the kernel read the damaged volume cleanly";
    std::string said;
    for (const std::string& p : r.problems) {
      if (said.empty() && p.find(d.kernelSays) != std::string::npos) said = p;
    }
    EXPECT_NE(said, "") << "the kernel did not log \"" << d.kernelSays << "\"\n" << r.Describe();
    std::printf("[ kernel   ] %s: %s\n", d.name, said.c_str());
  }
}

}  // namespace

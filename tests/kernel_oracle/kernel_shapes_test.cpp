// Every builder shape, read by the Linux kernel with check=strict: the kernel's listing, stat figures,
// file hashes, owners, modes, link targets and statfs figures equal what the builder says it wrote.
#include <gtest/gtest.h>

#include "tests/hpfs_builder/disk.h"
#include "tests/hpfs_builder/shapes.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/disk_image.h"

namespace sorvane::kernel_oracle {
namespace {

using namespace hpfs_builder;

void ExpectKernelReads(const std::vector<std::string>& names) {
  TempDir dir;
  std::vector<VolumeJob> jobs;
  std::vector<BuiltVolume> built;
  for (const auto& name : names) {
    const Shape& s = StandardShape(name);
    std::string image = dir.File(name + ".img");
    built.push_back(BuildDisk(s.design, image, s.start, s.mbr));
    jobs.push_back({name, image, s.start, s.design.sectors, ""});
  }
  std::vector<VolumeResult> results = RunKernel(jobs);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    ASSERT_TRUE(results[i].ok()) << results[i].Describe();
    EXPECT_EQ(ManifestDifferences(built[i].manifest, results[i].manifest), "");
  }
}

// Split in two boots so that ctest runs them side by side.
TEST(KernelReadsBuilderVolumes, TreesAndAttributes) {
  ExpectKernelReads({"small-tree", "directories", "fragmented", "ea-forms"});
}

TEST(KernelReadsBuilderVolumes, SystemStructuresAndSizes) {
  ExpectKernelReads({"spares-and-bad-sectors", "no-bad-block-list", "bare-at-offset", "at-8m-sectors",
                     "over-8m-sectors"});
}

}  // namespace
}  // namespace sorvane::kernel_oracle

namespace sorvane::kernel_oracle {
namespace {

using namespace hpfs_builder;

// The oracle is only worth its boot if it sees damage: a broken directory block signature shows in
// the kernel's log, a changed data sector in the hashes, a wrong MODE value in the modes.
TEST(KernelOracle, NoticesDamage) {
  const Shape& s = StandardShape("small-tree");
  TempDir dir;
  std::vector<VolumeJob> jobs;
  std::vector<BuiltVolume> built;
  for (const char* name : {"dirblk", "data", "mode"}) {
    std::string image = dir.File(std::string(name) + ".img");
    VolumeDesign design = s.design;
    if (std::string(name) == "mode") design.root.children.front().eas.push_back(ModeEa(0100600));
    built.push_back(BuildDisk(design, image, s.start, s.mbr));
    jobs.push_back({name, image, s.start, design.sectors, ""});
  }
  const NodeLayout& docs = built[0].layout.nodes.at("DOCS");
  WriteBytes(jobs[0].image, (uint64_t{s.start} + docs.dirblks.front()) * 512, {0, 0, 0, 0});
  const NodeLayout& data = built[1].layout.nodes.at("Data 100K.bin");
  WriteBytes(jobs[1].image, (uint64_t{s.start} + data.runs.front().lsn + 3) * 512, {0xFF});
  // The builder's manifest says 0600; make the attribute say 0604 behind its back.
  const NodeLayout& empty = built[2].layout.nodes.at("EMPTY");
  Bytes fnode = ReadBytes(jobs[2].image, (uint64_t{s.start} + empty.fnode) * 512, 512);
  ASSERT_EQ(std::string(reinterpret_cast<char*>(&fnode[0xC4 + 4]), 4), "MODE");
  WriteBytes(jobs[2].image, (uint64_t{s.start} + empty.fnode) * 512 + 0xC4 + 9, {0x84});

  std::vector<VolumeResult> r = RunKernel(jobs);
  EXPECT_FALSE(r[0].ok()) << r[0].Describe();
  bool logged = false;
  for (const auto& p : r[0].problems) logged = logged || p.find("kernel:") != std::string::npos;
  EXPECT_TRUE(logged) << r[0].Describe();
  ASSERT_TRUE(r[1].ok()) << r[1].Describe();
  std::string d1 = ManifestDifferences(built[1].manifest, r[1].manifest);
  EXPECT_NE(d1.find("Data%20100K.bin"), std::string::npos) << d1;
  EXPECT_EQ(std::count(d1.begin(), d1.end(), '\n'), 2) << d1;  // that file alone
  ASSERT_TRUE(r[2].ok()) << r[2].Describe();
  std::string d2 = ManifestDifferences(built[2].manifest, r[2].manifest);
  EXPECT_NE(d2.find("mode=100604"), std::string::npos) << d2;
}

}  // namespace
}  // namespace sorvane::kernel_oracle

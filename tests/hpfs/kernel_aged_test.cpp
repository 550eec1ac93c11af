// Volumes aged by the kernel's own writer (split and joined directory blocks, grown allocation trees,
// attributes written by chmod and chown, links, deletions): the check passes them, and its figures and the
// information equal what the kernel lists for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "engine/api/result_codes.h"
#include "engine/api/volume_info.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs_builder/bytes.h"
#include "tests/kernel_oracle/aged_volumes.h"
#include "tests/support/disk_image.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane;
using hpfs_builder::Bytes;
using hpfs_builder::Get16;
using hpfs_builder::Get32;

// The number of levels of the deepest directory-block tree on the volume, read straight from the image
// (root fnode from the super block, each directory's top block from its fnode, down pointers and
// subdirectories from the entries), independently of the engine.
int DeepestDirblkTree(const std::string& image, uint32_t start) {
  auto read = [&](uint32_t lsn, uint32_t count) { return ReadBytes(image, (uint64_t{start} + lsn) * 512, uint64_t{count} * 512); };
  std::set<uint32_t> seen;
  int deepest = 0;
  std::function<void(uint32_t)> directory;
  std::function<int(uint32_t)> levels = [&](uint32_t lsn) -> int {
    if (!seen.insert(lsn).second) return 0;
    const Bytes d = read(lsn, 4);
    int below = 0;
    for (uint32_t at = 20; at + 32 <= std::min<uint32_t>(Get32(d, 4), 2048);) {
      const uint16_t length = Get16(d, at);
      const uint8_t flags = d[at + 2];
      if (length < 32 || at + length > 2048) break;
      if (flags & 0x04) below = std::max(below, levels(Get32(d, at + length - 4)));
      const bool special = (flags & 0x01) != 0 || (flags & 0x08) != 0;
      if (!special && (d[at + 3] & 0x10) != 0) directory(Get32(d, at + 4));
      at += length;
    }
    return below + 1;
  };
  directory = [&](uint32_t fnode) { deepest = std::max(deepest, levels(Get32(read(fnode, 1), 0x48))); };
  directory(Get32(read(16, 1), 0x0C));
  return deepest;
}

// The kernel's own splits must have given the walk a directory of three block levels to follow.
TEST(AgedVolumesShape, TheKernelGrewADirectoryToThreeBlockLevels) {
  TempDir dir;
  const kernel_oracle::AgedVolume aged = kernel_oracle::CopyAgedVolume("aged-directories", dir.path());
  EXPECT_GE(DeepestDirblkTree(aged.image, aged.start), 3);
}

class AgedVolumes : public testing::TestWithParam<std::string> {};

TEST_P(AgedVolumes, CheckAndInformationAgreeWithTheKernel) {
  TempDir dir;
  const kernel_oracle::AgedVolume aged = kernel_oracle::CopyAgedVolume(GetParam(), dir.path());
  const hpfs_builder::Manifest& kernel = aged.kernelManifest;
  const HpfsDisk disk = AdoptHpfsImage(aged.image, aged.start, aged.sectors);
  WriteRecorder writes;
  HpfsSession session(disk);
  ASSERT_EQ(session.openCode(), kOk);
  pi* p = session.partition();
  ASSERT_NE(p, nullptr);

  DiagnosticCapture log;
  HpfsCheckStats stats{};
  ASSERT_EQ(CheckHpfs(p, &stats), kOk) << log.text();
  EXPECT_EQ(stats.TotalSects, kernel.volume.sectors);
  EXPECT_EQ(stats.Dirs, kernel.Directories());
  EXPECT_EQ(stats.Files, kernel.Files());
  EXPECT_EQ(stats.FileBytes, kernel.FileBytes());
  EXPECT_EQ(uint64_t{stats.FreeSects} + stats.ReserveSects, kernel.volume.freeSectors);
  // Every file's data sectors: its size in whole sectors.
  uint64_t fileSects = 0;
  for (const auto& e : kernel.entries) {
    if (e.type == 'f') fileSects += (e.size + 511) / 512;
  }
  EXPECT_EQ(stats.FileSects, fileSects);

  HpfsInfo info{};
  ASSERT_EQ(GetHpfsInfo(p, &info), kOk);
  EXPECT_EQ(info.VolumeSects, kernel.volume.sectors);
  EXPECT_EQ(info.TotalDirblks, kernel.volume.bandDirblks);
  EXPECT_EQ(info.FreeDirblks, kernel.volume.freeBandDirblks);
  EXPECT_EQ(info.FreeSects + info.UsedSects + info.BadSects, info.VolumeSects);
  EXPECT_TRUE(writes.writes().empty()) << "the check or the information wrote to the disk";
}

INSTANTIATE_TEST_SUITE_P(Kernel, AgedVolumes, testing::ValuesIn(kernel_oracle::AgedVolumeNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace

// Volumes aged by the kernel's own writer (split and joined directory blocks, grown allocation trees,
// attributes written by chmod and chown, links, deletions): the check passes them, and its figures and the
// information equal what the kernel lists for them.
#include <gtest/gtest.h>

#include "engine/result_codes.h"
#include "engine/volume_info.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/kernel_oracle/aged_volumes.h"
#include "tests/support/recording_disk.h"

namespace {

using namespace sorvane;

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

// Volumes aged by the kernel's own HPFS writer (free space cut into holes and files appended into them,
// with allocation trees of depth 3; directories of three block levels thinned out again, attributes,
// links, renames), shrunk with files and directory blocks past the new end: the engine's check finds every
// file and directory, and the kernel reads every file with check=strict as it listed it after aging.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/hpfs_grow/resize_crash_judge.h"
#include "tests/kernel_oracle/aged_volumes.h"
#include "tests/kernel_oracle/kernel_oracle.h"

namespace {

using namespace sorvane;

// Sectors at or past newSize that the volume uses (bad sectors and the bitmap blocks of dropped bands
// aside).
uint32_t UsedPast(const HpfsDisk& disk, uint32_t newSize) {
  HpfsSession session(disk);
  int handle = -1;
  if (session.partition() == nullptr || kvLogOpen(session.partition(), &handle) != kOk) return 0;
  HpfsVolumeState volume;
  HeapBlock<uint32_t> bad;
  uint32_t used = 0;
  if (LoadHpfsVolume(handle, session.partition()->NumSects, &volume) == kOk &&
      ReadBadBlockList(handle, volume, &bad) == kOk) {
    used = UsedPastNewEnd(volume, newSize, bad.get(), nullptr);
  }
  EXPECT_EQ(kvLogClose(handle), kOk);
  return used;
}

// The new size of an aged volume: room for what it uses and a third more, so that files and dirblks lie
// past the new end.
uint32_t SizeFor(const HpfsDisk& disk) {
  HpfsSession session(disk);
  HpfsCheckStats before{};
  if (session.partition() == nullptr || CheckHpfs(session.partition(), &before) != kOk) return 0;
  const uint32_t used = before.TotalSects - before.FreeSects - before.ReserveSects;
  return (used + used / 3 + 2048) & ~3u;
}

// Every crash point of an aged volume's shrink, judged strictly (resize_crash_judge.h); each volume's
// points shared out over kShards tests, each of which records the shrink again.
constexpr size_t kShards = 3;

class ShrunkAgedVolumes : public testing::TestWithParam<std::tuple<std::string, CrashPointShard>> {};

TEST_P(ShrunkAgedVolumes, EveryPrefixIsAVolume) {
  const auto& [name, shard] = GetParam();
  TempDir dir;
  const kernel_oracle::AgedVolume a = kernel_oracle::CopyAgedVolume(name, dir.path());
  const HpfsDisk disk = AdoptHpfsImage(a.image, a.start, a.sectors);
  const uint32_t newSize = SizeFor(disk);
  ASSERT_GT(UsedPast(disk, newSize), 0u);
  const ResizeCrashTally t = ReplayResize(dir, disk, newSize, {a.kernelManifest.Files(), a.kernelManifest.FileBytes()},
                                          [&] { return ShrinkDisk(disk, newSize); }, shard);
  std::printf("[ replay   ] %s: %s\n", name.c_str(), t.Describe().c_str());
  EXPECT_EQ(t.failures, 0u);
  EXPECT_GT(t.Of(CrashEnd::OldClean), 0u);
  EXPECT_GT(t.Of(CrashEnd::MarkedToOld), 0u);
  EXPECT_GT(t.Of(CrashEnd::MarkedToNew), 0u);
  EXPECT_GT(t.Of(CrashEnd::NewClean), 0u);
}

std::string ShardName(const testing::TestParamInfo<std::tuple<std::string, CrashPointShard>>& info) {
  std::string name = std::get<0>(info.param) + "_" + std::get<1>(info.param).Name();
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

INSTANTIATE_TEST_SUITE_P(Aged, ShrunkAgedVolumes,
                         testing::Combine(testing::ValuesIn(kernel_oracle::AgedVolumeNames()),
                                          testing::ValuesIn(CrashPointShards(kShards))),
                         ShardName);

TEST(KernelReadsShrunkAgedVolumes, EveryFileAsTheKernelWroteIt) {
  TempDir dir;
  std::vector<kernel_oracle::AgedVolume> aged;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const std::string& name : kernel_oracle::AgedVolumeNames()) {
    SCOPED_TRACE(name);
    aged.push_back(kernel_oracle::CopyAgedVolume(name, dir.path()));
    const kernel_oracle::AgedVolume& a = aged.back();
    const hpfs_builder::Manifest& kernel = a.kernelManifest;
    const HpfsDisk disk = AdoptHpfsImage(a.image, a.start, a.sectors);
    const uint32_t newSize = SizeFor(disk);
    ASSERT_LT(newSize, a.sectors);
    ASSERT_GT(UsedPast(disk, newSize), 0u) << "nothing to move past " << newSize;
    ASSERT_EQ(ShrinkDisk(disk, newSize), kOk);

    HpfsSession session(disk);
    HpfsCheckStats after{};
    ASSERT_EQ(CheckHpfs(session.partition(), &after), kOk);
    EXPECT_EQ(after.TotalSects, newSize);
    EXPECT_EQ(after.Dirs, kernel.Directories());
    EXPECT_EQ(after.Files, kernel.Files());
    EXPECT_EQ(after.FileBytes, kernel.FileBytes());
    jobs.push_back({name, disk.image, disk.start, newSize, ""});
  }
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], aged[i].kernelManifest, jobs[i].sectors), "");
  }
}

}  // namespace

// The kernel reads shrunk volumes with check=strict: every file, link, attribute and byte as the builder
// wrote them, in a volume of the new size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/recovery/finish_record.h"
#include "tests/convert/convert_fixtures.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/hpfs_grow/grow_fixtures.h"
#include "tests/hpfs_shrink/hold_cases.h"
#include "tests/hpfs_shrink/shrink_designs.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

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
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], disks[i].built.manifest, cases[i].newSize & ~3u), "");
  }
}

// A volume grown, shrunk below its first size and grown again, and a volume converted from FAT (hidden type,
// owner attributes) shrunk through enResize: each read by the engine's check after every step and by the
// kernel at the end.
TEST(KernelReadsShrunkVolumes, RoundTripAndConvertedVolume) {
  TempDir dir;
  std::vector<kernel_oracle::VolumeJob> jobs;

  HpfsDisk trip = BuildGrowDisk(dir, "round-trip", GrowDesign(20000), 70000);
  const std::vector<uint32_t> sizes = {60000, 16000, 45000};
  for (uint32_t size : sizes) {
    SCOPED_TRACE(size);
    ASSERT_EQ(size > 20000 && size != 16000 ? GrowOnDisk(trip, size) : ShrinkDisk(trip, size), kOk);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckGrown(trip, &stats), kOk);
    EXPECT_EQ(stats.TotalSects, size & ~3u);
    EXPECT_EQ(stats.Files, trip.built.counts.files);
    EXPECT_EQ(stats.FileBytes, trip.built.counts.fileBytes);
  }
  jobs.push_back({"round-trip", trip.image, trip.start, sizes.back(), ""});

  // A FAT16 volume of 40 cylinders with a hidden type, converted, then shrunk to 22 cylinders.
  constexpr uint32_t kCyl = kFatDiskHeads * kFatDiskSectors;
  const BuiltVolume fat = BuildRichVolume(dir.File("converted.img"), {"shrinkconv", 16, 0x16, 40, 4}, 8);
  const Manifest before = ReadManifest(fat.disk.image, fat.disk.start);
  AttachEas(fat.disk, {{"README  TXT", 1}},
            {{1, EaList({{"UID", Le16Value(1000)}, {"GID", Le16Value(100)}, {"MODE", Le16Value(0100600), 0x80}})}});
  ASSERT_EQ(ConvertOnImage(fat.disk.image), kOk);
  const uint32_t shrunkSize = 22 * kCyl - fat.disk.start;
  {
    ResetUi();
    EngineSession engine({fat.disk.image});
    ASSERT_EQ(engine.openCode(), kOk);
    pi* p = engine.listed(0, 1);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->SysType, 0x17);
    ASSERT_EQ(enResize(p, shrunkSize), kOk);
    EXPECT_EQ(p->NumSects, shrunkSize);
    EXPECT_EQ(p->SysType, 0x17);
  }
  HpfsCheckStats converted{};
  ASSERT_EQ(CheckConvertedVolume(fat.disk.image, &converted), kOk);
  EXPECT_EQ(converted.TotalSects, shrunkSize & ~3u);
  jobs.push_back({"converted", fat.disk.image, fat.disk.start, shrunkSize & ~3u, ""});

  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  EXPECT_EQ(kernel_oracle::ReadingDifferences(results[0], trip.built.manifest, sizes.back() & ~3u), "");
  ASSERT_TRUE(results[1].ok()) << results[1].Describe();
  EXPECT_EQ(results[1].manifest.volume.sectors, shrunkSize & ~3u);
  EXPECT_EQ(ConvertedDifferences(before, results[1].manifest, {{"/README.TXT", {1000, 100, 0100600, 0, "", ""}}}), "");
}

// A grow and a shrink that another program wrote a new file to just before they held the disk: the kernel
// reads the resized volume with every file, the new one included, as the other program left it.
TEST(KernelReadsShrunkVolumes, AFileWrittenJustBeforeTheHold) {
  TempDir dir;
  std::vector<HoldCase> cases;
  std::vector<HeldResize> resized;
  std::vector<kernel_oracle::VolumeJob> jobs;
  for (const HoldCase& c : HoldCases()) {
    if (c.write != OtherWrite::NewFile) continue;
    HeldResize r = ResizeWithWriteBeforeHold(dir, c);
    ASSERT_EQ(r.code, kOk) << c.name;
    jobs.push_back({c.name, r.disk.image, r.disk.start, c.newSize & ~3u, ""});
    cases.push_back(c);
    resized.push_back(std::move(r));
  }
  ASSERT_FALSE(jobs.empty());
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], resized[i].disk.built.manifest, cases[i].newSize & ~3u), "");
  }
}

// Crash points of shrinks, a few of each kind, read by the kernel: the old volume with some structures
// moved, the volume the finisher makes of a cut-off window of moves (the shrink undone) or of the commit,
// and the new volume. The kernel mounts each without a complaint, and every file and byte reads as the
// builder wrote it.
TEST(KernelReadsShrunkVolumes, SampledCrashPoints) {
  TempDir dir;
  enum Kind { kOld, kMovesWindow, kCommitWindow, kNew, kKinds };
  constexpr size_t kPerKind = 3;
  std::vector<kernel_oracle::VolumeJob> jobs;
  std::vector<const HpfsDisk*> built;
  std::vector<HpfsDisk> disks;
  disks.reserve(2);
  for (const ShrinkCase& c : {ShrinkCases()[2], StructureCases()[0]}) {
    disks.push_back(BuildHpfsDisk(dir, c.name, c.design));
    const HpfsDisk& disk = disks.back();
    const std::string original = dir.File(c.name + ".original.img");
    CopyImage(disk.image, original);
    std::vector<RecordedWrite> writes;
    {
      WriteRecorder recorder;
      ASSERT_EQ(ShrinkDisk(disk, c.newSize), kOk) << c.name;
      writes = recorder.landed();
    }
    // The kind of every crash point, then a few of each spread over the shrink.
    auto kindOf = [&](const std::string& image, uint32_t* sectors) -> Kind {
      const MbrSlot slot = ReadMbrSlot(image);
      *sectors = slot.sects & ~3u;
      if (slot.type == 0x3C) {
        const std::vector<uint8_t> record = ReadBytes(image, (uint64_t{slot.start} + slot.sects - 1) * 512, 512);
        return record[8] == kFinishHpfsShrinkMoves ? kMovesWindow : kCommitWindow;
      }
      return slot.sects == c.newSize ? kNew : kOld;
    };
    std::vector<size_t> seen(kKinds, 0);
    ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint&) {
      uint32_t sectors = 0;
      ++seen[kindOf(image, &sectors)];
    });
    std::vector<size_t> at(kKinds, 0);
    ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
      uint32_t sectors = 0;
      const Kind kind = kindOf(image, &sectors);
      const size_t index = at[kind]++;
      const size_t step = std::max<size_t>(1, seen[kind] / kPerKind);
      if (index % step != step / 2 || index / step >= kPerKind) return;
      const std::string name = c.name + "-" + std::to_string(point.writesApplied) + "-" + std::to_string(kind);
      const std::string copy = dir.File(name + ".img");
      if (kind == kMovesWindow || kind == kCommitWindow) {
        ASSERT_EQ(FinishOnCopy(image, copy), kOk) << name;
        sectors = ReadMbrSlot(copy).sects & ~3u;
      } else {
        CopyImage(image, copy);
      }
      jobs.push_back({name, copy, disk.start, sectors, ""});
      built.push_back(&disk);
    });
    for (int k = 0; k < kKinds; ++k) EXPECT_GT(seen[k], 0u) << c.name << ": no crash point of kind " << k;
  }
  ASSERT_LE(jobs.size(), 24u);
  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_TRUE(results[i].listed) << results[i].Describe();
    EXPECT_TRUE(results[i].problems.empty()) << results[i].Describe();
    hpfs_builder::CompareOptions options;
    options.volume = false;
    EXPECT_EQ(hpfs_builder::ManifestDifferences(built[i]->built.manifest, results[i].manifest, options), "");
  }
}

}  // namespace

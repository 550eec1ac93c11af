// HPFS volumes made by the test builder, moved sector for sector and cut off after every write: each cut
// that left the partition marked is finished by a fresh engine, and the finished disk must equal the
// uninterrupted move's (the table and every sector of the moved partition), with the engine's check clean
// on a sample. The kernel (check=strict) then reads the uninterrupted move and two finished cuts of each
// direction: every file as the builder made it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/hpfs/hpfs_fixtures.h"
#include "tests/hpfs_grow/grow_designs.h"
#include "tests/kernel_oracle/kernel_oracle.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"
#include "tests/support/verifier.h"

namespace {

using namespace sorvane;

constexpr uint32_t kVolumeSects = 16000;

std::string SectorsDigest(const std::string& image, uint32_t start, uint32_t count) {
  Sha256 sha;
  const std::vector<uint8_t> bytes = ReadBytes(image, uint64_t{start} * 512, uint64_t{count} * 512);
  sha.Update(bytes.data(), bytes.size());
  return sha.HexDigest();
}

// The engine's check of the disk's one partition.
int CheckMoved(const std::string& image, HpfsCheckStats* stats) {
  ResetUi();
  EngineSession engine({image, "/IPE"});
  if (engine.openCode() != kOk) return engine.openCode();
  for (pi* p : engine.all(0)) {
    if (p->FsKind == kKindHpfs) return CheckHpfs(p, stats);
  }
  return -1;
}

TEST(KernelReadsMovedVolumes, FinishedCutsReadAsTheUninterruptedMove) {
  TempDir dir;
  std::vector<kernel_oracle::VolumeJob> jobs;
  std::vector<const hpfs_builder::Manifest*> expected;
  std::vector<HpfsDisk> disks;
  disks.reserve(2);
  for (bool towardEnd : {true, false}) {
    const std::string name = towardEnd ? "toward-end" : "toward-start";
    SCOPED_TRACE(name);
    // Toward the end from sector 63; toward the start from further up, both by less than the volume's size.
    disks.push_back(BuildHpfsDisk(dir, name, GrowDesign(kVolumeSects), towardEnd ? 63 : 63 + 10080));
    const HpfsDisk& disk = disks.back();
    std::filesystem::resize_file(disk.image, (uint64_t{disk.start} + 2 * kVolumeSects) * 512);
    const std::string original = dir.File(name + "-original.img");
    CopyImage(disk.image, original);

    std::vector<RecordedWrite> writes;
    {
      WriteRecorder recorder;
      ResetUi();
      EngineSession engine({disk.image, "/IPE"});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = nullptr;
      for (pi* q : engine.all(0)) {
        if (q->StartSect == disk.start && q->FsKind == kKindHpfs) p = q;
      }
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(enMove(p, towardEnd ? disk.start + 6000 : 63), kOk);
      writes = recorder.landed();
    }
    const std::vector<DumpEntry> table = SfdiskDump(disk.image);
    ASSERT_EQ(table.size(), 1u);
    const uint32_t to = table[0].start;
    ASSERT_NE(to, disk.start);
    const std::string expectedTable = SfdiskTable(disk.image);
    const std::string expectedSectors = SectorsDigest(disk.image, to, disk.sectors);
    HpfsCheckStats stats{};
    ASSERT_EQ(CheckMoved(disk.image, &stats), kOk);
    jobs.push_back({name + "-uninterrupted", disk.image, to, disk.sectors, ""});
    expected.push_back(&disk.built.manifest);

    size_t marked = 0;
    std::vector<std::string> sampled;
    const std::string finished = dir.File(name + "-finished.img");
    ReplayCrashPoints(original, writes, [&](const std::string& image, const CrashPoint& point) {
      SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size() << " writes");
      const int rc = FinishInterruptedOnCopy(image, finished, {"/IPE"});
      if (rc == -1) return;
      ASSERT_EQ(rc, kOk) << "the interrupted move was not finished";
      EXPECT_EQ(SfdiskTable(finished), expectedTable);
      EXPECT_EQ(SectorsDigest(finished, to, disk.sectors), expectedSectors) << "the finished partition differs";
      if (marked++ % 4 == 0) {
        HpfsCheckStats finishedStats{};
        EXPECT_EQ(CheckMoved(finished, &finishedStats), kOk);
      }
      // The kernel reads the first cut inside the window and one halfway through the copy.
      if (marked == 1 || marked == writes.size() / 2) {
        sampled.push_back(dir.File(name + "-cut" + std::to_string(point.writesApplied) + ".img"));
        CopyImage(finished, sampled.back());
      }
    });
    std::printf("[ finish   ] %s: %zu writes, %zu crash points inside the marked window finished, %zu read by the "
                "kernel\n", name.c_str(), writes.size(), marked, sampled.size());
    EXPECT_GT(marked, 4u) << "no crash point fell inside the marked window";
    EXPECT_EQ(sampled.size(), 2u);
    for (const std::string& image : sampled) {
      jobs.push_back({std::filesystem::path(image).stem().string(), image, to, disk.sectors, ""});
      expected.push_back(&disk.built.manifest);
    }
  }

  const std::vector<kernel_oracle::VolumeResult> results = kernel_oracle::RunKernel(jobs);
  ASSERT_EQ(results.size(), jobs.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    SCOPED_TRACE(jobs[i].name);
    EXPECT_FALSE(results[i].manifest.entries.empty());
    EXPECT_EQ(kernel_oracle::ReadingDifferences(results[i], *expected[i]), "");
  }
}

}  // namespace

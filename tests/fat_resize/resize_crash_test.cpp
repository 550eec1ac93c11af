// FAT grows and shrinks that move clusters, interrupted after every write and in the middle of every
// multi-sector write, on volumes mkfs.fat and mtools made (FAT12 and FAT16, one and two FATs, clusters of
// one to eight sectors, fragmented files, long names, a 40-level tree). Each crash point must be one of:
//  (a) the old volume in the old entry (its size and type): clean as it stands (crash_states.h);
//  (b) while the entry carries the in-progress type 0x3C (at the size its record needs): every file's
//      content already in the sectors the new volume keeps it in, and the engine, asked to finish the
//      interrupted resize, leaves the same disk as the uninterrupted run (checked by fsck.fat -n, the
//      mtools manifest and sfdisk -V once for each distinct disk the finishing gives);
//  (c) the new volume in the new entry: clean as it stands.
// And they come in that order. A boot sector that is neither the old nor the new one, or an entry whose size
// or type is not its volume's, is a failure wherever no mark covers it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/finish_seed.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

struct Mapped {
  FileSectors file;
  std::string hash;
};

// Copies a crash image and has a fresh engine finish the interrupted resize on the copy, the user
// answering Yes. The engine's code, or -1 when no partition carries the in-progress type.
int FinishOnCopy(const ResizeDisk& d, const std::string& image, const std::string& copy) {
  CopyImage(image, copy);
  SaveFinishSeed(copy);
  ResetUi();
  EngineSession engine({copy + d.argument.substr(d.disk.image.size())});
  if (engine.openCode() != kOk) return engine.openCode();
  for (pi* p : engine.all(0)) {
    if (p->SysType == 0x3C) return enFinishInterrupted(p);
  }
  return -1;
}

// A record or journal damaged at one byte: the engine finishes nothing and writes nothing.
void ExpectDamageRefused(const ResizeDisk& d, const std::string& image, uint32_t partitionSects, TempDir& dir) {
  const uint64_t record = (uint64_t{d.disk.start} + partitionSects - 1) * 512;
  const std::vector<uint8_t> r = ReadBytes(image, record, 512);
  const uint32_t journalFirst = GetLe32(r.data(), 0x24), journalSects = GetLe32(r.data(), 0x28);
  const uint64_t journal = (uint64_t{d.disk.start} + journalFirst) * 512;
  struct Case {
    const char* name;
    uint64_t offset;
    int code;
  };
  const Case cases[] = {
      {"the record's checksum", record + 0x1FC, kNotSupported},
      {"the record's partition size", record + 0x010, kNotSupported},
      {"the journal's block list", journal + 4, kCrcError},
      {"the journal's last byte", journal + uint64_t{journalSects} * 512 - 1, kCrcError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = dir.File("damaged.img"), finished = dir.File("damaged-finished.img");
    CopyImage(image, damaged);
    WriteBytes(damaged, c.offset, {static_cast<uint8_t>(ReadBytes(damaged, c.offset, 1)[0] ^ 0x5A)});
    EXPECT_EQ(FinishOnCopy(d, damaged, finished), c.code);
    EXPECT_EQ(FileDigest(finished), FileDigest(damaged)) << "a refused finish wrote to the disk";
  }
}

// Resizes the case's disk, moving clusters three at a time, and replays every crash point of it.
void ReplayResize(const ResizeCrashCase& c) {
  TempDir dir;
  const ResizeDisk d = MakeCrashCaseDisk(c, dir.File("disk.img"));
  const uint32_t newSize = d.PartitionSizeForCylinders(c.newCylinders);
  const std::string original = dir.File("original.img");
  CopyImage(d.disk.image, original);
  CrashJudge oldJudge(original, d.disk.start), newJudge(original, d.disk.start);
  const Manifest& before = oldJudge.before();
  const MbrEntry old = ReadMbrEntry(original);
  const std::vector<uint8_t> oldBoot = ReadBytes(original, uint64_t{d.disk.start} * 512, 512);
  const std::vector<RecordedWrite> writes = RecordedCrashCaseResize(d, newSize);
  if (testing::Test::HasFailure()) return;
  const std::string resized = FileDigest(d.disk.image);
  const std::vector<uint8_t> newBoot = ReadBytes(d.disk.image, uint64_t{d.disk.start} * 512, 512);
  const bool grows = newSize > old.size;
  ASSERT_EQ(ReadMbrEntry(d.disk.image).type, c.newType);
  // Where the new volume keeps every file: the data are there before the mark.
  std::vector<Mapped> placed;
  for (FileSectors& f : MapFileSectors(d.disk.image, d.disk.start)) {
    const std::string hash = HashOfSectors(d.disk.image, f);
    placed.push_back({std::move(f), hash});
  }
  std::set<std::string> finishedChecked;

  // 0: the old volume, 1: inside the marked window, 2: the new volume.
  int last = 0;
  size_t seen[3] = {}, finished = 0;
  uint32_t markedAt = 0;  // the entry's size while marked
  const size_t points = ReplayCrashPoints(
      original, writes,
      [&](const std::string& image, const CrashPoint& point) {
        SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size()
                                        << " writes and " << point.tornSectors << " sectors of the next");
        const MbrEntry e = ReadMbrEntry(image);
        EXPECT_EQ(e.start, old.start);
        const std::vector<uint8_t> boot = ReadBytes(image, uint64_t{d.disk.start} * 512, 512);
        int state;
        if (e.type == 0x3C) {
          state = 1;
          if (grows) {
            EXPECT_EQ(e.size, newSize) << "a growing partition is marked at its new size";
          } else {
            EXPECT_TRUE(e.size == old.size || e.size == newSize) << e.size;
          }
          if (markedAt == 0) markedAt = e.size;
          EXPECT_EQ(e.size, markedAt) << "the marked entry changed its size";
          for (const Mapped& m : placed) {
            EXPECT_EQ(HashOfSectors(image, m.file), m.hash) << m.file.path << " is not where the new volume has it";
          }
          if (seen[1] == 0) ExpectDamageRefused(d, image, e.size, dir);
          ++finished;
          const std::string done = dir.File("finished.img");
          ASSERT_EQ(FinishOnCopy(d, image, done), kOk);
          const std::string digest = FileDigest(done);
          EXPECT_EQ(digest, resized) << "finishing gives another disk than the uninterrupted resize";
          if (finishedChecked.insert(digest).second) {
            ExpectTableVerifies(done);
            EXPECT_EQ(ReadMbrEntry(done).type, c.newType);
            EXPECT_EQ(ReadMbrEntry(done).size, newSize);
            ExpectVolumeIntact(done, d.disk.start, newSize, before);
          }
        } else if (boot == oldBoot) {
          state = 0;
          EXPECT_EQ(e.type, old.type);
          EXPECT_EQ(e.size, old.size) << "the entry's size is not the old volume's";
          oldJudge.ExpectClean(image, e.size, point.writesApplied == 0);
        } else if (boot == newBoot) {
          state = 2;
          EXPECT_EQ(e.type, c.newType);
          EXPECT_EQ(e.size, newSize) << "the entry's size is not the new volume's";
          newJudge.ExpectClean(image, e.size, point.writesApplied == writes.size());
        } else {
          state = last;
          ADD_FAILURE() << "no mark, and the boot sector is neither the old nor the new one";
        }
        EXPECT_GE(state, last) << "states out of order: " << state << " after " << last;
        last = std::max(last, state);
        ++seen[state];
      },
      ReplayOptions{true});
  std::printf("[ replay   ] %s: %s from %u to %u sectors: %zu writes, %zu crash points: %zu old clean, %zu marked "
              "at the %s size (%zu finished to the new volume), %zu new clean; fsck.fat and mtools read %zu + %zu "
              "states\n",
              c.name, grows ? "grow" : "shrink", old.size, newSize, writes.size(), points, seen[0], seen[1],
              markedAt == newSize ? "new" : "old", finished, seen[2], oldJudge.outsideRuns(), newJudge.outsideRuns());
  EXPECT_GT(seen[0], 1u);
  EXPECT_GT(seen[1], 0u);
  EXPECT_GT(seen[2], 0u);
}

class FatResizeCrash : public testing::TestWithParam<ResizeCrashCase> {};

TEST_P(FatResizeCrash, EveryPrefixIsTheOldVolumeTheMarkedWindowOrTheNew) { ReplayResize(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Cases, FatResizeCrash, testing::ValuesIn(ResizeCrashCases()),
                         [](const testing::TestParamInfo<ResizeCrashCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

// A grow and a shrink that both move clusters, interrupted after every write and in the middle of every
// multi-sector write. Each crash point must be one of:
//  (a) the old volume: the old type and start (a grow may already have its larger entry), and every file
//      whole in the old layout (crash_states.h);
//  (b) the new volume: the new entry and type, fsck.fat -n clean, the manifest as before;
//  (c) only while the entry carries the in-progress type 0x3C: every file's content still in the sectors
//      it had before the marked window began (fat_file_map.h), and the engine, asked to finish the
//      interrupted resize, leaves the same disk as the uninterrupted run (checked by fsck.fat -n, the
//      mtools manifest and sfdisk -V once for each distinct disk the finishing gives).
// And they come in that order: (a), then (c), then (b). A shrink's entry takes its new size last, so (b)
// also holds a new volume in the old entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>

#include "engine/engine.h"
#include "engine/result_codes.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/fat_resize/vacate_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/engine_session.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/sha256.h"

namespace {

struct Mapped {
  FileSectors file;
  std::string hash;
};

// Copies a crash image and has a fresh engine finish the interrupted resize on the copy, the user
// answering Yes. The engine's code, or -1 when no partition carries the in-progress type.
int FinishOnCopy(const ResizeDisk& d, const std::string& image, const std::string& copy) {
  CopyImage(image, copy);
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
  const std::vector<uint8_t> field = ReadBytes(image, record + 0x24, 4);
  const uint32_t journalFirst = field[0] | field[1] << 8 | field[2] << 16 | static_cast<uint32_t>(field[3]) << 24;
  struct Case {
    const char* name;
    uint64_t offset;
    int code;
  };
  const Case cases[] = {
      {"the record's checksum", record + 0x1FC, kNotSupported},
      {"the record's partition size", record + 0x010, kNotSupported},
      {"the journal's block list", (uint64_t{d.disk.start} + journalFirst) * 512 + 4, kCrcError},
      {"the journal's last byte", record - 1, kCrcError},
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

// Resizes a disk of the given shape, with data at both ends, to newCylinders, moving clusters three at a
// time, and replays every crash point of it; the outside readers read the shard's share of the states.
void ReplayResize(const ResizeDiskShape& shape, uint32_t newCylinders, uint8_t newType, ReplayShard shard) {
  TempDir dir;
  const ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("disk.img"), shape, 20);
  const uint32_t newSize = d.PartitionSizeForCylinders(newCylinders);
  VacateSettings settings(3 * (d.bytesPerCluster + 12));
  const std::string original = dir.File("original.img");
  CopyImage(d.disk.image, original);
  CrashJudge judge(original, d.disk.start, shard);
  const Manifest& before = judge.before();
  const MbrEntry old = ReadMbrEntry(original);
  const std::vector<uint8_t> oldBoot = ReadBytes(original, uint64_t{d.disk.start} * 512, 512);
  WriteRecorder recorder;
  ASSERT_EQ(ResizeOnImage(d, newSize), kOk);
  const std::vector<RecordedWrite> writes = recorder.landed();
  const std::string resized = FileDigest(d.disk.image);
  std::set<std::string> finishedChecked;
  const bool grows = newSize > old.size;

  std::vector<std::string> manifestHashes;
  for (const ManifestEntry& e : before.entries) {
    if (!e.directory) manifestHashes.push_back(e.sha256);
  }
  std::sort(manifestHashes.begin(), manifestHashes.end());

  // 0: the old volume, 1: inside the marked window, 2: the new volume.
  int last = 0;
  size_t seen[3] = {};
  std::vector<Mapped> map;  // the files' sectors in the last (a) state
  const size_t points = ReplayCrashPoints(
      original, writes,
      [&](const std::string& image, const CrashPoint& point) {
        SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " of " << writes.size()
                                        << " writes and " << point.tornSectors << " sectors of the next");
        const MbrEntry e = ReadMbrEntry(image);
        EXPECT_EQ(e.start, old.start);
        int state;
        if (e.type == 0x3C) {
          state = 1;
          EXPECT_TRUE(e.size == old.size || e.size == newSize) << e.size;
          ASSERT_FALSE(map.empty());
          for (const Mapped& m : map) {
            EXPECT_EQ(HashOfSectors(image, m.file), m.hash) << m.file.path << " lost content";
          }
          if (seen[1] == 0) ExpectDamageRefused(d, image, e.size, dir);
          const std::string finished = dir.File("finished.img");
          ASSERT_EQ(FinishOnCopy(d, image, finished), kOk);
          const std::string digest = FileDigest(finished);
          EXPECT_EQ(digest, resized) << "finishing gives another disk than the uninterrupted resize";
          if (finishedChecked.insert(digest).second) {
            ExpectTableVerifies(finished);
            EXPECT_EQ(ReadMbrEntry(finished).type, newType);
            EXPECT_EQ(ReadMbrEntry(finished).size, newSize);
            ExpectVolumeIntact(finished, d.disk.start, newSize, before);
          }
        } else if (ReadBytes(image, uint64_t{d.disk.start} * 512, 512) == oldBoot) {
          state = 0;
          EXPECT_EQ(e.type, old.type);
          EXPECT_TRUE(e.size == old.size || (grows && e.size == newSize)) << e.size;
          judge.ExpectWhole(image, old.size, point.writesApplied == 0);
          map.clear();
          std::vector<std::string> hashes;
          for (FileSectors& f : MapFileSectors(image, d.disk.start)) {
            const std::string hash = HashOfSectors(image, f);
            hashes.push_back(hash);
            map.push_back({std::move(f), hash});
          }
          std::sort(hashes.begin(), hashes.end());
          EXPECT_EQ(hashes, manifestHashes) << "the sector map reads every file as mtools does";
        } else {
          state = 2;
          EXPECT_EQ(e.type, newType);
          EXPECT_TRUE(e.size == newSize || (!grows && e.size == old.size)) << e.size;
          std::vector<std::string> hashes;
          for (const FileSectors& f : MapFileSectors(image, d.disk.start)) hashes.push_back(HashOfSectors(image, f));
          std::sort(hashes.begin(), hashes.end());
          EXPECT_EQ(hashes, manifestHashes) << "the new volume's files differ";
          if (shard.index == 0) {
            const FsckReport fsck = FsckFat(image, d.disk.start, newSize);
            EXPECT_EQ(fsck.status, 0) << fsck.output;
            const std::string differences = ManifestDifferences(before, ReadManifest(image, d.disk.start));
            EXPECT_TRUE(differences.empty()) << differences;
          }
        }
        EXPECT_GE(state, last) << "states out of order: " << state << " after " << last;
        last = std::max(last, state);
        ++seen[state];
      },
      ReplayOptions{true});
  std::printf("[ replay   ] %s from %u to %u sectors: %zu crash points over %zu writes: %zu old, %zu in the marked "
              "window, %zu new; fsck.fat and mtools read %zu old states\n",
              grows ? "grow" : "shrink", old.size, newSize, points, writes.size(), seen[0], seen[1], seen[2],
              judge.outsideRuns());
  EXPECT_GT(seen[0], 1u);
  EXPECT_GT(seen[1], 0u);
  EXPECT_GT(seen[2], 0u);
}

// Each replay runs as three tests, which share the outside readers' work between them.
class FatResizeCrash : public testing::TestWithParam<int> {};

TEST_P(FatResizeCrash, GrowThatEmptiesTheFirstClusters) {
  ReplayResize({40, 12, 16, 0x06, "-s 2"}, 36, 0x04, {GetParam(), 3});
}

TEST_P(FatResizeCrash, ShrinkThatEmptiesTheLastClusters) {
  ReplayResize({40, 20, 16, 0x06, "-s 4"}, 12, 0x01, {GetParam(), 3});
}

INSTANTIATE_TEST_SUITE_P(Shards, FatResizeCrash, testing::Range(0, 3));

}  // namespace

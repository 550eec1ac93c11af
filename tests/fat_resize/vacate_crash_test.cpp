// Vacating interrupted after every write, and in the middle of every multi-sector write: each crash point
// must leave the old layout with every file whole (crash_states.h), whichever FAT copy is believed.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <sstream>

#include "engine/result_codes.h"
#include "tests/support/fat_fixtures.h"
#include "tests/fat_resize/vacate_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

namespace {

struct ReplayTally {
  size_t points = 0, read = 0, clean = 0, fatCopiesDiffer = 0, withLostClusters = 0;
  std::set<std::string> complaints;  // each kind of finding once
};

// "Reclaimed 2 unused clusters (4096 bytes)." and the like, without the numbers.
std::string KindOf(const std::string& line) { return std::regex_replace(line, std::regex(R"(\d+)"), "N"); }

ReplayTally ReplayVacate(const std::string& original, const FatDisk& disk, const std::vector<RecordedWrite>& writes,
                         ReplayShard shard = {}) {
  CrashJudge judge(original, disk.start, shard);
  ReplayTally tally;
  tally.points = ReplayCrashPoints(
      original, writes,
      [&](const std::string& image, const CrashPoint& point) {
        SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " writes and " << point.tornSectors
                                        << " sectors of the next");
        const bool boundary = point.writesApplied == 0 || point.writesApplied == writes.size();
        const CrashVerdict v = judge.ExpectWhole(image, disk.count, boundary);
        tally.read += v.read ? 1 : 0;
        tally.clean += v.read && v.clean ? 1 : 0;
        tally.fatCopiesDiffer += v.fatCopiesDiffer ? 1 : 0;
        tally.withLostClusters += v.lostClusters != 0 ? 1 : 0;
        std::istringstream lines(v.complaints);
        for (std::string line; std::getline(lines, line);) {
          if (line.empty() || line[0] == '/') continue;  // the path a finding is about
          tally.complaints.insert(KindOf(line));
        }
      },
      ReplayOptions{true});
  std::printf("[ replay   ] %zu crash points over %zu writes: %zu with the FAT copies apart, %zu with lost clusters; "
              "fsck.fat and mtools read %zu states, %zu of the points in them, %zu clean\n",
              tally.points, writes.size(), tally.fatCopiesDiffer, tally.withLostClusters, judge.outsideRuns(), tally.read,
              tally.clean);
  for (const std::string& kind : tally.complaints) std::printf("[ replay   ]   fsck.fat found: %s\n", kind.c_str());
  return tally;
}

// The replay of every prefix runs as three tests, which share the outside readers' work between them.
class FatVacateCrash : public testing::TestWithParam<int> {};

TEST_P(FatVacateCrash, EveryPrefixKeepsEveryFile) {
  TempDir dir;
  const std::string original = dir.File("original.img"), image = dir.File("disk.img");
  BuiltVolume v = BuildSmallVolume(original);
  CopyImage(original, image);
  VacateSettings settings(2 * (v.bytesPerCluster + 12));
  WriteRecorder recorder;
  ASSERT_EQ(VacateOnImage(image, 2, 12), kOk);
  ASSERT_GT(recorder.landed().size(), 20u);
  const ReplayTally tally = ReplayVacate(original, v.disk, recorder.landed(), {GetParam(), 3});
  EXPECT_GT(tally.fatCopiesDiffer, 0u) << "the replay never stopped between two FAT copies";
  EXPECT_GT(tally.withLostClusters, 0u) << "the replay never caught a batch between its link and its free";
}

INSTANTIATE_TEST_SUITE_P(Shards, FatVacateCrash, testing::Range(0, 3));

// A FAT12 entry whose 12 bits straddle two FAT sectors links a file to a cluster that must move: the new
// link is chosen so that it changes one of the two sectors only, and a crash inside that write cannot
// leave a link made of half the old and half the new number.
TEST(FatVacateCrashFat12, LinkAcrossTwoFatSectorsChangesInOneWrite) {
  TempDir dir;
  const std::string original = dir.File("original.img"), image = dir.File("disk.img");
  FatDisk disk = MakeFatDisk(original, 4, 12, 0x01, "STRADDLE", "-s 1");
  // Clusters 2 .. 340 for the filler, 341 and 342 for the target; entry 341 lies in bytes 511 and 512.
  PutFile(original, disk.start, "FILLER.BIN", PatternContent("filler", 339 * 512));
  PutFile(original, disk.start, "TARGET.BIN", PatternContent("target", 2 * 512));
  const RawFatLayout l = ReadRawLayout(disk);
  ASSERT_EQ(l.fatBits, 12u);
  ASSERT_EQ(GetRawFat(disk, l, 341), 342u);
  // Move the target's second cluster far up by hand, as fragmentation would have put it.
  const uint32_t far = l.clusters - 20;
  WriteBytes(original, l.ClusterOffset(far), ReadBytes(original, l.ClusterOffset(342), 512));
  SetRawFat(disk, l, far, 0xFFF);
  SetRawFat(disk, l, 341, far);
  SetRawFat(disk, l, 342, 0);
  ASSERT_EQ(FsckFat(original, disk.start, disk.count).status, 0);
  CopyImage(original, image);
  VacateSettings settings(0);
  WriteRecorder recorder;
  ASSERT_EQ(VacateOnImage(image, far - 10, l.clusters + 1), kOk);
  FatDisk after{image, disk.start, disk.count};
  const uint32_t moved = GetRawFat(after, l, 341);
  EXPECT_EQ(moved % 16, far % 16) << "the link keeps its low four bits, which lie in the first sector";
  ReplayVacate(original, disk, recorder.landed());
}

}  // namespace

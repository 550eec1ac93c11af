// Vacating interrupted after every write, and in the middle of every multi-sector write.
//
// With its FAT and directory writes held for a journal (sector_staging.h), as the resize runs it, the only
// writes that reach the disk are the copies of the clusters that move, into clusters the volume does not
// use: every crash point is the old volume, clean as it stands (crash_states.h), and the held sectors laid
// over the end give the vacated volume, clean, with the range empty.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_staging.h"
#include "engine/fat/fat_table.h"
#include "engine/fat/fat_vacate.h"
#include "tests/fat_resize/vacate_fixtures.h"
#include "tests/support/crash_states.h"
#include "tests/support/disk_image.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/verifier.h"

namespace {

// Vacates first .. last of the image's FAT partition with the metadata held; *held gets the held sectors
// (absolute) and what they hold.
int VacateHeld(const std::string& image, uint32_t first, uint32_t last,
               std::map<uint32_t, std::vector<uint8_t>>* held) {
  return WithLoadedFat(image, [&](int handle, FatParms* parms) {
    pi* p = nullptr;
    if (int rc = kvLogGetPi(handle, &p)) return rc;
    SectorStaging staging(p);
    const int rc = FatVacate(handle, parms, first, last);
    for (const auto& [sector, bytes] : staging.Held()) {
      (*held)[p->StartSect + sector] = std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    return rc;
  });
}

TEST(FatVacateCrash, HeldMetadataLeavesEveryPrefixTheOldVolumeClean) {
  TempDir dir;
  const std::string original = dir.File("original.img"), image = dir.File("disk.img");
  BuiltVolume v = BuildSmallVolume(original);
  CopyImage(original, image);
  VacateSettings settings(2 * (v.bytesPerCluster + 12));
  WriteRecorder recorder;
  std::map<uint32_t, std::vector<uint8_t>> held;
  ASSERT_EQ(VacateHeld(image, 2, 12, &held), kOk);
  const std::vector<RecordedWrite> writes = recorder.landed();
  ASSERT_GT(writes.size(), 3u);
  ASSERT_FALSE(held.empty());
  CrashJudge judge(original, v.disk.start);
  const size_t points = ReplayCrashPoints(
      original, writes,
      [&](const std::string& crashed, const CrashPoint& point) {
        SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " writes and " << point.tornSectors
                                        << " sectors of the next");
        judge.ExpectClean(crashed, v.disk.count, point.writesApplied == 0 || point.writesApplied == writes.size());
      },
      ReplayOptions{true});
  std::printf("[ replay   ] %zu crash points over %zu copies of clusters; fsck.fat and mtools read %zu states\n",
              points, writes.size(), judge.outsideRuns());
  // The end, with what was held laid over it.
  for (const auto& [sector, bytes] : held) WriteBytes(image, uint64_t{sector} * 512, bytes);
  ExpectVolumeIntact(image, v.disk.start, v.disk.count, judge.before());
  EXPECT_EQ(UsedClustersOnDisk(FatDisk{image, v.disk.start, v.disk.count}, 2, 12), 0u);
}

// A FAT12 entry whose 12 bits straddle two FAT sectors links a file to a cluster that must move: the new
// link is chosen so that it changes one of the two sectors only, and a crash inside that write cannot
// leave a link made of half the old and half the new number: through either FAT copy, at every crash
// point, every file reads back whole.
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
  std::map<std::string, std::string> before;
  for (const FileSectors& f : MapFileSectors(original, disk.start)) before[f.path] = HashOfSectors(original, f);
  ReplayCrashPoints(
      original, recorder.landed(),
      [&](const std::string& crashed, const CrashPoint& point) {
        SCOPED_TRACE(testing::Message() << "after " << point.writesApplied << " writes and " << point.tornSectors
                                        << " sectors of the next");
        for (uint32_t copy = 0; copy < l.fats; ++copy) {
          std::map<std::string, std::string> now;
          for (const FileSectors& f : MapFileSectors(crashed, disk.start, copy)) {
            now[f.path] = HashOfSectors(crashed, f);
          }
          EXPECT_EQ(now, before) << "through FAT copy " << copy + 1;
        }
      },
      ReplayOptions{true});
}

}  // namespace

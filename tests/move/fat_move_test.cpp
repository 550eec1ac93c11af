// The FAT-aware copy on volumes that test its arithmetic: a bad cluster the source already marks, which the
// move leaves behind on its sector; a volume labelled FAT16 with 4,085 clusters, whose FAT must stay 16
// bits wide; and file-system sectors of 1,024 bytes, whose units must not mix with the disk's sectors.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "engine/fat/fat_vacate.h"
#include "tests/move/move_checks.h"
#include "tests/move/move_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_fat.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/verifier.h"

namespace {

using D = MoveDisk;

uint32_t DataStartSector(const RawFatLayout& l) { return static_cast<uint32_t>((l.DataOffset() - l.volume) / 512); }

void ExpectVolume(const std::string& image, uint32_t start, const Manifest& before, uint32_t fatBits) {
  FsckReport fsck = FsckFat(image, start, D::kPrimarySize);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(fsck.fatBits, fatBits);
  EXPECT_EQ(ManifestDifferences(before, ReadManifest(image, start)), "");
}

int Move(const std::string& image, const PlannedMove& m) {
  ResetUi();
  EngineSession engine({image});
  EXPECT_EQ(engine.openCode(), kOk);
  pi* p = RecordAt(engine, m.from);
  EXPECT_NE(p, nullptr);
  return p != nullptr ? enMove(p, m.to) : -1;
}

TEST(FatMove, ABadClusterOfTheSourceStaysWithItsSectorAndItsNewClusterIsEmptied) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Fat16, {"P1"}, false);
  const PlannedMove m = PlanMove(Target::Primary, true, true);
  const FatDisk old{disk.image, D::kP1, D::kPrimarySize};
  RawFatLayout l = ReadRawLayout(old);
  // One sector per cluster: after the move the sector of old cluster c belongs to cluster c - distance.
  ASSERT_EQ(l.sectorsPerCluster, 1u);
  const uint32_t distance = m.to - m.from;
  const uint32_t landsOn = 12;
  const uint32_t bad = landsOn + distance;
  ASSERT_NE(GetRawFat(old, l, landsOn), 0u) << "the cluster it lands on should hold data";
  ASSERT_EQ(GetRawFat(old, l, bad), 0u);
  SetRawFat(old, l, bad, 0xFFF7);
  const Manifest before = ManifestWithoutDualBoot(disk.image, D::kP1);

  ASSERT_EQ(Move(disk.image, m), kOk);
  const FatDisk moved{disk.image, m.to, D::kPrimarySize};
  RawFatLayout n = ReadRawLayout(moved);
  EXPECT_EQ(GetRawFat(moved, n, landsOn), 0xFFF7u) << "the cluster on the bad sector is not marked";
  EXPECT_EQ(GetRawFat(moved, n, bad), 0u) << "the old mark did not leave with its sector";
  FsckReport fsck = FsckFat(disk.image, m.to, D::kPrimarySize);
  EXPECT_EQ(fsck.status, 0) << fsck.output;
  EXPECT_EQ(ManifestDifferences(before, ManifestWithoutDualBoot(disk.image, m.to)), "");
}

TEST(FatMove, AFat16VolumeOf4085ClustersKeepsItsSixteenBitFat) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
  WriteMoveTable(disk.image, false, 0x04, 0x07);
  MkfsFat(disk.image, D::kP1, 4192, 16, "EDGE", "-s 1 -R 1 -r 512 -h " + std::to_string(D::kP1));
  const FatDisk v{disk.image, D::kP1, D::kPrimarySize};
  RawFatLayout l = ReadRawLayout(v);
  // Cut the volume to 4,085 clusters: the smallest count a 16-bit FAT may have beside a FAT16 label.
  PutRaw16(disk.image, l.volume + 19, static_cast<uint16_t>(DataStartSector(l) + 4085));
  ASSERT_EQ(ReadRawLayout(v).clusters, 4085u);
  PutFile(disk.image, D::kP1, "ONE.TXT", std::string(70000, 'a'));
  MakeDir(disk.image, D::kP1, "SUB");
  PutFile(disk.image, D::kP1, "SUB/TWO.TXT", std::string(900000, 'b'));
  const Manifest before = ReadManifest(disk.image, D::kP1);
  ExpectVolume(disk.image, D::kP1, before, 16);

  for (bool towardEnd : {true, false}) {
    SCOPED_TRACE(towardEnd ? "toward the end" : "back toward the start");
    PlannedMove m = PlanMove(Target::Primary, true, true);
    if (!towardEnd) std::swap(m.from, m.to);
    ASSERT_EQ(Move(disk.image, m), kOk);
    ExpectVolume(disk.image, m.to, before, 16);
  }
}

TEST(FatMove, FileSystemSectorsOfTwoDiskSectorsMoveInTheirOwnUnits) {
  TempDir dir;
  const BuiltDisk disk = BuildMoveDisk(dir.File("disk.img"), Content::Raw, {}, false);
  WriteMoveTable(disk.image, false, 0x04, 0x07);
  // mkfs.fat counts the offset in the volume's own sectors.
  RunShell("mkfs.fat -F 16 -S 1024 -s 1 -n WIDE --offset " + std::to_string(D::kP1 / 2) + " " + Quote(disk.image) +
           " " + std::to_string(D::kPrimarySize / 2) + " >/dev/null 2>&1");
  PutFile(disk.image, D::kP1, "ONE.TXT", std::string(300000, 'x'));
  MakeDir(disk.image, D::kP1, "SUB");
  PutFile(disk.image, D::kP1, "SUB/TWO.TXT", std::string(1500000, 'y'));
  const Manifest before = ReadManifest(disk.image, D::kP1);
  ASSERT_EQ(FsckFat(disk.image, D::kP1, D::kPrimarySize).bytesPerSector, 1024u);

  // Such volumes are only checked and shown by the front ends; the engine still moves them correctly.
  for (bool overlapping : {true, false}) {
    for (bool towardEnd : {true, false}) {
      SCOPED_TRACE(testing::Message() << (towardEnd ? "toward the end" : "toward the start")
                                      << (overlapping ? ", overlapping" : ", disjoint"));
      PlannedMove m = PlanMove(Target::Primary, towardEnd, overlapping);
      TempDir run;
      const std::string image = run.File("disk.img");
      CopyImage(disk.image, image);
      ASSERT_EQ(Move(image, m), kOk);
      ExpectVolume(image, m.to, before, 16);
      EXPECT_EQ(HiddenSectors(image, m.to), m.to);
    }
  }
}

}  // namespace

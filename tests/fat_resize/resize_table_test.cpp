// FAT partitions grown and shrunk in place on images made by fdisk, mkfs.fat and mtools; each ends with the
// verifier: sfdisk --dump, fsck.fat -n on the new partition, and the mtools manifest as before.
#include <gtest/gtest.h>

#include "engine/api/engine.h"
#include "engine/api/result_codes.h"
#include "tests/fat_resize/resize_fixtures.h"
#include "tests/support/classic_disk.h"
#include "tests/support/disk_image.h"
#include "tests/support/engine_session.h"
#include "tests/support/raw_fat.h"
#include "tests/support/recording_disk.h"
#include "tests/support/scripted_ui.h"

namespace {

struct SizeCase {
  const char* what;
  uint32_t cylinders;  // the new size in whole cylinders
  ResizeExpectation expect;  // size filled in from the cylinders
};

// Resizes copies of one original through enResize, one case after the other.
void RunSizeCases(const ResizeDisk& original, const std::vector<SizeCase>& cases) {
  const Manifest before = ReadManifest(original.disk.image, original.disk.start);
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ResizeDisk d = original;
    d.disk.image = dir.File("disk.img");
    d.argument = d.argument.replace(0, original.disk.image.size(), d.disk.image);
    CopyImage(original.disk.image, d.disk.image);
    ResizeExpectation e = c.expect;
    e.size = d.PartitionSizeForCylinders(c.cylinders);
    ASSERT_EQ(ResizeOnImage(d, e.size), kOk);
    ExpectResized(d, e, before);
  }
}

TEST(FatResize, RichFat16VolumeGrowsAndShrinks) {
  TempDir dir;
  // 2 KiB clusters; the data sits at the start, where a grown FAT needs room.
  const ResizeDisk d = RichResizeDisk(dir.File("rich16.img"), {"FAT16", 16, 0x06, 20, 4}, 80);
  RunSizeCases(d, {
                      {"grown past 65,535 sectors: the FAT covers the first clusters", 70, {0, 0x06, 16}},
                      {"grown by one cylinder", 21, {0, 0x04, 16}},
                      {"shrunk, still FAT16", 17, {0, 0x04, 16}},
                      {"shrunk below 4,085 clusters", 12, {0, 0x01, 12}},
                  });
}

TEST(FatResize, RichFat12VolumeGrowsAndShrinks) {
  TempDir dir;
  const ResizeDisk d = RichResizeDisk(dir.File("rich12.img"), {"FAT12", 12, 0x01, 4, 2}, 16);
  RunSizeCases(d, {
                      {"grown and still FAT12", 7, {0, 0x01, 12}},
                      {"shrunk to 3 cylinders", 3, {0, 0x01, 12}},
                  });
}

TEST(FatResize, DataAtBothEndsMovesOutOfTheCutAndTheSystemArea) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("ends16.img"), {80, 30, 16, 0x06, "-s 4"}, 24);
  RunSizeCases(d, {
                      {"shrunk: the tail moves down", 18, {0, 0x04, 16}},
                      {"grown: the head moves out of the new FAT", 70, {0, 0x06, 16}},
                  });
  ResizeDisk d12 = MakeDiskWithDataAtBothEnds(dir.File("ends12.img"), {12, 6, 12, 0x01, "-s 2"}, 24);
  RunSizeCases(d12, {
                        {"FAT12 shrunk", 4, {0, 0x01, 12}},
                        {"FAT12 grown", 7, {0, 0x01, 12}},
                    });
}

TEST(FatResize, RootDirectoriesFullSmallAndLarge) {
  TempDir dir;
  ResizeDisk full = MakeResizeDisk(dir.File("full.img"), {40, 20, 16, 0x06, "-s 4"});
  std::vector<std::pair<std::string, uint64_t>> files;
  // With the label and one directory, 510 files fill the 512 entries.
  for (int i = 0; i < 510; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%03d.TXT", i);
    files.push_back({name, 10 + i});
  }
  FillVolume({PutFilesCommand(full, "::/", files), "mmd -i " + Quote(MtoolsImage(full.disk.image, full.disk.start)) +
                                                       " ::/LASTDIR"});
  RunSizeCases(full, {{"a full root, grown", 36, {0, 0x04, 16}}, {"a full root, shrunk", 17, {0, 0x04, 16}}});

  // A 112-entry root (as on a diskette) becomes a 512-entry one: the root grows while the partition shrinks.
  ResizeDisk small = MakeDiskWithDataAtBothEnds(dir.File("root112.img"), {12, 8, 12, 0x01, "-s 2 -r 112"}, 24);
  RunSizeCases(small, {{"a 112-entry root, shrunk", 5, {0, 0x01, 12}}});
  EXPECT_EQ(ReadRawLayout(small.disk).rootEntries, 112u);
}

TEST(FatResize, FatWidthFollowsTheClusterCount) {
  TempDir dir;
  // A media byte of 0xF0: entry 0 of a 12-bit FAT (0xFF0) is no end mark, so the 16-bit one must be built
  // from the media byte, not widened from the old entry.
  ResizeDisk media = MakeDiskWithDataAtBothEnds(dir.File("media.img"), {80, 4, 12, 0x01, "-s 2 -M 0xF0"}, 24);
  RunSizeCases(media, {{"FAT12 with media 0xF0 grown to FAT16", 12, {0, 0x04, 16}}});
  {
    TempDir caseDir;
    ResizeDisk d = media;
    d.disk.image = d.argument = caseDir.File("disk.img");
    CopyImage(media.disk.image, d.disk.image);
    ASSERT_EQ(ResizeOnImage(d, d.PartitionSizeForCylinders(12)), kOk);
    const FatDisk volume{d.disk.image, d.disk.start, d.PartitionSizeForCylinders(12)};
    const RawFatLayout l = ReadRawLayout(volume);
    for (uint32_t copy = 0; copy < 2; ++copy) {
      EXPECT_EQ(GetRawFat(volume, l, 0, copy), 0xFFF0u);
      EXPECT_EQ(GetRawFat(volume, l, 1, copy), 0xFFFFu);
    }
  }

  ResizeDisk d12 = MakeDiskWithDataAtBothEnds(dir.File("w12.img"), {80, 4, 12, 0x01, "-s 2"}, 24);
  RunSizeCases(d12, {{"FAT12 grown past 4,086 clusters and 65,535 sectors", 70, {0, 0x06, 16}},
                     {"FAT12 grown to a FAT16 under 32 MiB", 9, {0, 0x04, 16}}});
  ResizeDisk d16 = MakeDiskWithDataAtBothEnds(dir.File("w16.img"), {40, 20, 16, 0x06, "-s 1"}, 24);
  RunSizeCases(d16, {{"FAT16 shrunk to FAT12", 3, {0, 0x01, 12}}});
}

TEST(FatResize, HiddenTypesStayHidden) {
  struct Case {
    uint8_t type;
    int fatBits;
    uint32_t newCylinders;
    uint8_t expected;
  };
  const Case cases[] = {{0x14, 16, 75, 0x16}, {0x16, 16, 17, 0x14}, {0x11, 12, 3, 0x11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << std::hex << int{c.type});
    TempDir dir;
    ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("hidden.img"),
                                  {80, c.fatBits == 12 ? 5u : 30u, c.fatBits, c.type, c.fatBits == 12 ? "-s 2" : "-s 4"}, 20);
    RunSizeCases(d, {{"resized", c.newCylinders, {0, c.expected, static_cast<uint32_t>(c.fatBits)}}});
  }
}

// A logical partition: its entry lives in its own extended boot record, and growing past the extended
// partition's end grows that one first.
TEST(FatResize, LogicalPartitionGrowsAndShrinks) {
  using D = ClassicDisk;
  struct Case {
    const char* what;
    uint32_t endCylinder;
    uint8_t type;
  };
  const Case cases[] = {{"grown into the free cylinders of the extended partition", 109, 0x04},
                        {"grown past the extended partition's end", 125, 0x04},
                        {"shrunk", 80, 0x01}};
  TempDir dir;
  const std::string original = dir.File("classic.img");
  BuildClassicDisk(original);
  const Manifest before = ReadManifest(original, D::kL6Start);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir caseDir;
    const std::string image = caseDir.File("disk.img");
    CopyImage(original, image);
    const uint32_t size = c.endCylinder * D::kCyl - D::kL6Start;
    {
      ResetUi();
      EngineSession engine({image});
      ASSERT_EQ(engine.openCode(), kOk);
      pi* p = nullptr;
      for (pi* q : engine.all(0)) {
        if (q->StartSect == D::kL6Start && q->FsKind != kKindEpbr) p = q;
      }
      ASSERT_NE(p, nullptr);
      ASSERT_EQ(enResize(p, size), kOk);
    }
    bool found = false;
    for (const DumpEntry& e : SfdiskDump(image)) {
      if (e.number != 6) continue;
      found = true;
      EXPECT_EQ(e.start, D::kL6Start);
      EXPECT_EQ(e.size, size);
      EXPECT_EQ(e.type, c.type);
    }
    EXPECT_TRUE(found);
    ExpectVolumeIntact(image, D::kL6Start, size, before);
    // The other volumes are untouched.
    EXPECT_EQ(FsckFat(image, D::kL5Start, D::kL5Size).status, 0);
  }
}

// 2 heads and 8 sectors make cylinders of 16 sectors; cylinder 1024 starts at sector 16,384.
TEST(FatResize, PartitionAcrossCylinder1024With2x8Geometry) {
  TempDir dir;
  ResizeDisk d = MakeDiskWithDataAtBothEnds(dir.File("small-geometry.img"), {3000, 1500, 16, 0x06, "-s 1", 2, 8}, 30);
  RunSizeCases(d, {{"grown further past cylinder 1023", 2200, {0, 0x04, 16}},
                   {"shrunk, still past it", 1100, {0, 0x04, 16}}});
}

}  // namespace

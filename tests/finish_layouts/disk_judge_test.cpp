// The judge of the layout table, on a disk as it was made and on copies damaged one way each: the disk is
// the one before the change and sound, and each damage a crash point could leave is named.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/finish_layouts/disk_judge.h"
#include "tests/finish_layouts/layout_disks.h"
#include "tests/support/fat_file_map.h"
#include "tests/support/fat_fixtures.h"
#include "tests/support/raw_fat.h"
#include "tests/support/raw_table.h"

namespace {

void FlipByte(const std::string& image, uint64_t offset) {
  WriteBytes(image, offset, {static_cast<uint8_t>(ReadBytes(image, offset, 1)[0] ^ 0x5A)});
}

// The first sector of the volume's range that holds content's first sector.
uint64_t SectorHolding(const std::string& image, const Place& place, const std::string& content) {
  const std::vector<uint8_t> first(content.begin(), content.begin() + 512);
  for (uint64_t s = place.start; s < place.End(); ++s) {
    if (ReadBytes(image, s * 512, 512) == first) return s;
  }
  ADD_FAILURE() << "the content is nowhere in the volume";
  return place.start;
}

TEST(DiskJudge, NamesEachDamage) {
  TempDir dir;
  const LayoutDisk disk = BuildLayoutDisk(dir, Layout::CylinderGrid, Variant::HpfsL2);
  ASSERT_FALSE(HasFatalFailure());
  DiskJudge judge(disk, disk.image, {});
  const DiskVerdict sound = judge.Judge(disk.image);
  EXPECT_EQ(sound.table, TableIs::Old);
  EXPECT_EQ(sound.faults, "");

  const Place p1 = disk.Named("P1").place, l2 = disk.Named("L2").place;
  struct Damage {
    const char* name;
    std::function<void(const std::string& image)> damage;
    const char* named;  // what the judge must say
  };
  const Damage damages[] = {
      {"a byte of a FAT file",
       [&](const std::string& image) {
         for (const FileSectors& f : MapFileSectors(image, p1.start)) {
           if (f.path == "/DATA/ALPHA.BIN") FlipByte(image, f.sectors.front() * 512 + 7);
         }
       },
       "the volume at 8064: its files read back differently"},
      {"a cluster in use that no file reaches",
       [&](const std::string& image) {
         const FatDisk fat{image, p1.start, p1.size};
         const RawFatLayout l = ReadRawLayout(fat);
         SetRawFat(fat, l, l.clusters, 0xFFFF);
       },
       "1 lost clusters"},
      {"a byte of an HPFS file",
       [&](const std::string& image) {
         FlipByte(image, SectorHolding(image, l2, PatternContent("L2alpha", 512)) * 512 + 100);
       },
       "/DATA/ALPHA.BIN: 180000 bytes, content"},
      {"an HPFS volume larger than its entry",
       [&](const std::string& image) {
         const uint64_t field = (uint64_t{l2.start} + 16) * 512 + 0x10;
         const uint32_t sects = l2.size + 8;
         WriteBytes(image, field, {static_cast<uint8_t>(sects), static_cast<uint8_t>(sects >> 8),
                                   static_cast<uint8_t>(sects >> 16), static_cast<uint8_t>(sects >> 24)});
       },
       "sectors in an entry of"},
      {"the primary partition's entry one cylinder shorter",
       [&](const std::string& image) {
         const std::vector<uint8_t> mbr = ReadBytes(image, 0, 512);
         std::vector<RawEntry> entries;
         for (int slot = 0; slot < 2; ++slot) {
           const uint8_t* e = mbr.data() + 446 + 16 * slot;
           const uint32_t start = e[8] | e[9] << 8 | e[10] << 16 | static_cast<uint32_t>(e[11]) << 24;
           const uint32_t size = e[12] | e[13] << 8 | e[14] << 16 | static_cast<uint32_t>(e[15]) << 24;
           entries.push_back(RawPart(e[4], start, slot == 0 ? size - 16 * 63 : size));
         }
         WriteRawTable(image, 0, entries, RawGeometry{16, 63});
       },
       "neither the one before the change nor the one after it"},
  };
  // Told that every sector may have been written, and not told: the judge reads every volume.
  WrittenSectors all;
  all.Add(0, disk.plan.diskSects);
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    const std::string damaged = dir.File("damaged.img");
    CopyImage(disk.image, damaged);
    d.damage(damaged);
    for (const WrittenSectors* written : std::vector<const WrittenSectors*>{nullptr, &all}) {
      const DiskVerdict v = judge.Judge(damaged, written);
      EXPECT_NE(v.faults.find(d.named), std::string::npos) << v.faults;
    }
  }
}

// Written sectors join into ranges; a range touches what it shares a sector with, and nothing else.
TEST(WrittenSectors, TouchWhatTheyShareASectorWith) {
  WrittenSectors w;
  EXPECT_FALSE(w.Touch(0, 1000));
  w.Add(100, 10);
  w.Add(120, 10);
  w.Add(90, 5);
  EXPECT_TRUE(w.Touch(109, 110));
  EXPECT_FALSE(w.Touch(110, 120));
  EXPECT_FALSE(w.Touch(95, 100));
  EXPECT_TRUE(w.Touch(94, 95));
  EXPECT_FALSE(w.Touch(130, 200));
  w.Add(105, 20);  // joins [100, 110) and [120, 130)
  EXPECT_TRUE(w.Touch(112, 113));
  EXPECT_TRUE(w.Touch(0, 91));
  EXPECT_FALSE(w.Touch(0, 90));
}

}  // namespace

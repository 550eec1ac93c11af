/*
 * Tests how a disk's cylinder, head and sector shape is worked out. InferGeometryFromTable reads
 * the shape back from the end addresses of the partition entries in sector 0. BiosTranslation
 * picks heads from the size alone, and GeometryOf counts whole cylinders. ChooseGeometry prefers a
 * given shape, then the table, then the BIOS translation. Tables come either from fdisk and sfdisk
 * run on sparse images or from PutEntry writing raw entries into a 512-byte array.
 */
#include "engine/host/geometry.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/base/le.h"
#include "tests/host/host_test_support.h"
#include "tests/support/disk_image.h"

namespace sorvane::host {
namespace {


constexpr uint64_t kMiB = 1024 * 1024;

// A classic cylinder-aligned table made by fdisk: a 3-cylinder primary, an extended partition over the
// rest of the disk and a 2-cylinder logical partition in it.
void PartitionWithFdisk(const std::string& image, int heads, int sects, uint32_t cylinders) {
  // Cylinder numbers are inclusive: the primary covers cylinders 0 to 2, the extended runs to the
  // last whole cylinder, and the logical sits at 3 to 4 inside it.
  FdiskClassic(image, heads, sects, {{'p', 0, 2}, {'e', 3, cylinders - 1}, {'l', 3, 4}});
}

TEST(GeometryTest, ClassicTablesGiveTheGeometryTheyWereMadeWith) {
  struct Case {
    int heads;
    int sects;
    uint64_t megabytes;  // chosen so that the BIOS translation would give another geometry
  };
  const Case cases[] = {
      {64, 32, 64},
      {255, 63, 100},
      {2, 8, 12},    // cylinder 1024 lies inside: the extended entry's end address is capped
      {16, 63, 545}, // the same with a capped 1023/15/63
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.heads) + "/" + std::to_string(c.sects));
    const std::string image = dir.File("classic.img");
    // For example, 64 MiB is 131072 sectors, and 64 heads x 32 sectors makes 2048-sector
    // cylinders, so there are 64 cylinders; integer division drops any trailing partial cylinder.
    const uint32_t sectors = static_cast<uint32_t>(c.megabytes * kMiB / 512);
    MakeSparseImage(image, c.megabytes * kMiB);
    PartitionWithFdisk(image, c.heads, c.sects, sectors / (c.heads * c.sects));
    const std::vector<uint8_t> sector0 = ReadBytes(image, 0, 512);
    ASSERT_EQ(sector0.size(), 512u);

    HeadsAndSectors found;
    ASSERT_TRUE(InferGeometryFromTable(sector0.data(), &found));
    EXPECT_EQ(found.Heads, c.heads);
    EXPECT_EQ(found.SectsPerTrack, c.sects);

    const DiskGeometry geometry = ChooseGeometry(sectors, {}, sector0.data());
    EXPECT_EQ(geometry.Heads, c.heads);
    EXPECT_EQ(geometry.SectsPerTrack, c.sects);
    EXPECT_EQ(geometry.Cylinders, sectors / (c.heads * c.sects));
    // Guards the test itself: if the BIOS translation gave the same heads, ChooseGeometry could
    // pass without using the table at all.
    EXPECT_NE(BiosTranslation(sectors).Heads, c.heads);
  }
}

TEST(GeometryTest, AlignedTableWithoutCylinderEndsFallsBackToTheBiosTranslation) {
  TempDir dir;
  const std::string image = dir.File("aligned.img");
  MakeSparseImage(image, 600 * kMiB);
  // sfdisk places these starts and sizes on 2048-sector boundaries rather than on cylinders, and
  // the extended partition with no size runs to the disk's end; the test expects no shape to be
  // inferred from them.
  RunShell("printf 'start=2048, size=100MiB, type=6\\nstart=206848, type=5\\n' | sfdisk -q " + Quote(image));
  const std::vector<uint8_t> sector0 = ReadBytes(image, 0, 512);
  HeadsAndSectors found;
  EXPECT_FALSE(InferGeometryFromTable(sector0.data(), &found));
  const DiskGeometry geometry = ChooseGeometry(600 * 2048, {}, sector0.data());
  EXPECT_EQ(geometry.Heads, 32);  // 600 MiB lies between 504 and 1008 MiB
  EXPECT_EQ(geometry.SectsPerTrack, 63);
  // 1228800 sectors / 2016 per cylinder leaves 609 whole cylinders.
  EXPECT_EQ(geometry.Cylinders, 600 * 2048 / (32 * 63));
}

// Writes a table entry that ends at the CHS address (cyl, head, sect) and covers [start, start + size).
void PutEntry(std::array<uint8_t, 512>* sector0, int slot, uint32_t cyl, uint32_t head, uint32_t sect,
              uint32_t start, uint32_t size) {
  // Entries are 16 bytes each from offset 446 of sector 0; byte 5 is the end head, bytes 6 and 7
  // the end sector and cylinder, and bytes 8 and 12 the first sector and the sector count, both
  // little-endian.
  uint8_t* entry = sector0->data() + 446 + 16 * slot;
  PutU8(entry, 4, 0x06);
  PutU8(entry, 5, static_cast<uint8_t>(head));
  // The sector takes the low six bits of byte 6, and cylinder bits 8 and 9 go to its top two bits.
  // For cylinder 1023 and sector 63, (1023 >> 2) & 0xC0 is 0xC0, so byte 6 is 0xFF, and byte 7
  // takes the low eight bits, also 0xFF.
  PutU8(entry, 6, static_cast<uint8_t>(sect | ((cyl >> 2) & 0xC0)));
  PutU8(entry, 7, static_cast<uint8_t>(cyl));
  PutLe32(entry, 8, start);
  PutLe32(entry, 12, size);
}

std::array<uint8_t, 512> EmptyTable() {
  std::array<uint8_t, 512> sector0{};
  // Bytes 510 and 511 are the table signature; the "no table signature" case clears byte 511 to
  // show that inference needs them.
  sector0[510] = 0x55;
  sector0[511] = 0xAA;
  return sector0;
}

TEST(GeometryTest, EntriesMustEndOnACylinderAndAgree) {
  // 16 heads x 63 sectors: a cylinder is 1008 sectors. Cylinder c ends at sector 1008 (c + 1) - 1.
  const auto endsAtCylinder16x63 = [](std::array<uint8_t, 512>* t, int slot, uint32_t first, uint32_t last) {
    // The entry starts one track in (63 sectors) and its size is shortened to match, so it ends on
    // the last sector of cylinder last. For first 0 and last 9, start 63 and size 10017 end at
    // sector 10079 = 1008 x 10 - 1, which is exactly CHS 9/15/63 under 16 x 63.
    PutEntry(t, slot, last, 15, 63, first * 1008 + 63, (last + 1 - first) * 1008 - 63);
  };
  struct Case {
    const char* what;
    std::function<void(std::array<uint8_t, 512>*)> fill;
    bool inferred;
  };
  // In the capped cases the CHS cylinder stops at 1023. In the first, 63 + 2000 x 1008 - 63 ends
  // on the last sector of cylinder 1999 and is accepted. In the second, the entry ends at 4002047,
  // and 4002048 is no multiple of 255 x 63 = 16065, so it is refused. Head 255 would mean 256
  // heads, and CHS sectors count from 1, so sector 0 cannot end a track.
  const Case cases[] = {
      {"one consistent entry", [&](auto* t) { endsAtCylinder16x63(t, 0, 0, 9); }, true},
      {"two agreeing entries",
       [&](auto* t) {
         endsAtCylinder16x63(t, 0, 0, 9);
         endsAtCylinder16x63(t, 1, 10, 19);
       },
       true},
      {"a consistent entry beside one whose address does not match its sectors",
       [&](auto* t) {
         endsAtCylinder16x63(t, 0, 0, 9);
         // Under 16 x 63 this address is sector 20159, but 10080 + 5000 - 1 is 15079; the test
         // expects this entry to be passed over, with the first one alone deciding.
         PutEntry(t, 1, 19, 15, 63, 10 * 1008, 5000);
       },
       true},
      {"a capped end address on a whole cylinder",
       [&](auto* t) { PutEntry(t, 0, 1023, 15, 63, 63, 2000 * 1008 - 63); }, true},
      {"entries that disagree",
       [&](auto* t) {
         endsAtCylinder16x63(t, 0, 0, 9);
         // Under 32 x 32 the address 19/31/32 is (19 x 32 + 31) x 32 + 31 = 20479, the entry's own
         // last sector. The entry is therefore consistent by itself, yet it implies a second
         // shape.
         PutEntry(t, 1, 19, 31, 32, 10 * 1024, 10 * 1024);  // ends on a cylinder of 32 x 32
       },
       false},
      {"an end address that does not match the sectors", [&](auto* t) { PutEntry(t, 0, 9, 15, 63, 63, 5000); },
       false},
      {"a capped end address off a whole cylinder", [&](auto* t) { PutEntry(t, 0, 1023, 254, 63, 2048, 4000000); },
       false},
      {"head 255", [&](auto* t) { PutEntry(t, 0, 9, 255, 63, 63, 10 * 256 * 63 - 63); }, false},
      {"sector 0", [&](auto* t) { PutEntry(t, 0, 9, 15, 0, 63, 1000); }, false},
      {"an empty table", [](auto*) {}, false},
      {"no table signature",
       [&](auto* t) {
         endsAtCylinder16x63(t, 0, 0, 9);
         (*t)[511] = 0;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<uint8_t, 512> sector0 = EmptyTable();
    c.fill(&sector0);
    HeadsAndSectors found;
    ASSERT_EQ(InferGeometryFromTable(sector0.data(), &found), c.inferred);
    if (c.inferred) {
      EXPECT_EQ(found.Heads, 16);
      EXPECT_EQ(found.SectsPerTrack, 63);
    }
  }
}

TEST(GeometryTest, BiosTranslationBySize) {
  const struct {
    uint64_t sectors;
    uint16_t heads;
  } cases[] = {
      {1, 16},
      {1024ull * 16 * 63, 16},  // 504 MiB
      {1024ull * 16 * 63 + 1, 32},
      {1024ull * 32 * 63, 32},  // 1008 MiB
      {1024ull * 32 * 63 + 1, 64},
      {1024ull * 64 * 63, 64},  // 2016 MiB
      {1024ull * 64 * 63 + 1, 128},
      {1024ull * 128 * 63, 128},  // 4032 MiB
      {1024ull * 128 * 63 + 1, 255},
      {0xFFFFFFFFull, 255},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectors);
    // Heads double at each 1024 x 63 x heads boundary, from 16 up to 128; anything above 1024 x
    // 128 x 63 sectors gets 255, and sectors per track stay 63.
    const HeadsAndSectors shape = BiosTranslation(c.sectors);
    EXPECT_EQ(shape.Heads, c.heads);
    EXPECT_EQ(shape.SectsPerTrack, 63);
  }
}

TEST(GeometryTest, OnlyWholeCylindersCountAndAtMost65535) {
  const struct {
    uint32_t sectors;
    HeadsAndSectors shape;
    uint16_t cylinders;
  } cases[] = {
      {1008 * 10 + 1007, {16, 63}, 10},
      {1007, {16, 63}, 0},
      {65535u * 16, {2, 8}, 65535},
      {65536u * 16, {2, 8}, 65535},
      {0xFFFFFFFFu, {255, 63}, 65535},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sectors);
    // 1008 x 10 + 1007 is one sector short of eleven cylinders, so the partial one is dropped;
    // 0xFFFFFFFF / 16065 is 267349, which is capped to 65535.
    const DiskGeometry geometry = GeometryOf(c.sectors, c.shape);
    EXPECT_EQ(geometry.Cylinders, c.cylinders);
    EXPECT_EQ(geometry.Heads, c.shape.Heads);
    EXPECT_EQ(geometry.SectsPerTrack, c.shape.SectsPerTrack);
  }
}

TEST(GeometryTest, AGivenGeometryWinsOverTheTable) {
  std::array<uint8_t, 512> sector0 = EmptyTable();
  // The table's entry implies 16 x 63, yet the given 4 x 17 wins, giving 20000 / 68 = 294
  // cylinders.
  PutEntry(&sector0, 0, 9, 15, 63, 63, 10 * 1008 - 63);
  const DiskGeometry geometry = ChooseGeometry(20000, {4, 17}, sector0.data());
  EXPECT_EQ(geometry.Heads, 4);
  EXPECT_EQ(geometry.SectsPerTrack, 17);
  EXPECT_EQ(geometry.Cylinders, 20000 / (4 * 17));
  EXPECT_EQ(ChooseGeometry(20000, {}, nullptr).Heads, 16);  // no first sector: BIOS translation
}

}  // namespace
}  // namespace sorvane::host

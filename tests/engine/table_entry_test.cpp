// The byte views of a partition-table entry and of its cylinder-head-sector addresses: the ten-bit
// cylinder split over two bytes, the placeholder past cylinder 1023, and an entry written in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/base/chs_address.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/table_entry.h"

namespace {

TEST(ChsAddress, TableBytesForSectors) {
  struct Case {
    const char* what;
    uint64_t sector;
    ChsShape shape;
    // For example, cylinder 256 (0x100) puts bit 8 into bit 6 of the sector byte, so with sector 1
    // that byte is 0x41. Cylinder 513 (0x201) sets bit 7, so sector 5 gives 0x85 and the low byte
    // is 1.
    std::array<uint8_t, 3> bytes;  // head, sector with cylinder bits 8-9, cylinder bits 0-7
  };
  const Case cases[] = {
      {"the MBR", 0, {16, 63}, {0, 1, 0}},
      {"last sector of the first cylinder", 1007, {16, 63}, {15, 63, 0}},
      {"cylinder 255", 255 * 1008, {16, 63}, {0, 1, 0xFF}},
      {"cylinder 256: bit 8 in bit 6", 256 * 1008, {16, 63}, {0, 0x41, 0}},
      {"cylinder 513, head 3, sector 5: bit 9 in bit 7", (513 * 16 + 3) * 63 + 4, {16, 63}, {3, 0x85, 1}},
      {"last sector of cylinder 1023", 1024 * 1008 - 1, {16, 63}, {15, 0xFF, 0xFF}},
      {"cylinder 1024: the placeholder", 1024 * 1008, {16, 63}, {15, 0xFF, 0xFF}},
      {"far past cylinder 1023 on 255 heads", 0xFFFFFFFFull, {255, 63}, {254, 0xFF, 0xFF}},
      {"placeholder of a 32-sector track", 2000 * 64 * 32, {64, 32}, {63, 0xE0, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The fourth byte, 0xAB, is a sentinel that catches a write of more than three bytes.
    std::array<uint8_t, 4> bytes{0, 0, 0, 0xAB};
    PutChs(bytes.data(), 0, TableChs(c.sector, c.shape));
    EXPECT_EQ((std::array<uint8_t, 3>{bytes[0], bytes[1], bytes[2]}), c.bytes);
    EXPECT_EQ(bytes[3], 0xAB) << "wrote past the address";
    const ChsAddress read = GetChs(bytes.data(), 0);
    // Only cylinders up to kLastChsCylinder round-trip to the same sector. Beyond that, every
    // sector encodes to the same placeholder: last head, last sector, and cylinder bits all set
    // (0xC0 | 63 = 0xFF, or 0xC0 | 32 = 0xE0).
    if (ChsOfSector(c.sector, c.shape).cylinder <= kLastChsCylinder) {
      EXPECT_EQ(SectorOfChs(read, c.shape), c.sector);
    } else {
      EXPECT_TRUE(IsChsPlaceholder(read, c.shape));
    }
  }
}

TEST(TableEntry, WritesEveryFieldInPlaceAndReadsItBack) {
  SectorBytes sector{};
  sector.fill(0xEE);
  // ClearTableSector zeroes the 0xEE fill and sets the 0x55 0xAA signature in bytes 510 and 511.
  ClearTableSector(sector.data());
  EXPECT_TRUE(HasBootSignature(sector.data()));
  EXPECT_EQ(sector[510], 0x55);
  EXPECT_EQ(sector[511], 0xAA);

  // A logical partition from cylinder 1000 to past cylinder 1023, counted from its EPBR one track before.
  const ChsShape shape{16, 63};
  // first = 1008063 is cylinder 1000, head 1, sector 1, and last = 1108799 lies in cylinder 1099.
  // That makes 100737 sectors.
  const uint32_t first = 1000 * 1008 + 63, last = 1100 * 1008 - 1;
  // Entry 2 starts at byte 446 + 2 * 16 = 478, which is where the expected bytes are compared.
  const TableEntry e = TableEntry::InSector(sector.data(), 2);
  e.SetBoot(kBootActive);
  e.SetType(0x06);
  e.SetPlace(first, last, first - 63, shape);
  // Cylinder 1000 is 0x3E8, so bits 8 and 9 give 0xC0 | sector 1 = 0xC1 and the low byte is 0xE8.
  // The relative start is first minus (first - 63) = 63. The count 100737 is 0x018981, stored
  // little-endian.
  const std::array<uint8_t, 16> expected{0x80, 1, 0xC1, 0xE8, 0x06, 15, 0xFF, 0xFF,
                                         63,   0, 0,    0,    0x81, 0x89, 0x01, 0};
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sector.begin() + 478));
  // Every byte outside the 16 entry bytes, up to the signature, must stay zero.
  for (size_t i = 0; i < 510; ++i) {
    if (i < 478 || i >= 494) {
      EXPECT_EQ(sector[i], 0) << "byte " << i;
    }
  }

  const TableEntryView read = TableEntryView::InSector(sector.data(), 2);
  EXPECT_TRUE(read.IsActive());
  EXPECT_EQ(read.Type(), 0x06);
  EXPECT_EQ(read.Begin(), (ChsAddress{1000, 1, 1}));
  EXPECT_TRUE(IsChsPlaceholder(read.End(), shape));
  EXPECT_EQ(read.RelativeStart(), 63u);
  EXPECT_EQ(read.Sectors(), last - first + 1);
  EXPECT_FALSE(TableEntryView::InSector(sector.data(), 1).IsActive());

  sector[510] = 0;
  EXPECT_FALSE(HasBootSignature(sector.data()));
}

}  // namespace

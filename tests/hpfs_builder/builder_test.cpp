/*
 * Builds volumes with the test-only HPFS builder, reads their raw sectors back from the image, and
 * checks them against the builder's own counts and layout. The tests cover checksums and name
 * order on fixed inputs, and the sector accounting, bitmaps, super and spare blocks and bitmap
 * list of every standard shape. They also cover balanced, name-ordered directory B-trees,
 * allocation trees of a given depth, and designs that must throw. Each test builds into its own
 * TempDir, so no image is shared.
 */
#include "tests/hpfs_builder/builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "tests/hpfs_builder/code_pages.h"
#include "tests/hpfs_builder/disk.h"
#include "tests/hpfs_builder/shapes.h"
#include "tests/support/disk_image.h"

namespace sorvane::hpfs_builder {
namespace {

// LSNs are volume-relative; adding `start` in 64 bits gives the image sector, and the product
// stays in 64 bits for large images.
Bytes Sectors(const std::string& image, uint32_t start, uint32_t lsn, uint32_t count) {
  return ReadBytes(image, (uint64_t{start} + lsn) * 512, uint64_t{count} * 512);
}

TEST(HpfsBuilderBytes, ChecksumsMatchKnownValues) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  EXPECT_EQ(Checksum(abc, 3), 0x0C38B180u);
  // Each zero byte adds nothing and rotating zero gives zero, so zeros of any length sum to 0.
  EXPECT_EQ(Checksum(Bytes(512, 0)), 0u);
  // The checksums volumes record for the two usual tables: a wrong byte in a table shows here.
  auto e850 = CodePageEntry(0, 850), e437 = CodePageEntry(1, 437);
  EXPECT_EQ(Checksum(e850.data(), e850.size()), 0xEF58E182u);
  EXPECT_EQ(Checksum(e437.data(), e437.size()), 0xD09DFFE3u);
}

TEST(HpfsBuilderBytes, NamesOrderThroughTheCodePage) {
  UpperTable t = UpperCaseTable(850);
  EXPECT_EQ(CompareNames("caf\x82", "CAF\x90", &t), 0);  // é and É
  EXPECT_LT(CompareNames("abc", "ABCD", &t), 0);
  EXPECT_LT(CompareNames("Zebra", "\x80" "esky", &t), 0);
  // "\x01\x01", the name BuildDirblks gives the ".." entry, sorts before any printable name
  // because 0x01 is below '!'.
  EXPECT_LT(CompareNames("\x01\x01", "!", &t), 0);
}

// Every sector is used by exactly one thing, the bitmaps say so, and the check's sum comes out even.
TEST(HpfsBuilder, EveryShapeAccountsForEverySector) {
  for (const Shape& shape : StandardShapes()) {
    SCOPED_TRACE(shape.name);
    TempDir dir;
    BuiltVolume v = BuildDisk(shape.design, dir.File("disk.img"), shape.start, shape.mbr);
    const Counts& c = v.counts;
    // Each directory and each file adds one sector. Band blocks in use are counted both in
    // dirblkSects and in systemSects (which holds the whole band), so usedBandSects is subtracted
    // once to balance the sum.
    EXPECT_EQ(uint64_t{c.dirblkSects} + c.dirs + c.systemSects + c.eaSects + c.eaAllocSects + c.fileSects + c.files +
                  c.allocSects + c.badSects + c.freeSects - c.usedBandSects,
              c.totalSects);
    EXPECT_EQ(c.dirs, v.manifest.Directories());
    EXPECT_EQ(c.files, v.manifest.Files());
    EXPECT_EQ(c.fileBytes, v.manifest.FileBytes());

    uint32_t free = 0;
    // A band bitmap is 4 sectors, 2048 bytes or 16384 bits, and each set bit is a free sector.
    for (uint32_t bitmap : v.layout.bandBitmaps) {
      for (uint8_t byte : Sectors(dir.File("disk.img"), shape.start, bitmap, 4)) free += std::popcount(byte);
    }
    EXPECT_EQ(free, c.freeSects);
    Bytes band = Sectors(dir.File("disk.img"), shape.start, v.layout.dirBandBitmap, 4);
    uint32_t freeDirblks = 0;
    // In the directory band's bitmap, each set bit is a free directory block.
    for (uint8_t byte : band) freeDirblks += std::popcount(byte);
    EXPECT_EQ(freeDirblks, c.freeBandDirblks);

    Bytes sb = Sectors(dir.File("disk.img"), shape.start, 16, 2);
    Bytes super(sb.begin(), sb.begin() + 512), spare(sb.begin() + 512, sb.end());
    EXPECT_EQ(Get32(super, 0x10), shape.design.sectors);
    EXPECT_EQ(super[0x09], shape.design.sectors > 0x800000 ? 3 : 2);
    // The spare block holds the super block's checksum at 0x28 and its own at 0x2C. Its own is
    // taken with that field zeroed, so the field is cleared before recomputing.
    EXPECT_EQ(Get32(spare, 0x28), Checksum(super));
    uint32_t stored = Get32(spare, 0x2C);
    Put32(spare, 0x2C, 0);
    EXPECT_EQ(stored, Checksum(spare));
    EXPECT_EQ(Get32(super, 0x20) == 0, !shape.design.badBlockList);
    // Bands are 16384 sectors, rounded up: 40000 sectors give 3 bands.
    uint32_t bands = (shape.design.sectors + 16383) / 16384;
    Bytes list = Sectors(dir.File("disk.img"), shape.start, Get32(super, 0x18), v.layout.bitmapListSectors);
    // The list holds 4 bytes per band and 512 per 4-sector block: 3 bands take 4 sectors, 513
    // bands take 8.
    EXPECT_EQ(v.layout.bitmapListSectors, 4 * ((bands + 511) / 512));
    for (uint32_t k = 1; k < bands; ++k) {
      // Odd bands keep their bitmap in their last 4 sectors (clamped to the volume's end) and even
      // bands in their first, so pairs meet. With 40000 sectors, band 1 gives 32764 and band 2
      // gives 32768. Band 0 is not checked here.
      uint32_t place = k % 2 == 0 ? k * 16384 : std::min(k * 16384 + 16384, shape.design.sectors) - 4;
      EXPECT_EQ(Get32(list, 4 * k), place) << "band " << k;
    }
    // The entry after the last band reads zero when the list has room for it.
    if (4 * bands < list.size()) {
      EXPECT_EQ(Get32(list, 4 * bands), 0u);
    }
  }
}

// An in-order walk of a directory's blocks as written: the names and the depth of every leaf.
void Walk(const std::string& image, uint32_t start, uint32_t lsn, uint32_t up, int depth, std::vector<std::string>& names,
          std::vector<int>& leafDepths) {
  Bytes d = Sectors(image, start, lsn, 4);
  // Offset 16 must be the block's own LSN, and offset 12 its parent: the directory's fnode for the
  // top block, the block above otherwise.
  ASSERT_EQ(Get32(d, 0), 0x77E40AAEu);
  ASSERT_EQ(Get32(d, 16), lsn);
  ASSERT_EQ(Get32(d, 12), up);
  bool any = false;
  // Entries start after the 20-byte header, and offset 4 holds the byte just past the last one.
  for (uint32_t at = 20; at < Get32(d, 4);) {
    uint16_t length = Get16(d, at);
    uint8_t flags = d[at + 2];
    // 31 fixed bytes, the name length at byte 30, and 4 for a down pointer, rounded up to 4: a
    // 2-byte name takes 36, or 40 with a down pointer.
    ASSERT_EQ(length, (31 + d[at + 30] + ((flags & 4) ? 4 : 0) + 3) & ~3) << "entry size";
    if (flags & 4) {
      any = true;
      // The subtree is walked before the entry's own name is recorded, because the names below an
      // entry sort before it; this yields in-order.
      Walk(image, start, Get32(d, at + length - 4), lsn, depth + 1, names, leafDepths);
    }
    // Flag 8 marks a block's end entry, which carries no real name.
    if (!(flags & 8)) names.push_back(std::string(reinterpret_cast<char*>(&d[at + 31]), d[at + 30]));
    at += length;
  }
  // A block without down pointers is a leaf.
  if (!any) leafDepths.push_back(depth);
}

TEST(HpfsBuilder, DirectoryTreesAreBalancedAndInNameOrder) {
  const Shape& shape = StandardShape("directories");
  TempDir dir;
  std::string image = dir.File("disk.img");
  BuiltVolume v = BuildDisk(shape.design, image, shape.start, shape.mbr);
  UpperTable t850 = UpperCaseTable(850);
  for (const std::string path : {".", "tree of depth 3", "wide with long names", "outside the band"}) {
    SCOPED_TRACE(path);
    const NodeLayout& n = v.layout.nodes.at(path);
    std::vector<std::string> names;
    std::vector<int> leafDepths;
    // The walk starts at depth 1 and expects the top block's parent to be the directory's fnode.
    Walk(image, shape.start, n.dirblks.front(), n.fnode, 1, names, leafDepths);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "\x01\x01");  // first in the leftmost leaf
    // A strict order also proves that no name appears twice.
    for (size_t i = 1; i < names.size(); ++i) EXPECT_LT(CompareNames(names[i - 1], names[i], &t850), 0) << names[i];
    for (int depth : leafDepths) EXPECT_EQ(depth, n.dirblkDepth);
    Bytes top = Sectors(image, shape.start, n.dirblks.front(), 4);
    // BuildDirblks sets bit 0 of byte 8 only on a directory's top block.
    EXPECT_EQ(top[8] & 1, 1);
  }
  EXPECT_GE(v.layout.nodes.at("tree of depth 3").dirblkDepth, 3);
  EXPECT_GE(v.layout.nodes.at(".").dirblkDepth, 2);
  for (uint32_t lsn : v.layout.nodes.at("outside the band").dirblks) {
    EXPECT_TRUE(lsn < v.layout.dirBandFirst || lsn > v.layout.dirBandLast) << lsn;
    // Blocks outside the band are taken 4-aligned.
    EXPECT_EQ(lsn % 4, 0u);
  }
  EXPECT_GT(v.counts.dirblksOutsideBand, v.layout.nodes.at("outside the band").dirblks.size());  // the band ran out
  EXPECT_EQ(v.counts.freeBandDirblks, 0u);
}

TEST(HpfsBuilder, AllocationTreesTakeTheAskedDepth) {
  const Shape& shape = StandardShape("fragmented");
  TempDir dir;
  BuiltVolume v = BuildDisk(shape.design, dir.File("disk.img"), shape.start, shape.mbr);
  const std::pair<const char*, int> want[] = {{"eight.dat", 1}, {"nine.dat", 2}, {"hundred.dat", 2},
                                              {"five hundred.dat", 3}, {"depth4.dat", 4}, {"thin leaves.dat", 3}};
  for (const auto& [path, depth] : want) {
    const NodeLayout& n = v.layout.nodes.at(path);
    EXPECT_EQ(n.allocDepth, depth) << path;
    // Each run must start past the end of the one before, with a gap, so no two runs could read as
    // one.
    for (size_t i = 1; i < n.runs.size(); ++i) EXPECT_GT(n.runs[i].lsn, n.runs[i - 1].lsn + n.runs[i - 1].count) << path;
  }
}

TEST(HpfsBuilder, RefusesWhatCannotBeBuilt) {
  auto design = [](std::vector<Node> children) {
    VolumeDesign s;
    s.root = Dir("", std::move(children));
    return s;
  };
  Node nineInFnode = File("nine", 9 * 512, 1, 9);
  // Depth 1 forces all of this file's runs into its fnode.
  nineInFnode.shape.depth = 1;
  Node bigInside = File("big", 1, 1);
  bigInside.eas.push_back({"X", Bytes(400, 1)});
  // The 400-byte value is kept in the fnode's own list, which cannot hold it.
  bigInside.eaList = EaListForm::Fnode;
  const std::pair<const char*, VolumeDesign> cases[] = {
      {"names equal but for case", design({File("caf\x82", 1, 1), File("CAF\x90", 1, 2)})},
      {"a character HPFS forbids", design({File("what?", 1, 1)})},
      {"a trailing dot", design({File("name.", 1, 1)})},
      {"a name too long", design({File(std::string(255, 'n'), 1, 1)})},
      {"runs that do not fit the fnode", design({nineInFnode})},
      {"a list too long for the fnode", design({bigInside})},
      {"more data than room", design({File("huge", 20000ull * 512, 1)})},
  };
  for (const auto& [what, s] : cases) {
    TempDir dir;
    MakeImage(dir.File("disk.img"), s.sectors);
    // Only the image is given, so the volume sits at sector 0 and the partition size defaults to
    // the volume's size.
    EXPECT_THROW(BuildVolume(s, {dir.File("disk.img")}), std::runtime_error) << what;
  }
}

}  // namespace
}  // namespace sorvane::hpfs_builder

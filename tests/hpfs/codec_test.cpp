// The on-disk structures against bytes written by hand: every field the engine reads lands where the
// layout puts it, in little-endian order, and the bounded decoders refuse what does not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_checksum.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_ea_list.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_super_block.h"
#include "tests/hpfs/hand_bytes.h"

namespace {

// The cases trace the rule in the name: add a byte, then rotate the 32-bit sum left by 7. {1, 2}
// gives 1 → 0x80, then 0x80 + 2 = 0x82 → 0x4100. {0x03, 0, 0, 0, 0} rotates 3 five times, 35 bits
// ≡ 3, so 0x18.
TEST(HpfsChecksum, AddsEachByteThenRotatesLeftBySeven) {
  // A whole sector of zeros sums to 0, because adding 0 and rotating 0 leave the sum at 0.
  const std::vector<uint8_t> zeros(512, 0);
  struct Case {
    std::vector<uint8_t> bytes;
    uint32_t sum;
  } cases[] = {
      {zeros, 0},
      {{'a', 'b', 'c'}, 0x0C38B180},
      {{0xFF}, 0x00007F80},
      {{1, 2}, 0x00004100},
      // 0x80 rotated five times by 7 bits is 0x80 << 35, which wraps to bit 10 of the sum.
      {{0x80, 0, 0, 0, 0}, 0x00000400},
      {{0x02, 0, 0, 0}, 0x20000000},
      {{0x03, 0, 0, 0, 0}, 0x00000018},
  };
  // The checksum takes a pointer and a length, so each case passes its vector's own size,
  // including the 512-byte sector.
  for (const Case& c : cases) EXPECT_EQ(HpfsChecksum(c.bytes.data(), c.bytes.size()), c.sum);
}

// The boot fields are set at fixed offsets. 0x20 holds 0x000F4240 = 1,000,000 sectors, 0x27 the
// serial, 0x2B the label, and 0x1FE the 55 AA signature.
TEST(HpfsStructures, BootSuperAndSpareBlockFields) {
  HandBytes boot(512);
  boot.At(0x20, {0x40, 0x42, 0x0F, 0x00}).At(0x27, {0x4D, 0x3C, 0x2B, 0x1A}).At(0x2B, {'P', 'A', 'Y'}).At(0x1FE, {0x55, 0xAA});
  // The later At calls change what b returns without building a new HpfsBootSector, so the test
  // relies on b reading boot's buffer as it stands at each call.
  HpfsBootSector b(boot.data());
  // The bytes 40 42 0F 00, read little-endian, are 0x000F4240 = 1,000,000.
  EXPECT_EQ(b.TotalSects(), 1000000u);
  // The 16-bit field counts only when the 32-bit one is 0.
  boot.At(0x13, {0x60, 0xEA});
  // 60 EA is 0xEA60 = 60,000, but the 32-bit count at 0x20 is still nonzero, so it wins.
  EXPECT_EQ(b.TotalSects(), 1000000u);
  boot.At(0x20, {0x00, 0x00, 0x00, 0x00});
  // With the 32-bit field zeroed, the 16-bit 0xEA60 = 60,000 becomes the count.
  EXPECT_EQ(b.TotalSects(), 60000u);
  EXPECT_EQ(b.Serial(), 0x1A2B3C4Du);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Label11()), 3), "PAY");
  // The bytes 55 AA at 0x1FE read as a little-endian 16-bit value give 0xAA55.
  EXPECT_EQ(b.Signature(), 0xAA55);

  // The first eight bytes are the two signature words checked below, and bytes 8 and 9 are the
  // version 2 and functional version 3.
  HandBytes super(512);
  super.At(0x00, {0x49, 0xE8, 0x95, 0xF9, 0xC5, 0xE9, 0x53, 0xFA, 0x02, 0x03})
      .At(0x0C, {0x10, 0x00, 0x01, 0x00})   // root fnode 0x10010
      .At(0x10, {0x01, 0x00, 0x80, 0x00})   // 0x800001 sectors
      .At(0x14, {0x07, 0x00, 0x00, 0x00})   // bad sectors
      .At(0x18, {0x20, 0x00, 0x00, 0x00})   // bitmap list
      .At(0x20, {0x00, 0x00, 0x00, 0x00})   // no bad-block list
      .At(0x28, {0x00, 0x6D, 0x38, 0x5F})   // last check 0x5F386D00
      .At(0x2C, {0x01, 0x00, 0x00, 0x00})
      .At(0x30, {0x80, 0x3E, 0x00, 0x00})   // band of 16,000 sectors
      .At(0x34, {0x00, 0x10, 0x00, 0x00})
      .At(0x38, {0x7F, 0x4E, 0x00, 0x00})
      .At(0x3C, {0xF0, 0x0F, 0x00, 0x00})
      .At(0x60, {0x00, 0x0F, 0x00, 0x00});
  HpfsSuperBlock s(super.data());
  // SignaturesValid depends only on the first eight bytes here; changing byte 4 later flips it to
  // false.
  EXPECT_TRUE(s.SignaturesValid());
  EXPECT_EQ(s.Version(), 2);
  EXPECT_EQ(s.FunctionalVersion(), 3);
  EXPECT_EQ(s.RootFnode(), 0x10010u);
  EXPECT_EQ(s.SectsOnVol(), 0x800001u);
  EXPECT_EQ(s.BadSects(), 7u);
  EXPECT_EQ(s.BitmapList(), 0x20u);
  EXPECT_EQ(s.BadBlockList(), 0u);
  EXPECT_EQ(s.LastChkdsk(), 0x5F386D00u);
  EXPECT_EQ(s.LastOptimize(), 1u);
  // 0x3E80 is 16,000, which agrees with first 0x1000 and last 0x4E7F, since 0x4E7F − 0x1000 + 1 =
  // 0x3E80.
  EXPECT_EQ(s.DirBandSects(), 16000u);
  EXPECT_EQ(s.DirBandFirst(), 0x1000u);
  EXPECT_EQ(s.DirBandLast(), 0x4E7Fu);
  EXPECT_EQ(s.DirBandBitmap(), 0xFF0u);
  EXPECT_EQ(s.UserIdTable(), 0xF00u);
  super.At(0x04, {0xC4});
  // Byte 4 is the first byte of the second signature word, so one changed byte there is enough to
  // fail the check.
  EXPECT_FALSE(s.SignaturesValid());
  // The writer puts back exactly what the reader takes.
  std::vector<uint8_t> before = super.bytes;
  // Rewriting the band with the size and first sector just read leaves every byte as it was, so
  // whatever SetDirBand writes lands at the offsets and in the values the reader takes.
  s.SetDirBand(0x1000, 16000);
  EXPECT_EQ(super.bytes, before);

  // The spare block's flag byte at 0x08 is 0x25. The counts follow: 0x10 hot fixes used, 0x14
  // hot-fix entries, 0x18 free spare dirblks, 0x1C spare dirblks, 0x20 code-page information and
  // 0x24 code pages. The spare dirblk list starts at 0x6C.
  HandBytes spare(512);
  spare.At(0x00, {0x49, 0x18, 0x91, 0xF9, 0xC5, 0x29, 0x52, 0xFA, 0x25})
      .At(0x0C, {0x30, 0x00, 0x00, 0x00})
      .At(0x10, {0x02, 0x00, 0x00, 0x00})
      .At(0x14, {0x64, 0x00, 0x00, 0x00})
      .At(0x18, {0x13, 0x00, 0x00, 0x00})
      .At(0x1C, {0x14, 0x00, 0x00, 0x00})
      .At(0x20, {0x40, 0x00, 0x00, 0x00})
      .At(0x24, {0x04, 0x00, 0x00, 0x00})
      .At(0x6C, {0x00, 0x20, 0x00, 0x00, 0x04, 0x20, 0x00, 0x00})
      .At(0x1FC, {0x78, 0x56, 0x34, 0x12});
  HpfsSpareBlock p(spare.data());
  EXPECT_TRUE(p.SignaturesValid());
  // The single flag byte 0x25 reads as these three flags together.
  EXPECT_EQ(p.Flags(), kSpareDirty | kSpareHotFixesActive | kSpareSkipSurfaceTest);
  EXPECT_EQ(p.HotFixMap(), 0x30u);
  EXPECT_EQ(p.HotFixesUsed(), 2u);
  EXPECT_EQ(p.HotFixEntries(), 100u);
  EXPECT_EQ(p.SpareDirblksFree(), 19u);
  EXPECT_EQ(p.SpareDirblks(), 20u);
  // With 19 of 20 spare dirblks free, one is taken, and the accessor reports it.
  EXPECT_TRUE(p.SpareDirblksInUse());
  EXPECT_EQ(p.CodePageInfo(), 0x40u);
  EXPECT_EQ(p.CodePages(), 4u);
  EXPECT_EQ(p.SpareDirblk(0), 0x2000u);
  EXPECT_EQ(p.SpareDirblk(1), 0x2004u);
  // (512 − 0x6C) / 4 = 404 / 4 = 101 four-byte sector numbers fit between the list start and the
  // sector end.
  EXPECT_EQ(kHpfsMaxSpareDirblks, 101u);
  // Entry 100 sits at 0x6C + 4 × 100 = 0x1FC, the last four bytes of the sector, where 0x12345678
  // was written.
  EXPECT_EQ(p.SpareDirblk(kHpfsMaxSpareDirblks - 1), 0x12345678u) << "the last entry that fits the sector";
}

// StoreHpfsChecksums puts the super block's sum at spare offset 0x28 and the spare block's own sum
// at 0x2C.
TEST(HpfsStructures, SpareChecksumCoversTheStoredSuperChecksumWithItsOwnFieldZero) {
  HandBytes super(512);
  // The three bytes at 0x100 give the super block a nonzero sum, so a stored zero could not pass
  // by accident.
  super.At(0x00, {0x49, 0xE8, 0x95, 0xF9}).At(0x100, {'a', 'b', 'c'});
  HandBytes spare(512);
  // Garbage at 0x2C must not change the result: the spare sum is taken with that field treated as
  // zero.
  spare.At(0x00, {0x49, 0x18, 0x91, 0xF9}).At(0x2C, {0xDE, 0xAD, 0xBE, 0xEF});
  StoreHpfsChecksums(super.data(), spare.data());
  EXPECT_EQ(GetLe32(spare.data(), 0x28), HpfsChecksum(super.data(), 512));
  // The copy is taken after the store, so it already holds the new super sum at 0x28. Only 0x2C is
  // zeroed, so the spare sum covers the stored super sum.
  std::vector<uint8_t> zeroed = spare.bytes;
  std::memset(zeroed.data() + 0x2C, 0, 4);
  EXPECT_EQ(GetLe32(spare.data(), 0x2C), HpfsChecksum(zeroed.data(), 512));
  // Recomputing over blocks that already hold both sums gives the same pair, which a sum fed by
  // its own field would not.
  const HpfsChecksums again = ComputeHpfsChecksums(super.data(), spare.data());
  EXPECT_EQ(again.Super, GetLe32(spare.data(), 0x28));
  EXPECT_EQ(again.Spare, GetLe32(spare.data(), 0x2C)) << "a stored spare checksum must not feed its own sum";
}

// A top dirblk at 0x2000 of the directory whose fnode is 0x1FF0: "..", a file "ABC" with a down pointer to
// 0x3000, and the end entry, which points down to 0x3004.
HandBytes HandDirblk() {
  // A dirblk is 2048 bytes, four sectors. Its header is 0x14 bytes: signature, first-free offset,
  // a word at 0x08, parent fnode at 0x0C and its own sector at 0x10.
  HandBytes d(2048);
  // First free is 0x14 + 36 + 40 + 36 = 0x84, the end of the last entry, so each entry follows the
  // one before: ".." at 0x14, "ABC" at 0x38 and the end at 0x60.
  d.At(0x00, {0xAE, 0x0A, 0xE4, 0x77})
      .At(0x04, {0x14 + 36 + 40 + 36, 0x00, 0x00, 0x00})
      .At(0x08, {0x05, 0x00, 0x00, 0x00})
      .At(0x0C, {0xF0, 0x1F, 0x00, 0x00})
      .At(0x10, {0x00, 0x20, 0x00, 0x00});
  // "..": 36 bytes, flags 0x01, attribute 0x10, fnode 0x1FF0, name 01 01.
  d.At(0x14, {36, 0, 0x01, 0x10, 0xF0, 0x1F, 0x00, 0x00}).At(0x14 + 0x1E, {2, 1, 1});
  // "ABC": 40 bytes, flags 0x04, attribute 0x40, fnode 0x2100, times, size 513, EA size 9, code page 1.
  d.At(0x38, {40, 0, 0x04, 0x40, 0x00, 0x21, 0x00, 0x00})
      .At(0x38 + 0x08, {0x11, 0x11, 0x11, 0x11})
      .At(0x38 + 0x0C, {0x01, 0x02, 0x00, 0x00})
      .At(0x38 + 0x10, {0x22, 0x22, 0x22, 0x22})
      .At(0x38 + 0x14, {0x33, 0x33, 0x33, 0x33})
      .At(0x38 + 0x18, {0x09, 0x00, 0x00, 0x00})
      .At(0x38 + 0x1D, {0x01, 3, 'A', 'B', 'C'})
      .At(0x38 + 36, {0x00, 0x30, 0x00, 0x00});
  // End: 36 bytes (with its down pointer), flags 0x0C, name FF.
  d.At(0x60, {36, 0, 0x0C, 0x00}).At(0x60 + 0x1E, {1, 0xFF}).At(0x60 + 32, {0x04, 0x30, 0x00, 0x00});
  // Each test that calls this gets its own fresh buffer, so edits such as the down-pointer write
  // stay local.
  return d;
}

TEST(HpfsStructures, DirblkAndItsEntries) {
  HandBytes d = HandDirblk();
  HpfsDirblk blk(d.data());
  EXPECT_TRUE(blk.SignatureValid());
  // 0x14 + 112 = 0x84, exactly where the end entry stops.
  EXPECT_EQ(blk.FirstFree(), 0x14u + 36 + 40 + 36);
  EXPECT_TRUE(blk.IsTop());
  EXPECT_EQ(blk.Parent(), 0x1FF0u);
  EXPECT_EQ(blk.Self(), 0x2000u);

  HpfsDirEntry e{};
  // The third argument bounds the read at first free, so no entry may extend past 0x84.
  ASSERT_EQ(HpfsDirEntryAt(d.data(), 0x14, blk.FirstFree(), &e), kOk);
  EXPECT_TRUE(e.IsDotDot());
  // ".." carries attribute 0x10 and flag 0x01, yet IsDirectory answers false, so a walk that
  // recurses on directories does not re-enter the parent through it.
  EXPECT_FALSE(e.IsDirectory()) << "\"..\" is no subdirectory";
  EXPECT_EQ(e.Fnode, 0x1FF0u);
  ASSERT_EQ(HpfsDirEntryAt(d.data(), 0x38, blk.FirstFree(), &e), kOk);
  EXPECT_EQ(e.Length, 40);
  EXPECT_TRUE(e.IsFile());
  // Flag 0x04 marks the down pointer, which sits in the entry's last four bytes, 0x38 + 36, and
  // reads 0x3000.
  EXPECT_TRUE(e.HasDown());
  EXPECT_EQ(e.Attributes, kHpfsAttrLongName);
  EXPECT_EQ(e.Fnode, 0x2100u);
  EXPECT_EQ(e.WriteTime, 0x11111111u);
  // The bytes 01 02 at entry offset 0x0C are 0x0201 = 513.
  EXPECT_EQ(e.FileSize, 513u);
  EXPECT_EQ(e.AccessTime, 0x22222222u);
  EXPECT_EQ(e.CreateTime, 0x33333333u);
  EXPECT_EQ(e.EaSize, 9u);
  EXPECT_EQ(e.CodePage, 1);
  // The name length is at entry offset 0x1E and the name starts at 0x1F, so "ABC" ends at 0x22.
  // Adding the 4-byte down pointer and rounding to 4 gives the 40-byte length.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.Name), e.NameLength), "ABC");
  EXPECT_EQ(e.Down, 0x3000u);
  ASSERT_EQ(HpfsDirEntryAt(d.data(), 0x60, blk.FirstFree(), &e), kOk);
  EXPECT_TRUE(e.IsEnd());
  EXPECT_EQ(e.Down, 0x3004u);
  // The writer uses the entry's length and places the pointer at 0x60 + 36 − 4 = 0x60 + 32. 0x4000
  // little-endian puts 0x40 in the second byte.
  SetHpfsDirEntryDown(d.data(), e, 0x4000);
  EXPECT_EQ(d.bytes[0x60 + 32 + 1], 0x40);
}

// Each case builds a single entry at 0x14 from its length, flags and name length, and passes end
// as the first-free bound. Every case must be refused as corrupt.
TEST(HpfsStructures, DirEntriesThatDoNotFitAreRefused) {
  struct Case {
    const char* what;
    uint16_t length;
    uint8_t flags;
    uint8_t nameLength;
    // end is the bound passed as first free. 0x14 + 36 = 0x38 is shorter than a 40-byte entry, and
    // 2052 exceeds the 2048-byte dirblk even though the entry fits.
    uint32_t end;
  } cases[] = {
      {"shorter than 32 bytes", 28, 0, 1, 2048},
      {"longer than 292 bytes", 296, 0, 200, 2048},
      {"not a multiple of 4", 38, 0, 2, 2048},
      {"past the first-free offset", 40, 0, 3, 0x14 + 36},
      {"name longer than the entry holds", 36, 0, 6, 2048},
      {"down pointer over the name", 36, kDirEntryDown, 2, 2048},
      {"first-free offset past the dirblk", 36, 0, 1, 2052},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandBytes d(2048);
    // The length is written as two little-endian bytes, the flags at +2 and the name length at
    // +0x1E. All other bytes stay as HandBytes left them.
    d.At(0x14, {static_cast<uint8_t>(c.length), static_cast<uint8_t>(c.length >> 8), c.flags}).At(0x14 + 0x1E, {c.nameLength});
    HpfsDirEntry e{};
    EXPECT_EQ(HpfsDirEntryAt(d.data(), 0x14, c.end, &e), kHpfsDirEntryCorrupt);
  }
  // The largest names: 255 bytes need 288 bytes, with a down pointer 292.
  HandBytes d(2048);
  // 0x0124 = 292: a 255-byte name ends at 0x1F + 255 = 286, which rounds to 288, plus 4 for the
  // down pointer. It is accepted at the limit that 296 exceeds.
  d.At(0x14, {0x24, 0x01, kDirEntryDown}).At(0x14 + 0x1E, {255});
  HpfsDirEntry e{};
  EXPECT_EQ(HpfsDirEntryAt(d.data(), 0x14, 2048, &e), kOk);
  struct Size {
    uint32_t name;
    bool down;
    uint32_t bytes;
  } sizes[] = {{1, false, 32}, {1, true, 36}, {2, false, 36}, {5, false, 36}, {6, false, 40}, {255, false, 288}, {255, true, 292}};
  // Each row matches 31 + name length rounded up to a multiple of 4, plus 4 with a down pointer.
  // For example, 6 → 37 → 40, and 2 with a pointer of 36 bytes would overlap, as the refused case
  // shows.
  for (const Size& s : sizes) EXPECT_EQ(HpfsDirEntryBytes(s.name, s.down), s.bytes) << s.name << (s.down ? " with down" : "");
}

// The fnode stores its name length at 0x0C, parent at 0x1C, outside attribute size and sector at
// 0x2C and 0x30, and inside attribute size at 0x34. The flag byte 0x36 marks the outside list as a
// tree, and 0x37 is the directory flag. The allocation tree starts at 0x38, file size is at 0xA0
// and the attribute count at 0xA4. The inside list offset is at 0xB8.
TEST(HpfsStructures, FnodeTreesAndAllocationSectors) {
  HandBytes f(512);
  f.At(0x00, {0xAE, 0x0A, 0xE4, 0xF7})
      .At(0x0C, {5, 'H', 'E', 'L', 'L', 'O'})
      .At(0x1C, {0xF0, 0x1F, 0x00, 0x00})
      .At(0x2C, {0x00, 0x04, 0x00, 0x00})  // 1,024 bytes of attributes outside
      .At(0x30, {0x00, 0x50, 0x00, 0x00})
      .At(0x34, {0x20, 0x00, kFnodeEaInTree, 0x00})
      // Header: leaf, 6 free, 2 used, first free 8 + 24; two runs.
      .At(0x38, {0x20, 0, 0, 0, 6, 2, 32, 0})
      .At(0x40, {0, 0, 0, 0, 3, 0, 0, 0, 0x00, 0x60, 0, 0})
      .At(0x4C, {3, 0, 0, 0, 1, 0, 0, 0, 0x10, 0x70, 0, 0})
      .At(0xA0, {0x00, 0x08, 0x00, 0x00})
      .At(0xA4, {1, 0, 0, 0})
      .At(0xB8, {0xC4, 0x00});
  // The leaf header reads as 6 free and 2 used with first free 32 = 8 + 2 × 12. The two 12-byte
  // leaves are logical 0 for 3 sectors at 0x6000, and logical 3 for 1 sector at 0x7010.
  HpfsFnode fnode(f.data());
  EXPECT_TRUE(fnode.SignatureValid());
  EXPECT_EQ(fnode.NameLength(), 5);
  EXPECT_EQ(fnode.Parent(), 0x1FF0u);
  EXPECT_EQ(fnode.EaOutsideSize(), 1024u);
  EXPECT_EQ(fnode.EaOutsideLsn(), 0x5000u);
  EXPECT_EQ(fnode.EaInsideSize(), 0x20);
  EXPECT_TRUE(fnode.EaOutsideIsTree());
  EXPECT_EQ(fnode.DirFlag(), 0);
  EXPECT_EQ(fnode.FileSize(), 2048u);
  EXPECT_EQ(fnode.NeedEas(), 1u);
  EXPECT_EQ(fnode.EaInsideOffset(), 0xC4);
  HpfsTree t = fnode.Tree();
  EXPECT_FALSE(t.IsNode());
  EXPECT_EQ(t.Flags(), kTreeParentIsFnode);
  EXPECT_EQ(t.UsedEntries(), 2);
  EXPECT_EQ(t.FirstFree(), 32);
  // Free plus used, 6 + 2 = 8, passes for an fnode's tree but fails as an allocation sector's.
  EXPECT_TRUE(t.CountsValid(true));
  EXPECT_FALSE(t.CountsValid(false)) << "8 entries are an fnode's, not an allocation sector's";
  EXPECT_EQ(t.Leaf(1).Logical, 3u);
  EXPECT_EQ(t.Leaf(1).Count, 1u);
  EXPECT_EQ(t.Leaf(1).Physical, 0x7010u);
  // TopDirblk reads the first leaf's physical field, 0x6000, with no check of DirFlag, which is 0
  // here.
  EXPECT_EQ(fnode.TopDirblk(), 0x6000u) << "a directory's top dirblk is the first leaf's physical sector";

  HandBytes a(512);
  // An allocation sector holds the signature, its own sector 0x8000 at 0x04, parent 0x1FF0 at
  // 0x08, and the tree header at 0x0C with 58 free and 2 used. Its 8-byte node entries start at
  // 0x14 as key then child.
  a.At(0x00, {0xAE, 0x0A, 0xE4, 0x37, 0x00, 0x80, 0, 0, 0xF0, 0x1F, 0, 0})
      .At(0x0C, {kTreeNode, 0, 0, 0, 58, 2, 24, 0})
      .At(0x14, {0x10, 0, 0, 0, 0x04, 0x80, 0, 0})
      .At(0x1C, {0xFF, 0xFF, 0xFF, 0xFF, 0x05, 0x80, 0, 0});
  HpfsAllocSector alloc(a.data());
  EXPECT_TRUE(alloc.SignatureValid());
  EXPECT_EQ(alloc.Self(), 0x8000u);
  EXPECT_EQ(alloc.Parent(), 0x1FF0u);
  HpfsTree n = alloc.Tree();
  EXPECT_TRUE(n.IsNode());
  // 58 + 2 = 60 node entries pass as an allocation sector's counts.
  EXPECT_TRUE(n.CountsValid(false));
  EXPECT_EQ(n.Node(0).Key, 0x10u);
  EXPECT_EQ(n.Node(0).Child, 0x8004u);
  // The last node entry carries key 0xFFFFFFFF, which the code names kTreeLastKey.
  EXPECT_EQ(n.Node(1).Key, kTreeLastKey);
  EXPECT_EQ(n.Node(1).Child, 0x8005u);
  // The header writer sets first free from the entry size of its kind.
  std::vector<uint8_t> before = a.bytes;
  // First free comes out as 8 + 2 × 8 = 24, the node entry size times the used count past the
  // header, matching the hand-written 24, so no byte changes.
  n.SetHeader(kTreeNode, 58, 2);
  EXPECT_EQ(a.bytes, before);
  // Header 8 bytes, one 12-byte leaf, then the physical field at +8: 0x38 + 28 = 0x54, where
  // 0x7010 was written.
  EXPECT_EQ(HpfsTree::LeafPhysicalField(0x38, 1), 0x38u + 8 + 12 + 8);
  // Header 8 bytes, one 8-byte node, then the child at +4: 0x0C + 20 = 0x20, where 0x8005 was
  // written.
  EXPECT_EQ(HpfsTree::NodeChildField(0x0C, 1), 0x0Cu + 8 + 8 + 4);
}

TEST(HpfsStructures, ExtendedAttributeEntries) {
  // "A" = "xy", then an indirect value of 1,000 bytes at 0x9000, then one in a tree at 0x9100.
  HandBytes list(64);
  // Each entry is a flag byte, a name length, a 16-bit value length, the name, a NUL, and the
  // value. The first entry is 4 + 1 + 1 + 2 = 8 bytes, so the second starts at 8. The second is 4
  // + 2 + 1 + 8 = 15, so the third starts at 23 and ends at 37.
  list.At(0, {0x00, 1, 2, 0, 'A', 0, 'x', 'y'})
      .At(8, {kEaIndirect, 2, 8, 0, 'B', 'C', 0, 0xE8, 0x03, 0, 0, 0x00, 0x90, 0, 0})
      .At(23, {kEaIndirect | kEaInTree, 1, 8, 0, 'D', 0, 0x10, 0, 0, 0, 0x00, 0x91, 0, 0});
  HpfsEaEntry e{};
  // The last argument, 37, is the list length that bounds every entry.
  ASSERT_EQ(HpfsEaEntryAt(list.data(), 0, 37, &e), kOk);
  EXPECT_EQ(e.Size, 8u);
  EXPECT_FALSE(e.Indirect());
  // The value starts after the 4-byte header, the 1-byte name and its NUL: 6.
  EXPECT_EQ(e.ValueOffset, 6u);
  ASSERT_EQ(HpfsEaEntryAt(list.data(), 8, 37, &e), kOk);
  EXPECT_EQ(e.Size, 15u);
  EXPECT_TRUE(e.Indirect());
  EXPECT_FALSE(e.InTree());
  // An indirect value is 8 bytes: a 32-bit length, 0x03E8 = 1,000, then a 32-bit sector, 0x9000.
  EXPECT_EQ(e.IndirectLength, 1000u);
  EXPECT_EQ(e.IndirectLsn, 0x9000u);
  ASSERT_EQ(HpfsEaEntryAt(list.data(), 23, 37, &e), kOk);
  EXPECT_TRUE(e.InTree());
  EXPECT_EQ(e.IndirectLength, 16u);
  EXPECT_EQ(e.IndirectLsn, 0x9100u);
  // 23 + 6 reaches the value, and + 4 skips its length, giving 33, the offset of the sector field
  // for a writer that moves the value.
  EXPECT_EQ(e.IndirectLsnOffset(), 23u + 6 + 4);
  // An entry that runs past its list, or an indirect value of other than 8 bytes.
  EXPECT_EQ(HpfsEaEntryAt(list.data(), 23, 36, &e), kEaInvalid);
  // Only two bytes remain at 35, too few for the 4-byte header.
  EXPECT_EQ(HpfsEaEntryAt(list.data(), 35, 37, &e), kEaInvalid);
  list.At(10, {7});
  // A value length of 7 on an indirect entry cannot hold the 8-byte length and sector pair.
  EXPECT_EQ(HpfsEaEntryAt(list.data(), 8, 37, &e), kEaInvalid);
  // A value length near 64 KiB: the entry size is counted in 32 bits.
  list.At(0, {0x00, 255, 0xFF, 0xFF});
  // 5 + 255 + 0xFFFF = 65,795 would wrap to 258 in 16 bits and seem to fit a larger list. In 32
  // bits it overruns the 37-byte list.
  EXPECT_EQ(HpfsEaEntryAt(list.data(), 0, 37, &e), kEaInvalid);
  // The computed size is still stored in e before the refusal, so the test can read it.
  EXPECT_EQ(e.Size, 5u + 255 + 0xFFFF);
}

TEST(HpfsStructures, CodePageSectors) {
  HandBytes info(512);
  // The header holds the signature, count 2 at 0x04 and next sector 0x42 at 0x0C. From 0x10 come
  // 16-byte entries: a 16-bit word, the code page (0x01B5 = 437, 0x0352 = 850), a table checksum,
  // a data sector and a 16-bit index at +0x0C.
  info.At(0x00, {0xF7, 0x21, 0x45, 0x49, 2, 0, 0, 0, 0, 0, 0, 0, 0x42, 0, 0, 0})
      .At(0x10, {0, 0, 0xB5, 0x01, 0x44, 0x33, 0x22, 0x11, 0x41, 0, 0, 0, 0, 0, 0, 0})
      .At(0x20, {1, 0, 0x52, 0x03, 0, 0, 0, 0, 0x41, 0, 0, 0, 1, 0, 0, 0});
  HpfsCodePageInfo i(info.data());
  EXPECT_TRUE(i.SignatureValid());
  EXPECT_EQ(i.Count(), 2u);
  EXPECT_EQ(i.Next(), 0x42u);
  EXPECT_EQ(i.CodePage(0), 437);
  EXPECT_EQ(i.TableChecksum(0), 0x11223344u);
  EXPECT_EQ(i.DataSector(0), 0x41u);
  EXPECT_EQ(i.CodePage(1), 850);
  EXPECT_EQ(i.DataIndex(1), 1);
  // (512 − 16) / 16 = 31 entries fit after the 16-byte header.
  EXPECT_EQ(kMaxCodePagesPerInfo, 31u);

  HandBytes data(512);
  // The data sector has count 2 at 0x04, 32-bit table checksums from 0x08 (entry 1 at 0x0C is
  // 0xAA), and 16-bit table offsets at 0x14, where entry 1 at 0x16 is 0xA2.
  data.At(0x00, {0xF7, 0x21, 0x45, 0x89, 2, 0, 0, 0}).At(0x0C, {0xAA, 0, 0, 0}).At(0x14, {0x1A, 0, 0xA2, 0});
  HpfsCodePageData d(data.data());
  EXPECT_TRUE(d.SignatureValid());
  EXPECT_EQ(d.Count(), 2);
  EXPECT_EQ(d.TableChecksum(1), 0xAAu);
  EXPECT_EQ(d.TableOffset(1), 0xA2);
}

TEST(HpfsStructures, SizesDerivedFromTheVolumeSize) {
  // Bands are 16,384 sectors, and a partial band counts, so 16,385 needs 2.
  EXPECT_EQ(HpfsBandCount(16384), 1u);
  EXPECT_EQ(HpfsBandCount(16385), 2u);
  // 0xFFFFFFFF / 16384 rounded up is 2^18 = 262,144. Adding 16,383 before dividing would wrap in
  // 32 bits.
  EXPECT_EQ(HpfsBandCount(0xFFFFFFFF), 262144u) << "no overflow at the largest count";
  EXPECT_EQ(HpfsBitmapListSects(16384), 4u);
  // One 4-byte pointer per band: 4 sectors hold 512 pointers, covering 512 × 16,384 = 0x800000
  // sectors. One more sector spills into a second group of 4.
  EXPECT_EQ(HpfsBitmapListSects(0x800000), 4u);
  EXPECT_EQ(HpfsBitmapListSects(0x800001), 8u);
  // 262,144 bands × 4 bytes = 1 MiB = 2,048 sectors.
  EXPECT_EQ(HpfsBitmapListSects(0xFFFFFFFF), 2048u);
  struct Band {
    uint32_t sects;
    uint32_t band;
  } bands[] = {{20479, 200}, {20480, 200}, {1000000, 9760}, {1638400, 16000}, {4000000, 16000}};
  for (const Band& b : bands) EXPECT_EQ(HpfsDirBandSize(b.sects), b.band) << b.sects;
  EXPECT_EQ(HpfsHotFixEntriesFor(399), 0u);
  EXPECT_EQ(HpfsHotFixEntriesFor(39999), 99u);
  EXPECT_EQ(HpfsHotFixEntriesFor(40000), 100u);
  // The rows match the sector count divided by 400, rounded down and capped at 100, so 39,999
  // gives 99, and 0xFFFFFFFF stays at 100.
  EXPECT_EQ(HpfsHotFixEntriesFor(0xFFFFFFFF), 100u);
}

}  // namespace

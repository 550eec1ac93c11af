// The DOS memory block split at the 64 KiB boundary: the transfer buffer and the stub slot.
#include <gtest/gtest.h>

#include "dos/dos_memory_block.h"

namespace sorvane::bios {
namespace {

// A boundary falls every 0x1000 paragraphs (64 KiB). For 0x1234 with 4096 paragraphs, the block
// ends before 0x2234. Its lower piece runs from 0x1234 to 0x2000, which is 0xDCC paragraphs, and
// the upper piece is 0x234 paragraphs. The transfer buffer takes the lower piece, and the slot is
// the block's last paragraph, 0x2233.
TEST(SplitDosBlock, Table) {
  struct Row {
    const char* what;
    uint16_t segment, paragraphs;
    DosBlockSplit split;
    uint32_t sectors;
  };
  const Row rows[] = {
      {"crosses, lower piece larger", 0x1234, 4096, {0x1234, 0xDCC, 0x2233}, 110},
      {"crosses, upper piece larger", 0x1FFF, 4096, {0x2000, 4095, 0x1FFF}, 127},
      {"crosses, equal pieces: the upper one", 0x1F00, 512, {0x2000, 256, 0x1FFF}, 8},
      {"crosses by one paragraph", 0x1F00, 257, {0x1F00, 256, 0x2000}, 8},
      {"begins on a boundary", 0x2000, 4096, {0x2000, 4095, 0x2FFF}, 127},
      {"begins on a boundary, least size", 0x3000, 33, {0x3000, 32, 0x3020}, 1},
      {"ends on a boundary", 0x1F00, 256, {0x1F00, 255, 0x1FFF}, 7},
      {"does not reach the boundary", 0x1234, 33, {0x1234, 32, 0x1254}, 1},
      {"crosses with pieces under a sector each", 0x1FF0, 33, {0x2000, 17, 0x1FFF}, 0},
      {"begins at 0", 0x0000, 4096, {0x0000, 4095, 0x0FFF}, 127},
  };
  // On a mismatch the actual split is printed in hex, so it can be compared with the row.
  for (const Row& row : rows) {
    const DosBlockSplit split = SplitDosBlock(row.segment, row.paragraphs);
    EXPECT_EQ(split, row.split) << row.what << ": " << std::hex << split.TransferSegment << " "
                                << split.TransferParagraphs << " " << split.StubSegment;
    // The rows show the sector count rounded down. 0xDCC paragraphs is 56512 bytes, giving 110
    // sectors; 32 paragraphs gives 1, and 17 gives 0.
    EXPECT_EQ(split.TransferSectors(), row.sectors) << row.what;
  }
}

// Wherever DOS puts the block: the slot inside it and outside the transfer buffer, the transfer buffer inside
// it and within one 64 KiB span.
TEST(SplitDosBlock, EveryPlaceKeepsTheSlotAndTheBufferApart) {
  // The sizes sit on either side of half a 64 KiB span (2048 paragraphs) and of a whole one
  // (4096). Every placement is tried whose end lies at or below segment 0xA000.
  for (uint32_t paragraphs : {2u, 33u, 100u, 2048u, 2049u, 4095u, 4096u}) {
    for (uint32_t segment = 0; segment + paragraphs <= 0xA000; ++segment) {
      const DosBlockSplit s = SplitDosBlock(static_cast<uint16_t>(segment), static_cast<uint16_t>(paragraphs));
      // The sums are taken in 32 bits so that segment plus paragraphs cannot wrap around 16 bits.
      const uint32_t end = segment + paragraphs;
      const uint32_t transferEnd = uint32_t{s.TransferSegment} + s.TransferParagraphs;
      ASSERT_TRUE(s.StubSegment >= segment && s.StubSegment < end) << segment << " " << paragraphs;
      ASSERT_TRUE(s.StubSegment < s.TransferSegment || s.StubSegment >= transferEnd) << segment << " " << paragraphs;
      ASSERT_TRUE(s.TransferSegment >= segment && transferEnd <= end) << segment << " " << paragraphs;
      // The buffer's first and last paragraphs must fall in the same 64 KiB span.
      ASSERT_EQ(s.TransferSegment / kParagraphsPer64K, (transferEnd - 1) / kParagraphsPer64K)
          << segment << " " << paragraphs;
      // This lower bound on the buffer's size means that 33 paragraphs must leave at least 16, as
      // the 17 of the 0x1FF0 row does.
      ASSERT_GE(s.TransferParagraphs, (paragraphs - 1) / 2) << segment << " " << paragraphs;
    }
  }
}

}  // namespace
}  // namespace sorvane::bios

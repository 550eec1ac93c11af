/*
 * SplitDosBlock cuts a DOS block at the first 64K boundary past its start and keeps the larger
 * part as the transfer area, with the stub at the paragraph before it or the block's last.
 */
#include "dos/dos_memory_block.h"

namespace sorvane::bios {

DosBlockSplit SplitDosBlock(uint16_t segment, uint16_t paragraphs) {
  const uint32_t start = segment;
  const uint32_t end = start + paragraphs;
  const uint32_t boundary = (start / kParagraphsPer64K + 1) * kParagraphsPer64K;  // the first one past start
  // E.g. segment 0x0FF0 with 0x400 paragraphs: boundary 0x1000, lower 0x10, upper 0x3F0, so the
  // transfer part starts at 0x1000. A block ending before the boundary is cut at its last
  // paragraph.
  const uint32_t cut = end > boundary ? boundary : end - 1;
  const uint32_t lower = cut - start;
  const uint32_t upper = end - cut;

  DosBlockSplit split;
  if (upper >= lower) {
    split.TransferSegment = static_cast<uint16_t>(cut);
    split.TransferParagraphs = static_cast<uint16_t>(upper);
    split.StubSegment = static_cast<uint16_t>(cut - 1);
  } else {
    split.TransferSegment = static_cast<uint16_t>(start);
    split.TransferParagraphs = static_cast<uint16_t>(lower);
    split.StubSegment = static_cast<uint16_t>(end - 1);
  }
  return split;
}

}  // namespace sorvane::bios

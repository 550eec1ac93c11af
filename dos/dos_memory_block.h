// The block of DOS memory the BIOS-rules layer takes when the library opens. Every BIOS transfer goes
// through its transfer buffer, which lies below 1 MB and never crosses a 64 KiB physical boundary (the DMA
// of a disk transfer cannot cross one); its other piece holds the 16-byte slot of the critical-error stub.
#pragma once

#include <cstdint>

#include "engine/base/sector_bytes.h"

namespace sorvane::bios {

// Real-mode memory counts in paragraphs of 16 bytes; a 64 KiB boundary lies every 0x1000 of them.
constexpr uint32_t kParagraphBytes = 16;
constexpr uint32_t kParagraphsPer64K = 0x1000;
// What the layer asks DOS for, and the least it can work with: one sector of transfer buffer and the slot.
constexpr uint16_t kWantedParagraphs = 4096;
constexpr uint16_t kLeastParagraphs = 33;

struct DosBlockSplit {
  uint16_t TransferSegment = 0;
  uint16_t TransferParagraphs = 0;
  uint16_t StubSegment = 0;  // the slot is this whole paragraph
  uint32_t TransferSectors() const { return uint32_t{TransferParagraphs} * kParagraphBytes / kSectorBytes; }
  bool operator==(const DosBlockSplit&) const = default;
};

// Splits the block of `paragraphs` (2 to 4096) at segment `segment`. A block that crosses a 64 KiB boundary
// is cut there into a lower and an upper piece; any other block, one that starts on a boundary or ends on
// one included, gives all but its last paragraph as the lower piece and that paragraph as the upper. The
// larger piece is the transfer buffer (the upper one when both are equal); the last paragraph of the other
// is the stub slot. So the slot always lies inside the block and outside the transfer buffer.
DosBlockSplit SplitDosBlock(uint16_t segment, uint16_t paragraphs);

}  // namespace sorvane::bios

/*
 * The whole megabyte is one byte vector. The free DOS memory is one block at a fixed segment,
 * given out once until freed, with held_ tracking whether it is out.
 */
#include "dos/real_mode_memory.h"

#include <algorithm>

#include "dos/dos_memory_block.h"

namespace sorvane::bios {

RealModeMemory::RealModeMemory(DosFreeMemory free) : bytes_(kRealModeBytes), free_(free) {
  // Free memory never reaches past the megabyte.
  const uint32_t room = kRealModeBytes / kParagraphBytes - std::min<uint32_t>(free_.Segment, kRealModeBytes / kParagraphBytes);
  free_.Paragraphs = std::min(free_.Paragraphs, room);
}

uint8_t* RealModeMemory::At(uint32_t linear, uint32_t count) {
  if (uint64_t{linear} + count > kRealModeBytes) return nullptr;
  return bytes_.data() + linear;
}

bool RealModeMemory::AllocateDos(uint16_t paragraphs, uint16_t* segment, uint16_t* largest) {
  // While the block is held, nothing is available, so any request fails with largest 0.
  const uint32_t available = held_ ? 0 : std::min<uint32_t>(free_.Paragraphs, 0xFFFF);
  if (paragraphs == 0 || paragraphs > available) {
    *largest = static_cast<uint16_t>(available);
    return false;
  }
  held_ = true;
  *segment = free_.Segment;
  return true;
}

bool RealModeMemory::FreeDos(uint16_t segment) {
  if (!held_ || segment != free_.Segment) return false;
  held_ = false;
  return true;
}

}  // namespace sorvane::bios

// The first megabyte of the emulated machine: the only memory the BIOS reads and writes, and the free DOS
// memory in it that the layer allocates its transfer buffer from.
#pragma once

#include <cstdint>
#include <vector>

namespace sorvane::bios {

constexpr uint32_t kRealModeBytes = 1u << 20;

// Where DOS's free memory lies. The default leaves a large block that crosses a 64 KiB boundary.
struct DosFreeMemory {
  uint16_t Segment = 0x1234;
  uint32_t Paragraphs = 0x8000;
};

class RealModeMemory {
 public:
  explicit RealModeMemory(DosFreeMemory free = {});

  // The bytes [linear, linear + count), or nullptr when they do not all lie in the first megabyte.
  uint8_t* At(uint32_t linear, uint32_t count);

  // Allocates paragraphs of DOS memory, as DPMI function 0100h does: true with the block's segment; false
  // with the largest block DOS could give instead. One block at a time.
  bool AllocateDos(uint16_t paragraphs, uint16_t* segment, uint16_t* largest);
  // Frees the block at segment (DPMI function 0101h); false when no block starts there.
  bool FreeDos(uint16_t segment);
  bool DosBlockHeld() const { return held_; }

 private:
  std::vector<uint8_t> bytes_;
  DosFreeMemory free_;
  bool held_ = false;
};

}  // namespace sorvane::bios

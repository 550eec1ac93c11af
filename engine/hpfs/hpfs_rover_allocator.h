// The rover allocator of a new HPFS volume: it places structures in the band bitmaps of the volume being
// built (bit set = free), searching upwards from a low rover or downwards from a high rover, and hands
// out fnodes from an fnode area and dirblks from the directory band first.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_volume.h"

enum : uint32_t {
  kAllocDown = 0x02,        // search downwards from the high rover (else upwards from the low rover)
  kAllocContiguous = 0x04,  // the sectors must form one run (dropped for one sector)
  kAllocAligned = 0x08,     // the run starts on a sector number divisible by 4
  kAllocTake = 0x10,        // mark the sectors used
};

class HpfsRoverAllocator {
 public:
  explicit HpfsRoverAllocator(HpfsVolumeState& volume) : v_(volume) {}

  // Rovers at the ends of a volume of n sectors; the sectors from n to the end of the last band are taken.
  void Init(uint32_t sects);
  void SetLimit(uint32_t limit);
  uint32_t Limit() const { return limit_; }
  // Moves the high rover (high true) or the low rover to sect; rovers never stay within 16 of each other.
  void SetRover(uint32_t sect, bool high);
  uint32_t LowRover() const { return low_; }
  uint32_t HighRover() const { return high_; }

  // n sectors as flags ask, at or above the low rover (or at or below the high one); *first receives the
  // lowest. When nothing fits the rovers go back to the ends of the volume for one more search. 0 or 2008.
  [[nodiscard]] int Alloc(uint32_t* first, uint32_t n, uint32_t flags);
  // Fnodes are handed out upwards from the fnode rover, which itself never moves.
  void SetFnodeRover(uint32_t sect) { fnodeRover_ = sect; }
  [[nodiscard]] int AllocFnode(uint32_t* sect);
  // The next dirblk of the directory band (from first, bandDirblks of them), then any 4 aligned sectors.
  void StartDirBand(uint32_t first, uint32_t dirblks) {
    bandNext_ = first;
    bandLeft_ = dirblks;
    bandIssued_ = 0;
  }
  [[nodiscard]] int AllocDirblk(uint32_t* sect);

 private:
  bool Free(uint64_t s) const { return (v_.Bitmaps[s >> 3] >> (s & 7)) & 1; }
  // Searches once; true when found.
  bool FindUp(uint32_t n, uint32_t flags, uint64_t* first, uint64_t* last) const;
  bool FindDown(uint32_t n, uint32_t flags, uint64_t* first, uint64_t* last) const;

  HpfsVolumeState& v_;
  uint32_t low_ = 0, high_ = 0, limit_ = 0, fnodeRover_ = 0;
  uint32_t bandNext_ = 0, bandLeft_ = 0, bandIssued_ = 0;
};

// Writing the in-memory FAT back to every FAT copy. Entries the engine has only reserved while it places
// data (value 1) are written as free: such a mark never reaches the disk.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"

// Writes the sectors of every copy that hold entries 0 .. HighestCluster. 0 or an I/O or memory code.
[[nodiscard]] int UpdateFat(int handle, const FatParms& parms);

// The FAT as it stands on the disk, so that a change is written by the sectors it touched only: copy 0
// first, then copy 1 and so on, each as runs of neighbouring changed sectors. A crash between two copies
// leaves each copy holding a whole step, the one before or the one after.
class FatOnDisk {
 public:
  // Reads copy 0 as it is on the disk.
  [[nodiscard]] int Load(int handle, const FatParms& parms);
  // Writes every sector in which the in-memory FAT now differs from the disk. 0 or an I/O code.
  [[nodiscard]] int Flush(int handle, const FatParms& parms);

 private:
  HeapBlock<uint8_t> disk_;  // the covering sectors of copy 0 as written
  HeapBlock<uint8_t> next_;
  HeapBlock<uint16_t> entries_;
  uint32_t sects_ = 0;
};

// Encodes entries 0 .. HighestCluster of parms.Fat into raw (FatCoverSects x BytesPerSect bytes, whose other
// bits are kept), reserved marks as free. scratch holds HighestCluster + 1 entries.
void EncodeFat(const FatParms& parms, uint16_t* scratch, uint8_t* raw);
// The same for entries held outside a FatParms.
void EncodeFatEntries(const FatGeometry& g, const uint16_t* fat, uint16_t* scratch, uint8_t* raw);

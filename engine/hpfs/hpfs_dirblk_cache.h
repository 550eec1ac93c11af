// A read-only image of the directory band's used dirblks, read in runs before a directory walk so that the
// walk finds most dirblks in memory. Dirblks outside the band (or not cached) are read one by one.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/hpfs/hpfs_volume.h"

// One dirblk the walk holds: inside the cache, or a block of its own.
class DirblkRef {
 public:
  uint8_t* get() const { return at_; }
  void Release() {
    own_.Free();
    at_ = nullptr;
  }

 private:
  friend class DirblkCache;
  HeapBlock<uint8_t> own_;
  uint8_t* at_ = nullptr;
};

class DirblkCache {
 public:
  DirblkCache() = default;
  DirblkCache(const DirblkCache&) = delete;
  DirblkCache& operator=(const DirblkCache&) = delete;

  // Reads the used dirblks of the band, as many as the memory budget allows (none when it allows fewer than
  // two). 0, 1039 when a read fails (the cache is then empty), or a heap code.
  [[nodiscard]] int Build(int handle, const HpfsVolumeState& state);
  void Release();
  uint32_t Entries() const { return entries_; }
  // The 2,048 bytes of the dirblk at lsn. 0 or the code of the read.
  [[nodiscard]] int Lookup(int handle, uint32_t lsn, DirblkRef* ref);

 private:
  HeapBlock<uint8_t> block_;  // capacity_ LSNs (4 bytes each), then capacity_ x 2,048 bytes
  uint32_t capacity_ = 0;
  uint32_t entries_ = 0;
  uint32_t lowest_ = 0;
  uint32_t highest_ = 0;
  uint32_t Lsn(uint32_t i) const;
  uint8_t* Data(uint32_t i) const;
};

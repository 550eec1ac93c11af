// A read-only image of the directory band's used dirblks, read in runs before a directory walk so that the
// walk finds most dirblks in memory. Dirblks outside the band (or not cached) are read one by one. The walk
// reads its dirblks from it through ReadHpfsDirblk, which judges them.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_volume.h"

class DirblkCache final : public HpfsSectorSource {
 public:
  DirblkCache() = default;
  DirblkCache(const DirblkCache&) = delete;
  DirblkCache& operator=(const DirblkCache&) = delete;

  // Reads the used dirblks of the band, as many as the memory budget allows (none when it allows fewer than
  // two). 0, 1039 when a read fails (the cache is then empty), or a heap code.
  [[nodiscard]] int Build(int handle, const HpfsVolumeState& state);
  void Release();
  uint32_t Entries() const { return entries_; }

  uint32_t SectsOnVol() const override { return sectsOnVol_; }
  // The 4 sectors of a cached dirblk from the cache; any others from the volume. 0 or the code of the read.
  [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override;

 private:
  HeapBlock<uint8_t> block_;  // capacity_ LSNs (4 bytes each), then capacity_ x 2,048 bytes
  int handle_ = -1;
  uint32_t sectsOnVol_ = 0;
  uint32_t capacity_ = 0;
  uint32_t entries_ = 0;
  uint32_t lowest_ = 0;
  uint32_t highest_ = 0;
  uint32_t Lsn(uint32_t i) const;
  uint8_t* Data(uint32_t i) const;
};

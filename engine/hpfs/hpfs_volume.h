// The engine's in-memory copy of a loaded HPFS volume: boot, super and spare block, the band bitmaps with
// their dirty flags and places, and the directory-band bitmap. Every HPFS operation loads one, works on it
// and lets it go; the space manager changes its bitmaps and writes the dirty ones back.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_super_block.h"

constexpr uint32_t kDirBandBitmapBytes = kHpfsDirBandBitmapSects * kSectorBytes;

struct HpfsVolumeState {
  HpfsVolumeState() = default;
  HpfsVolumeState(const HpfsVolumeState&) = delete;
  HpfsVolumeState& operator=(const HpfsVolumeState&) = delete;

  uint8_t Boot[kSectorBytes] = {};
  uint8_t Super[kSectorBytes] = {};
  uint8_t Spare[kSectorBytes] = {};
  uint32_t BandCount = 0;
  // Band k's bitmap at k x 2,048 bytes; a set bit means free.
  HeapBlock<uint8_t> Bitmaps;
  // Where band k's bitmap block lies; BandCount + 1 entries, the last 0.
  HeapBlock<uint32_t> BitmapLsns;
  HeapBlock<uint8_t> BandDirty;
  // Bit i for dirblk i of the directory band; a set bit means free.
  uint8_t DirBandBitmap[kDirBandBitmapBytes] = {};
  bool DirBandDirty[kHpfsDirBandBitmapSects] = {};

  HpfsSuperBlock SuperBlock() { return HpfsSuperBlock(Super); }
  HpfsSpareBlock SpareBlock() { return HpfsSpareBlock(Spare); }
  uint32_t SectsOnVol() const { return GetLe32(Super, 0x10); }
  uint32_t DirBandFirst() const { return GetLe32(Super, 0x34); }
  uint32_t DirBandSects() const { return GetLe32(Super, 0x30); }
  uint32_t DirBandDirblks() const { return DirBandSects() / 4; }
  // Whether lsn lies inside the directory band.
  bool InDirBand(uint32_t lsn) const {
    return lsn >= DirBandFirst() && static_cast<uint64_t>(lsn) < static_cast<uint64_t>(DirBandFirst()) + DirBandSects();
  }
  // Releases the bitmaps and clears everything.
  void Release();
};

// Loads the volume of an HPFS partition. Every count and place the state is built from is bounded first.
// 0; 1003 when a structure cannot be read or its place lies outside the volume, or the bitmaps cannot be
// had; 1012 or 1013 when the super or spare block's signatures are wrong or the volume holds no more than
// its system area; 1041 when the super block counts more sectors than the boot sector or the partition;
// 1015 when the bitmap list names fewer bitmap blocks than the volume has bands, or the directory band is
// not a run of at most 0x4000 sectors inside the volume; 1034 when it counts more bad sectors than it has
// sectors; or a code of the partition handle.
[[nodiscard]] int OpenHpfsVolume(pi* p, HpfsVolumeState* state);
// The same over a partition handle that is already open, on a partition of partitionSects sectors.
[[nodiscard]] int LoadHpfsVolume(int handle, uint32_t partitionSects, HpfsVolumeState* state);
// Its first part: the boot, super and spare block, bounded as LoadHpfsVolume bounds them, without the
// bitmaps. The codes as LoadHpfsVolume's.
[[nodiscard]] int LoadHpfsBootArea(int handle, uint32_t partitionSects, HpfsVolumeState* state);

// Stores both checksums in the spare block and writes the super block (sector 16) and then the spare block
// (sector 17). The first write error is answered.
[[nodiscard]] int WriteSuperSpare(int handle, HpfsVolumeState* state);

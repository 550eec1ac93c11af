// The space manager's bit work on a loaded HPFS volume: marking sector ranges free or used in the band
// bitmaps, testing and counting them, freeing dirblks, and writing the changed bitmap blocks back. Bitmaps
// change only in memory until FlushBitmaps.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_volume.h"

// Set bits (free sectors) among count bits of bitmap from firstBit.
uint32_t CountFreeBits(const uint8_t* bitmap, uint64_t firstBit, uint64_t count);
// Free sectors of the volume: set bits of the band bitmaps over sectors 0 to SectsOnVol - 1.
uint32_t CountFreeSectors(const HpfsVolumeState& state);
// Free dirblks of the directory band.
uint32_t CountFreeDirblks(const HpfsVolumeState& state);

// Mark the range free or used and every band it touches dirty; count 0 does nothing. 0, or 1019 (nothing
// changed) when the range reaches past the volume.
[[nodiscard]] int FreeSectors(HpfsVolumeState& state, uint32_t first, uint32_t count);
[[nodiscard]] int TakeSectors(HpfsVolumeState& state, uint32_t first, uint32_t count);
// 0 when every sector of the range lies inside the volume and is marked used, else 1019.
[[nodiscard]] int RangeIsUsed(const HpfsVolumeState& state, uint32_t first, uint32_t count);
// Whether sector lsn is marked free (a sector past the volume is not).
bool SectorIsFree(const HpfsVolumeState& state, uint32_t lsn);

// A dirblk inside the directory band is freed in the directory-band bitmap, one outside in the band bitmaps.
[[nodiscard]] int FreeDirblk(HpfsVolumeState& state, uint32_t lsn);
// Whether dirblk i of the directory band is marked free.
bool DirBandDirblkFree(const HpfsVolumeState& state, uint32_t i);
void TakeDirBandDirblk(HpfsVolumeState& state, uint32_t i);

// Writes every dirty band bitmap to its place and every dirty sector of the directory-band bitmap, clearing
// each flag after its write. A place inside the system area or past the volume is never written. 0 or 1029.
[[nodiscard]] int FlushBitmaps(int handle, HpfsVolumeState& state);

// The structures a conversion builds around the FAT volume's data before it walks the tree, and the room
// it makes for them: the band bitmaps as the FAT volume uses the sectors, the estimate of the sectors the
// new structures need, the clusters moved out of the HPFS boot area and off the top of the partition, the
// bitmap list, directory band, user-ID table, spare dirblks, bad-block list, code pages and hot fixes,
// and the boot sector that replaces the FAT one.
#pragma once

#include <cstdint>

#include "engine/convert/convert_sector_cache.h"
#include "engine/fat/fat_check.h"
#include "engine/fat/fat_params.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_volume.h"

struct ConvertLayout {
  const int& Handle;  // the partition handle, open for the whole conversion
  FatParms& Parms;
  HpfsVolumeState& Volume;
  HpfsRoverAllocator& Alloc;
  SectorCache& Cache;
};

// Sectors of the partition that hold the new volume: size - 1 (the last sector keeps the KV sector),
// rounded down to a multiple of 4.
constexpr uint32_t ConvertVolumeSects(uint32_t partitionSects) { return (partitionSects - 1) & ~3u; }

// The band bitmaps as the FAT volume sees its sectors: boot area, FATs, root directory and every cluster
// whose entry is neither 0 nor 1 used (bad ones too), everything else free.
[[nodiscard]] int MarkFatUsedSpace(ConvertLayout& c);
// The sectors the new structures need, and the FAT's free sectors. 0, or 2008 when free does not exceed
// needed.
[[nodiscard]] int EstimateConvertSpace(const FatParms& parms, const FatCheckStats& stats, uint32_t volumeSects,
                                       uint32_t* needed,
                         uint32_t* free);
// Sectors in the longest run of free clusters.
uint32_t LargestFreeRun(const FatParms& parms);
// Empties the clusters that begin below sector 20 (then marked 1, out of FAT use) and, when the top of the
// partition holds data or the free space has no run as long as needed, clusters from the top down. 0, 103
// (the last sector cannot be read or is bad), 2008, or a code of the vacating.
[[nodiscard]] int VacateForConvert(ConvertLayout& c, uint32_t partitionSects, uint32_t needed);
// After the walk: the old FAT area, directories and attribute file become free; bad clusters stay taken.
[[nodiscard]] int FreeFatLeftovers(ConvertLayout& c);

[[nodiscard]] int CreateBitmapList(ConvertLayout& c);
[[nodiscard]] int CreateDirBand(ConvertLayout& c);
[[nodiscard]] int CreateUserIdTable(ConvertLayout& c);
[[nodiscard]] int AllocSpareDirblks(ConvertLayout& c);
[[nodiscard]] int CreateBadBlockList(ConvertLayout& c);
[[nodiscard]] int CreateCodePages(ConvertLayout& c);
[[nodiscard]] int CreateHotFixes(ConvertLayout& c);
// Writes every band bitmap and the directory-band bitmap through the cache.
[[nodiscard]] int WriteConvertBitmaps(ConvertLayout& c);

// The two code-page sectors (information, data) for code pages 850 and 437, data-sector places left 0.
void BuildCodePageSectors(uint8_t* sectors /* 1,024 bytes */);
// The new volume's boot sector from the FAT one: our own boot code, which says the volume cannot be
// started and halts, and the fields of an HPFS boot sector.
void BuildHpfsBootSector(const uint8_t* fatBoot, uint32_t volumeSects, uint8_t* out);

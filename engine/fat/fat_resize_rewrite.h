// The pieces of a FAT resize that build the volume for its new layout: the new boot sector and FAT in
// memory, and the first clusters of the directory entries shifted. The resize writes them through its
// finish journal.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_params.h"
#include "engine/fat/fat_resize_geometry.h"

// The record of the new volume: its boot sector, its layout as read back from that boot sector, and its FAT
// with every cluster number shifted. Entries 0 and 1 are rebuilt from the media byte when the FAT changes
// width. newPartitionSects is the partition's size once resized. 0, 3, or 56 when the new boot sector does
// not read back as the planned layout or a link would leave the new clusters (both found before any write).
[[nodiscard]] int BuildShiftedFat(const FatParms& old, const FatResizePlan& plan, uint32_t newPartitionSects,
                                  FatParms* neu);

// The start-cluster pass: a first cluster of a file or directory, "." and ".." included, moves by shift.
// A deleted entry whose cluster would leave the new clusters gets none. Marks the directory changed.
[[nodiscard]] int ShiftStartCluster(DirEntry& entry, int32_t shift, uint16_t newHighest, int* changed);

// The new boot sector as it goes to the disk: the volume's sector 0 with the new record over its first bytes.
[[nodiscard]] int BootSectorImage(int handle, const FatParms& neu, uint8_t* sector);
// The bytes of one copy of the new FAT.
[[nodiscard]] int FatImage(const FatParms& neu, HeapBlock<uint8_t>* fat);

// Marks free clusters first .. last reserved, so that a vacate leaves them alone; bad clusters stay bad.
// 2004 for a range that is no range of clusters, 2008 when one of them is in use.
[[nodiscard]] int ReserveClusters(FatParms* parms, uint32_t first, uint32_t last);
// Frees what ReserveClusters marked. 2004 as above, or when one of them is in use.
[[nodiscard]] int ReleaseClusters(FatParms* parms, uint32_t first, uint32_t last);

// The partition type for the new volume: 0x01 for a 12-bit FAT, else 0x06 above 65,535 sectors and 0x04
// below, with the hidden bit 0x10 of the old type kept.
uint8_t NewTypeByte(const FatParms& neu, uint8_t oldType);

// Growing an HPFS volume in place: the added sectors tested, the window marked, the bitmaps, bitmap list,
// bad-block list and hot-fix area grown, the new size committed.
#pragma once

#include <cstdint>

#include "engine/convert_allocator.h"
#include "engine/hpfs_volume.h"
#include "engine/records.h"

// Grows the loaded volume of p to requestedSize sectors (already on the cylinder grid).
int GrowHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume);

// Gives the hot-fix area the number of entries a volume of the state's present size carries: the
// replacement sectors kept (as many as both sizes have), new ones taken through alloc or the surplus freed,
// and the map written anew at 4 aligned sectors from alloc. Bitmaps, the new map and the spare block (its
// checksums stored from the state's super and spare block) are written; the old map's sectors are freed.
// A volume whose hot fixes are in use is refused, since the map of replaced sectors is not carried over.
// 0 (also when the count is already right); 1021 (hot fixes in use), 1023 (more entries than a map holds),
// 2008 (no room; nothing written), 1029, or an I/O code.
int ResizeHotFixes(int handle, HpfsVolumeState& volume, ConvertAllocator& alloc);
// Sectors ResizeHotFixes takes at most on a volume of the state's present size: the new map and the new
// replacement sectors (those it frees come after).
uint32_t HotFixResizeSectors(HpfsVolumeState& volume);

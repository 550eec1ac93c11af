// Growing an HPFS volume in place: the added sectors tested, the window marked, the bitmaps, bitmap list,
// bad-block list and hot-fix area grown, the new size committed.
#pragma once

#include <cstdint>

#include "engine/hpfs_volume.h"
#include "engine/records.h"

// Grows the loaded volume of p to requestedSize sectors (already on the cylinder grid).
int GrowHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume);

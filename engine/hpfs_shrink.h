// Shrinking an HPFS volume in place: everything at or beyond the new end moved below it, then the smaller
// size committed.
#pragma once

#include <cstdint>

#include "engine/hpfs_volume.h"
#include "engine/records.h"

// Shrinks the loaded volume of p to requestedSize sectors (already on the cylinder grid).
int ShrinkHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume);

// The HPFS check: the super and spare block, the bitmap list and bitmap blocks, the bad-block list, the
// directory band and its bitmap, the user-ID table, the hot-fix map, the spare dirblks and the code pages
// must be consistent and marked used; then the whole directory tree is walked; and finally every sector the
// bitmaps mark used must belong to exactly one structure. Nothing is written, except in relocate mode.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/hpfs/hpfs_check_stats.h"
#include "engine/hpfs/hpfs_ownership.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_volume.h"

// Checks the volume of an HPFS partition, leaving it loaded in volume. On success the partition's
// check-failed mark is cleared and its file count set; on an error other than 7 the mark is set. 0, 7, or
// the first damage found (a code of 500 or more), or a device or heap code. watch (when given) hears of
// every sector the check gives an owner.
[[nodiscard]] int CheckHpfsVolume(pi* p, HpfsVolumeState* volume, HpfsCheckStats* stats,
                                  const HpfsClaimWatch& watch = {});

// The check over an open handle and a loaded volume; progressTotal is what the progress counts are measured
// against. With a relocator it runs in relocate mode: the walk moves whatever touches the relocator's
// forbidden ranges, the bitmaps are written back after it, and the final accounting is skipped. Without
// one, watch (when given) hears of every sector the check gives an owner.
[[nodiscard]] int CheckLoadedHpfsVolume(int handle, HpfsVolumeState& volume, HpfsCheckStats* stats,
                                        uint32_t progressTotal,
                          HpfsRelocator* relocator, const HpfsClaimWatch& watch = {});

// Whether the spare block says hot fixes or spare dirblks are in use: such a volume is checked and shown,
// but not resized.
bool HpfsSparesInUse(HpfsVolumeState& volume);

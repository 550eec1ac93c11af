// The used and free sectors of an HPFS partition and its file-count estimate, from its bitmaps.
#pragma once

#include <cstdint>

#include "engine/api/records.h"
#include "engine/hpfs/hpfs_volume.h"

// The sectors a volume keeps back from its free count: min(total / 50, 4,096).
constexpr uint32_t HpfsReserveSects(uint32_t total) { return total / 50 < 4096 ? total / 50 : 4096; }
// The file-count estimate of a loaded volume: 22 per used dirblk of the directory band, and 22 more.
uint32_t EstimateHpfsFiles(const HpfsVolumeState& volume);
// Loads the volume and sets the partition's FreeSects, UsedSects, its FileCount when that is below 2, and
// its spares-in-use mark. 0 or the loader's code.
[[nodiscard]] int ReadHpfsUsage(pi* p);

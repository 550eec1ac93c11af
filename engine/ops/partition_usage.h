// Keeps a partition's used and free sectors and its file-count estimate current.
#pragma once

#include "engine/api/records.h"

// FAT and HPFS partitions; 101 for any other kind. A damaged volume (a code of 500 or more) marks the
// partition check-failed and shows it full; the code is still answered.
[[nodiscard]] int GetPartitionUsage(pi* p);
// mode 1 FAT, 2 HPFS, anything else 101.
[[nodiscard]] int ReadFsUsage(pi* p, int mode);

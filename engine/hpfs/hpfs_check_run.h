// What the stages of one HPFS check share.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_check_stats.h"
#include "engine/hpfs/hpfs_ownership.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_volume.h"

struct HpfsCheckRun {
  int Handle;
  HpfsVolumeState& Volume;
  HpfsCheckStats& Stats;
  HpfsOwnership* Owned;  // null in relocate mode
  uint32_t SpareDirblks[kHpfsMaxSpareDirblks] = {};
  uint32_t SpareDirblkCount = 0;

  // Gives a system structure's sectors to the system and counts them.
  [[nodiscard]] int ClaimSystem(uint32_t first, uint32_t count, int notUsedCode);
};

[[nodiscard]] int CheckSuperBlock(HpfsCheckRun& run);
[[nodiscard]] int CheckSpareBlock(HpfsCheckRun& run);
[[nodiscard]] int CheckCodePages(HpfsCheckRun& run);

// The walk of an HPFS volume's directory tree: from the root fnode, every directory, every dirblk of each
// directory's B-tree and every file, with the pointers that tie them together, each file's allocation tree
// against its size and each fnode's extended attributes. It counts what it finds, gives every sector it
// meets to its owner, and reports progress with the directory and file counts.
//
// In relocate mode (a relocator given) the same walk moves every structure and data run that touches a
// forbidden range and rewrites wrong parent pointers instead of reporting them.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_check_stats.h"
#include "engine/hpfs/hpfs_dirblk_cache.h"
#include "engine/hpfs/hpfs_ownership.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_volume.h"

// Bounds on how deep the walk goes; a deeper structure is damage, never a reason to recurse further.
constexpr uint32_t kHpfsMaxDirDepth = 256;
constexpr uint32_t kHpfsMaxDirblkDepth = 40;
constexpr uint32_t kHpfsMaxTreeDepth = 12;
// The largest extended-attribute list kept outside an fnode that the walk reads.
constexpr uint32_t kHpfsMaxEaListBytes = 0x10000;

struct HpfsWalk {
  int Handle = -1;
  HpfsVolumeState* Volume = nullptr;
  HpfsCheckStats* Stats = nullptr;
  DirblkCache* Cache = nullptr;
  HpfsOwnership* Owned = nullptr;      // null: sectors are not given to owners
  HpfsRelocator* Relocator = nullptr;  // relocate mode when set
  // The spare block's spare dirblks: one the tree uses counts as a dirblk, no longer as a system sector.
  const uint32_t* SpareDirblks = nullptr;
  uint32_t SpareDirblkCount = 0;
  uint32_t ProgressTotal = 1;
};

// 0, 7 when cancelled through the progress report, the code of the first damage found (1004-1011, 1015,
// 1019, 1030, 1036-1038, 1040, 500, 501, 1000), or a read, write or heap code.
[[nodiscard]] int WalkHpfsVolume(HpfsWalk& walk);

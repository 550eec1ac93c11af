// The crash replay of a shrink: every prefix of its writes judged by the engine's check, the marked ones
// first finished on a copy.
#pragma once

#include <cstdint>
#include <string>

#include "tests/hpfs/hpfs_fixtures.h"

// What a shrink's tree holds, for the check to find at every crash point.
struct ShrinkTree {
  uint64_t files = 0;
  uint64_t fileBytes = 0;
};

struct ShrinkReplay {
  size_t writes = 0, whole = 0, lost = 0, directoryWindows = 0, commitWindows = 0, failures = 0;
  bool committed = false;
};

// Shrinks the disk's partition to newSize with its writes recorded, then replays every crash point (torn
// writes included) from a copy of the disk as it was. Each must be a volume the check finds whole, or one
// marked dirty whose only fault is lost sectors (1027), with the tree's files and bytes; or the partition
// marked 0x3C with a record whose finishing gives, for a directory move, such a volume of the old size, and
// for the commit exactly the volume the uninterrupted shrink made. Records a test failure for every other
// point (the first ten described).
ShrinkReplay ReplayShrink(const TempDir& dir, const HpfsDisk& disk, uint32_t newSize, const ShrinkTree& tree);

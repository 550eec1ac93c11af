// What each sector of a FAT volume is: its boot sector, reserved sectors, FAT copies and root directory,
// the clusters of its subdirectories and of its files, free and bad clusters, and what lies past them. The
// finish tells by it where the blocks of a journal (journal_targets.h) land in the volume the finish leaves
// (read through the finish's plan laid over the disk: engine/base/planned_disk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"
#include "engine/recovery/journal_targets.h"

// count 512-byte sectors from first (partition-relative) into `into`: 0 or the code of the read.
using FatSectorSource = std::function<int(uint32_t first, uint32_t count, uint8_t* into)>;

class FatSectorKinds {
 public:
  // Reads the volume of a partition of partitionSects sectors from read: its boot sector, its first FAT copy
  // and its directory tree, from the root along every subdirectory's chain that is a chain. 0, a code of
  // the boot sector (ParseFatBoot), or a read or memory code.
  [[nodiscard]] int Read(const FatSectorSource& read, uint32_t partitionSects);

  // The kind of 512-byte sector sect (partition-relative) of the volume read.
  JournalTarget KindOf(uint32_t sect) const;

 private:
  // The subdirectories the entries name, up to the end mark: each chain not met before is marked and kept
  // in *found to be read.
  void ReadDirectory(const uint8_t* bytes, uint32_t entries, uint8_t* scratch,
                     std::vector<std::vector<uint16_t>>* found);

  FatParms parms_{};
  HeapBlock<uint8_t> directories_;  // a bit per cluster of a subdirectory's chain
  uint32_t factor_ = 1;             // 512-byte sectors per sector of the volume
};

// Whether after holds the entries of the directory sector before: every 32-byte entry the same but for its
// first cluster, which a change that moves clusters or renumbers them rewrites.
bool KeepsDirectoryEntries(const uint8_t* before, const uint8_t* after);

// The check's map of the extended-attribute handles that "EA DATA. SF" holds: each directory entry with a
// handle claims it once, and handles nobody claims are orphans.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_check_run.h"

class EaHandleMap {
 public:
  // Looks for the file among the root's entries. Without it there is no map and the answer is 0; 1001
  // when the file is there but its header, index or chain is unusable.
  [[nodiscard]] int Load(FatCheckRun& run, uint8_t* rootEntries, uint32_t count, uint8_t* scratch);
  bool Exists() const { return loaded_; }
  // 0, or 1000 for a handle the file does not hold or that was claimed already.
  [[nodiscard]] int Claim(uint16_t handle);
  // Lists 1002 for each map byte with an unclaimed handle; answers what ends the check.
  [[nodiscard]] int FindOrphaned(FatCheckErrors* errors, int flags);

 private:
  HeapBlock<uint8_t> map_;
  bool loaded_ = false;
};

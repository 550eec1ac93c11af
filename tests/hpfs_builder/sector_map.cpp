/*
 * Tracks what each sector holds and finds free runs. Take claims a range and refuses any overlap.
 * Find searches first-fit from a start sector, then once from the beginning.
 */
#include "tests/hpfs_builder/sector_map.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace sorvane::hpfs_builder {

void SectorMap::Take(uint32_t first, uint32_t count, Use use) {
  if (static_cast<uint64_t>(first) + count > use_.size()) {
    throw std::runtime_error("sectors " + std::to_string(first) + "+" + std::to_string(count) + " past the volume");
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (use_[first + i] != Use::Free) throw std::runtime_error("sector " + std::to_string(first + i) + " taken twice");
    use_[first + i] = use;
  }
}

bool SectorMap::FindFrom(uint64_t from, uint64_t end, uint32_t count, uint32_t align, uint32_t* found) const {
  // Rounds up to the alignment: from 10 with align 4 starts the search at 12.
  uint64_t start = (from + align - 1) / align * align;
  while (start + count <= end) {
    uint64_t i = start;
    while (i < start + count && use_[i] == Use::Free) ++i;
    if (i == start + count) {
      *found = static_cast<uint32_t>(start);
      return true;
    }
    // Resumes at the next aligned sector past the used one at i: a used sector 13 with align 4
    // moves start to 16.
    start = (i + 1 + align - 1) / align * align;
  }
  return false;
}

uint32_t SectorMap::Find(uint32_t count, uint32_t from, uint32_t align) const {
  uint32_t found = 0;
  if (count == 0) throw std::runtime_error("empty allocation");
  if (FindFrom(std::min<uint64_t>(from, use_.size()), use_.size(), count, align, &found)) return found;
  // The second pass ends at from + count, so a run that starts just before from is still found.
  if (FindFrom(0, std::min<uint64_t>(static_cast<uint64_t>(from) + count, use_.size()), count, align, &found)) {
    return found;
  }
  throw std::runtime_error("no room for " + std::to_string(count) + " sectors");
}

uint32_t SectorMap::Count(Use use) const {
  return static_cast<uint32_t>(std::count(use_.begin(), use_.end(), use));
}

}  // namespace sorvane::hpfs_builder

/*
 * Slots share one heap block of sector bytes. For each slot, entries_ holds its sector and dirty
 * flag, slotOf_ maps a sector to its slot, and lru_ orders the slots, with where_ keeping each
 * slot's list position so that Map can move it to the front without searching. Read and Write both
 * go through Map. Write only marks slots dirty; the disk is written in Flush, which Map calls when
 * the slot it takes over is dirty. Init must come first, and Drop discards dirty sectors.
 */
#include "engine/convert/convert_sector_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"

namespace {
// Marks a slot that holds no sector.
constexpr uint32_t kNoSect = 0xFFFFFFFF;
// The longest run the flush writes in one request.
constexpr uint32_t kMaxRun = 128;
}  // namespace

int SectorCache::Init(int handle, uint32_t entries) {
  Drop();
  handle_ = handle;
  // An entries value of 0 still gives one slot.
  capacity_ = std::max<uint32_t>(entries, 1);
  if (int rc = data_.Allocate(uint64_t{capacity_} * kSectorBytes)) return rc;
  entries_.assign(capacity_, Entry{kNoSect, false});
  where_.resize(capacity_);
  // Every slot starts empty and in lru_, so lru_.back() always exists after Init.
  for (uint32_t i = 0; i < capacity_; ++i) where_[i] = lru_.insert(lru_.end(), i);
  return kOk;
}

void SectorCache::Drop() {
  lru_.clear();
  where_.clear();
  entries_.clear();
  slotOf_.clear();
  data_.Free();
  capacity_ = 0;
}

int SectorCache::Map(uint32_t sect, uint32_t* slot, bool* fresh) {
  auto found = slotOf_.find(sect);
  if (found != slotOf_.end()) {
    *slot = found->second;
    *fresh = false;
  } else {
    // The least recently used slot is taken over.
    const uint32_t victim = lru_.back();
    // A dirty victim means the cache is full of work: all of it goes out together, in runs.
    if (entries_[victim].dirty) {
      // Flush cleans every dirty slot, the victim included, so nothing is lost when it is reused.
      if (int rc = Flush()) return rc;
    }
    // The victim's old sector loses its mapping, so later reads of it miss.
    if (entries_[victim].sect != kNoSect) slotOf_.erase(entries_[victim].sect);
    entries_[victim] = Entry{sect, false};
    slotOf_[sect] = victim;
    *slot = victim;
    *fresh = true;
  }
  // Runs on hits and on misses alike.
  lru_.splice(lru_.begin(), lru_, where_[*slot]);
  return kOk;
}

int SectorCache::Read(uint32_t first, uint8_t* buffer, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t sect = first + i;
    uint8_t* out = buffer + static_cast<uint64_t>(i) * kSectorBytes;
    if (slotOf_.count(sect) == 0) {
      // A run of missing sectors comes from the disk in one read.
      uint32_t run = 1;
      while (i + run < count && slotOf_.count(sect + run) == 0) ++run;
      // The missing run is read straight into the caller's buffer and then copied into the slots.
      if (int rc = kvLogRead(handle_, sect, out, run)) return rc;
      for (uint32_t k = 0; k < run; ++k) {
        uint32_t slot = 0;
        bool fresh = false;
        if (int rc = Map(sect + k, &slot, &fresh)) return rc;
        std::memcpy(Bytes(slot), out + uint64_t{k} * kSectorBytes, kSectorBytes);
      }
      // Together with the loop's ++i, this moves past the whole run.
      i += run - 1;
      continue;
    }
    uint32_t slot = 0;
    bool fresh = false;
    if (int rc = Map(sect, &slot, &fresh)) return rc;
    std::memcpy(out, Bytes(slot), kSectorBytes);
  }
  return kOk;
}

int SectorCache::Write(uint32_t first, const uint8_t* data, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t slot = 0;
    bool fresh = false;
    if (int rc = Map(first + i, &slot, &fresh)) return rc;
    std::memcpy(Bytes(slot), data + static_cast<uint64_t>(i) * kSectorBytes, kSectorBytes);
    // The slot stays dirty until a Flush writes it.
    entries_[slot].dirty = true;
  }
  return kOk;
}

int SectorCache::Flush() {
  std::vector<uint32_t> dirty;
  for (uint32_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].dirty) dirty.push_back(i);
  }
  // Sorting by sector puts consecutive sectors next to each other. Example: dirty sectors 10, 11,
  // 12 and 20 need two requests, 3 sectors at 10 and 1 at 20.
  std::sort(dirty.begin(), dirty.end(), [&](uint32_t a, uint32_t b) { return entries_[a].sect < entries_[b].sect; });
  HeapBlock<uint8_t> run;
  if (int rc = run.Allocate(uint64_t{kMaxRun} * kSectorBytes)) return rc;
  for (size_t i = 0; i < dirty.size();) {
    size_t n = 1;
    while (i + n < dirty.size() && n < kMaxRun && entries_[dirty[i + n]].sect == entries_[dirty[i]].sect + n) ++n;
    for (size_t k = 0; k < n; ++k) std::memcpy(run.get() + k * kSectorBytes, Bytes(dirty[i + k]), kSectorBytes);
    // On an error, the runs already written are clean and the rest stay dirty.
    if (int rc = kvLogWrite(handle_, entries_[dirty[i]].sect, run.get(), static_cast<uint32_t>(n))) return rc;
    // Counts requests, not sectors.
    ++diskWrites_;
    for (size_t k = 0; k < n; ++k) entries_[dirty[i + k]].dirty = false;
    i += n;
  }
  return kOk;
}

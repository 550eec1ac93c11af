/*
 * Implements the single active metadata cache for one partition. Sectors are stored in 256-sector
 * heap chunks and mapped from partition sector to slot, with a count kept for each 64-sector group
 * so that empty ranges need no hash lookup. A scope creates the cache and registers the disk write
 * observer, which copies or drops cached sectors on every write. ReadThrough serves both public
 * read functions: it checks the bounds, reads through the cache past any hold, and then overlays
 * the handle's hold.
 */
#include "engine/hpfs/hpfs_meta_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_io.h"

namespace {

std::unique_ptr<HpfsMetaCache>& Active() {
  static std::unique_ptr<HpfsMetaCache> active;
  return active;
}

void ObserveWrite(const DiskInfo* disk, uint32_t lba, uint32_t count, const uint8_t* bytes, bool written) {
  HpfsMetaCache* cache = Active().get();
  // The write is matched by device only here; Written converts the disk LBA and discards sectors
  // that lie before the partition.
  if (cache != nullptr && disk != nullptr && disk->hDevice == cache->Device()) cache->Written(lba, count, bytes, written);
}

}  // namespace

bool HpfsMetaCache::Serves(const pi* p) const {
  // A partition is identified by device and start sector, not by handle, so any handle on the same
  // partition is served.
  return p != nullptr && p->Disk != nullptr && p->Disk->hDevice == device_ && p->StartSect == start_;
}

uint8_t* HpfsMetaCache::Slot(uint32_t slot) const {
  // Slot k lies in chunk k / 256 at sector k % 256; for example, slot 300 is chunk 1, sector 44.
  return chunks_[slot / kChunkSects].get() + static_cast<size_t>(slot % kChunkSects) * kSectorBytes;
}

bool HpfsMetaCache::AnyHeld(uint64_t lsn, uint32_t count) const {
  if (count == 0 || groups_.empty()) return false;
  // The last group is clamped to groups_, since groups beyond its end hold nothing; for example,
  // lsn 60 with count 10 checks groups 0 and 1.
  const uint64_t last = std::min<uint64_t>((lsn + count - 1) / kGroupSects, groups_.size() - 1);
  for (uint64_t g = lsn / kGroupSects; g <= last; ++g) {
    if (groups_[g] != 0) return true;
  }
  return false;
}

bool HpfsMetaCache::Holds(uint32_t lsn, uint32_t count) const {
  for (uint64_t i = 0; i < count; ++i) {
    if (!IsHeld(lsn + i)) return false;
  }
  return true;
}

bool HpfsMetaCache::Keep(uint32_t lsn, uint32_t count, const uint8_t* bytes) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t at = static_cast<uint64_t>(lsn) + i;
    if (IsHeld(at)) continue;
    // When the cache becomes full the call returns false, and the sectors already kept stay
    // cached.
    if (Full()) return false;
    uint32_t slot = 0;
    if (!freeSlots_.empty()) {
      slot = freeSlots_.back();
      freeSlots_.pop_back();
    } else {
      // A new chunk's first slot is used at once; slots 255 down to 1 are pushed so that back()
      // yields slot + 1 next.
      slot = static_cast<uint32_t>(chunks_.size()) * kChunkSects;
      HeapBlock<uint8_t> chunk;
      if (chunk.Allocate(static_cast<uint64_t>(kChunkSects) * kSectorBytes) != kOk) return false;
      chunks_.push_back(std::move(chunk));
      for (uint32_t k = kChunkSects; k-- > 1;) freeSlots_.push_back(slot + k);
    }
    std::memcpy(Slot(slot), bytes + static_cast<size_t>(i) * kSectorBytes, kSectorBytes);
    slots_.emplace(static_cast<uint32_t>(at), slot);
    // groups_ is grown to cover this sector; a group's count stays at 64 or below, which fits in
    // uint8_t.
    if (at / kGroupSects >= groups_.size()) groups_.resize(at / kGroupSects + 1, 0);
    ++groups_[at / kGroupSects];
    ++used_;
  }
  return true;
}

int HpfsMetaCache::Read(int handle, uint32_t lsn, uint32_t count, uint8_t* into, bool keep) {
  // The cache holds the disk's sectors: a change's held writes (hpfs_io.h) are put over them by the reader.
  if (!AnyHeld(lsn, count)) {
    if (int rc = HpfsReadDisk(handle, lsn, count, into)) return rc;
    if (keep) Keep(lsn, count, into);
    return kOk;
  }
  for (uint32_t i = 0; i < count;) {
    const uint64_t at = static_cast<uint64_t>(lsn) + i;
    const auto found = AnyHeld(at, 1) ? slots_.find(static_cast<uint32_t>(at)) : slots_.end();
    if (found != slots_.end()) {
      std::memcpy(into + static_cast<size_t>(i) * kSectorBytes, Slot(found->second), kSectorBytes);
      ++i;
      continue;
    }
    // The run of sectors not held, in one read.
    uint32_t run = 1;
    while (i + run < count && !IsHeld(at + run)) ++run;
    uint8_t* bytes = into + static_cast<size_t>(i) * kSectorBytes;
    if (int rc = HpfsReadDisk(handle, lsn + i, run, bytes)) return rc;
    if (keep) Keep(lsn + i, run, bytes);
    i += run;
  }
  return kOk;
}

void HpfsMetaCache::Written(uint32_t lba, uint32_t count, const uint8_t* bytes, bool written) {
  // A write that lies entirely before the partition is ignored.
  if (static_cast<uint64_t>(lba) + count <= start_) return;
  // With start 1000, lba 990 and count 20, skip is 10 and first is 0, so partition sectors 0 to 9
  // take bytes from index 10 onward.
  const uint32_t skip = lba < start_ ? start_ - lba : 0;
  const uint64_t first = static_cast<uint64_t>(lba) + skip - start_;
  if (!AnyHeld(first, count - skip)) return;
  for (uint32_t i = skip; i < count; ++i) {
    const uint64_t at = first + (i - skip);
    if (!AnyHeld(at, 1)) continue;
    const auto found = slots_.find(static_cast<uint32_t>(at));
    if (found == slots_.end()) continue;
    // A successful write refreshes the held copy so the cache is never stale; a failed write frees
    // the slot and uncounts the sector.
    if (written) {
      std::memcpy(Slot(found->second), bytes + static_cast<size_t>(i) * kSectorBytes, kSectorBytes);
      continue;
    }
    freeSlots_.push_back(found->second);
    slots_.erase(found);
    --groups_[at / kGroupSects];
    --used_;
  }
}

namespace {

// One cache at a time: another partition's stays, and the new scope goes without one.
bool BeginCache(const pi* p) {
  // Any active cache blocks a new one, even one for the same partition; that scope's owner_ stays
  // false and it leaves the existing cache in place.
  if (p == nullptr || p->Disk == nullptr || Active() != nullptr) return false;
  Active() = std::make_unique<HpfsMetaCache>(p->Disk->hDevice, p->StartSect);
  SetDiskWriteObserver(ObserveWrite);
  return true;
}

pi* PartitionOf(int handle) {
  pi* p = nullptr;
  return kvLogGetPi(handle, &p) == kOk ? p : nullptr;
}

}  // namespace

HpfsMetaCacheScope::HpfsMetaCacheScope(int handle) : owner_(BeginCache(PartitionOf(handle))) {}

HpfsMetaCacheScope::HpfsMetaCacheScope(const pi* p) : owner_(BeginCache(p)) {}

HpfsMetaCacheScope::~HpfsMetaCacheScope() {
  if (!owner_) return;
  // Only the scope that created the cache removes the observer and destroys the cache.
  SetDiskWriteObserver(nullptr);
  Active().reset();
}

HpfsMetaCache* ActiveHpfsMetaCache(int handle) {
  HpfsMetaCache* cache = Active().get();
  if (cache == nullptr) return nullptr;
  pi* p = nullptr;
  if (kvLogGetPi(handle, &p) != kOk || !cache->Serves(p)) return nullptr;
  return cache;
}

namespace {

[[nodiscard]] int ReadThrough(int handle, uint32_t lsn, uint32_t count, uint8_t* into, bool keep) {
  HpfsMetaCache* cache = ActiveHpfsMetaCache(handle);
  if (cache == nullptr) return HpfsRead(handle, lsn, count, into);
  // The same bounds as a plain read: a request past the partition answers as the handle does.
  pi* p = nullptr;
  // A request that extends past NumSects goes through HpfsRead, so it fails or succeeds just as it
  // would without a cache.
  if (kvLogGetPi(handle, &p) != kOk || static_cast<uint64_t>(lsn) + count > p->NumSects) {
    return HpfsRead(handle, lsn, count, into);
  }
  if (int rc = cache->Read(handle, lsn, count, into, keep)) return rc;
  // The cache returns the disk's contents, so the hold's pending sectors are laid over them
  // afterwards.
  OverlayHpfsIoHold(handle, lsn, count, into);
  return kOk;
}

}  // namespace

int HpfsReadMetadata(int handle, uint32_t lsn, uint32_t count, uint8_t* into) {
  return ReadThrough(handle, lsn, count, into, true);
}

int HpfsReadThroughCache(int handle, uint32_t lsn, uint32_t count, uint8_t* into) {
  return ReadThrough(handle, lsn, count, into, false);
}

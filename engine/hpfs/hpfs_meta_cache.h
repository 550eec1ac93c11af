// A read cache of one HPFS volume's metadata (fnodes, dirblks, allocation sectors, extended-attribute
// lists), so that an operation that walks the volume more than once (a shrink's opening check, its
// relocating walk and its closing check) reads each structure from the disk once. It hears of every write
// to the disk (engine/base/sector_access.h) and keeps the written bytes, so it never answers stale ones; a
// failed write drops the sectors it touched. Only reads through HpfsReadMetadata use it: data runs pass by.
//
// At most one cache is active at a time; a scope that finds one active for the same partition uses it.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"

// The sectors a cache may hold (24 MiB); past that, reads go to the disk as without a cache.
constexpr uint32_t kHpfsMetaCacheSects = 49152;

class HpfsMetaCache {
 public:
  HpfsMetaCache(uint32_t device, uint32_t partitionStart) : device_(device), start_(partitionStart) {}
  HpfsMetaCache(const HpfsMetaCache&) = delete;
  HpfsMetaCache& operator=(const HpfsMetaCache&) = delete;

  bool Serves(const pi* p) const;
  // The count sectors from lsn (inside the partition) as the disk has them: cached ones copied, the others
  // read from the disk in runs (past any hold of the handle, hpfs_io.h) and, with keep, kept while there is
  // room. 0 or the code of the read.
  [[nodiscard]] int Read(int handle, uint32_t lsn, uint32_t count, uint8_t* into, bool keep = true);
  // Whether every one of the sectors is held.
  bool Holds(uint32_t lsn, uint32_t count) const;
  // Keeps sectors read from the disk (those held already stay as they are). False when the cache is full.
  bool Keep(uint32_t lsn, uint32_t count, const uint8_t* bytes);
  bool Full() const { return used_ == kHpfsMetaCacheSects; }
  uint32_t Sectors() const { return used_; }

  // From the disk's write observer: lba is the disk's, not the partition's.
  void Written(uint32_t lba, uint32_t count, const uint8_t* bytes, bool written);
  uint32_t Device() const { return device_; }

 private:
  static constexpr uint32_t kChunkSects = 256;
  uint8_t* Slot(uint32_t slot) const;
  // How many sectors of each group of kGroupSects are held, so that a copy's or a write's sectors in groups
  // that hold none (nearly all of them) cost no lookup.
  static constexpr uint32_t kGroupSects = 64;
  bool AnyHeld(uint64_t lsn, uint32_t count) const;
  bool IsHeld(uint64_t lsn) const { return AnyHeld(lsn, 1) && slots_.count(static_cast<uint32_t>(lsn)) != 0; }
  uint32_t device_;
  uint32_t start_;
  std::vector<uint8_t> groups_;
  std::unordered_map<uint32_t, uint32_t> slots_;  // partition sector -> slot
  std::vector<HeapBlock<uint8_t>> chunks_;
  std::vector<uint32_t> freeSlots_;
  uint32_t used_ = 0;
};

// Makes a metadata cache active for a partition for the life of the scope, unless one is active for it
// already (then that one serves, and stays when the scope ends).
class HpfsMetaCacheScope {
 public:
  explicit HpfsMetaCacheScope(int handle);
  explicit HpfsMetaCacheScope(const pi* p);
  ~HpfsMetaCacheScope();
  HpfsMetaCacheScope(const HpfsMetaCacheScope&) = delete;
  HpfsMetaCacheScope& operator=(const HpfsMetaCacheScope&) = delete;

 private:
  bool owner_ = false;
};

// The cache active for the partition of handle, or null.
HpfsMetaCache* ActiveHpfsMetaCache(int handle);

// Reads metadata sectors through the active cache (plain reads without one), with what the handle's hold
// holds over them.
[[nodiscard]] int HpfsReadMetadata(int handle, uint32_t lsn, uint32_t count, uint8_t* into);
// Reads any sectors (a copy's source), taking those the active cache holds from it and keeping none.
[[nodiscard]] int HpfsReadThroughCache(int handle, uint32_t lsn, uint32_t count, uint8_t* into);

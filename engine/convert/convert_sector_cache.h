// A least-recently-used cache of 512-byte sectors through which a conversion writes every structure of the
// new volume: structures built piece by piece (dirblks, fnodes, allocation sectors, bitmaps) reach the disk
// once, when their entry is needed for another sector or when the cache is flushed, in runs of
// consecutive sectors.
#pragma once

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"

class SectorCache {
 public:
  // entries: at least 1. 0 or 3.
  [[nodiscard]] int Init(int handle, uint32_t entries);
  uint32_t Entries() const { return capacity_; }
  // Sectors first .. first + count - 1; a sector written through the cache reads back from it.
  [[nodiscard]] int Read(uint32_t first, uint8_t* buffer, uint32_t count);
  [[nodiscard]] int Write(uint32_t first, const uint8_t* data, uint32_t count);
  // Writes every dirty sector, lowest first, consecutive ones in one request. The first error is answered.
  [[nodiscard]] int Flush();
  // Forgets everything without writing.
  void Drop();
  uint64_t DiskWrites() const { return diskWrites_; }

 private:
  struct Entry {
    uint32_t sect;
    bool dirty;
  };
  // The slot of sect, made the most recently used; a slot of another sector is taken over (when it is dirty,
  // every dirty sector is written first). *fresh when the slot does not hold the sector's bytes yet.
  [[nodiscard]] int Map(uint32_t sect, uint32_t* slot, bool* fresh);
  uint8_t* Bytes(uint32_t slot) const { return data_.get() + static_cast<uint64_t>(slot) * kSectorBytes; }

  int handle_ = -1;
  uint32_t capacity_ = 0;
  HeapBlock<uint8_t> data_;
  std::vector<Entry> entries_;
  std::list<uint32_t> lru_;  // slots, most recently used first
  std::vector<std::list<uint32_t>::iterator> where_;
  std::unordered_map<uint32_t, uint32_t> slotOf_;
  uint64_t diskWrites_ = 0;
};

// Building the directory tree of a converted volume, one FAT entry at a time as the FAT walk delivers them
// (a directory's own entry before its contents): an fnode for every file and directory, its extended
// attributes, a first dirblk for a directory or the tree of extents over a file's clusters where they
// already lie, and the entry inserted into its parent's B-tree of dirblks, which splits as it fills.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/convert/convert_ea.h"
#include "engine/convert/convert_sector_cache.h"
#include "engine/fat/fat_dir_entry.h"
#include "engine/fat/fat_params.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_volume.h"

// Clears dirblk and makes it the first (top) dirblk of the directory whose fnode is at fnodeLsn: a ".."
// entry and an end entry; the fnode's tree gets its one leaf. Answers the dirblk's first free offset (88).
uint32_t InitNewDirectory(uint8_t* fnode, uint32_t fnodeLsn, uint8_t* dirblk, uint32_t dirblkLsn);

// A file's clusters as runs of consecutive clusters, up to its size; the rest of a longer chain is left
// out. 0, or 2004 when the chain leaves the data area before the size is covered.
struct ClusterRun {
  uint16_t First;
  uint32_t Count;
};
[[nodiscard]] int ChainRuns(const FatParms& parms, uint16_t firstCluster, uint32_t size, std::vector<ClusterRun>* runs);

class ConvertTree {
 public:
  ConvertTree(const int& handle, FatParms& parms, HpfsVolumeState& volume, HpfsRoverAllocator& alloc, SectorCache& cache,
              EaTransfer* ea)
      : handle_(handle), parms_(parms), volume_(volume), alloc_(alloc), cache_(cache), ea_(ea),
        source_(cache, volume) {}

  void SetRoot(uint32_t rootFnode) { rootFnode_ = rootFnode; }
  // One FAT entry with its path ("\DIR\NAME"). 0, or the code that ends the walk: 502, 503, 505, 1038,
  // 2008, or a code of the attribute transfer, the cache or the heap.
  [[nodiscard]] int ConvertEntry(const std::string& path, const DirEntry& entry);
  uint32_t EntriesConverted() const { return converted_; }

 private:
  [[nodiscard]] int TopDirblk(uint32_t fnodeLsn, uint32_t* top);
  [[nodiscard]] int Lookup(uint32_t dirFnode, const std::string& name, uint8_t* dirblk, uint32_t* position,
                           bool* found);
  [[nodiscard]] int Insert(const uint8_t* entry, uint32_t length, uint8_t* dirblk, uint32_t position);
  [[nodiscard]] int Split(uint8_t* dirblk, uint32_t* position, int depth);
  [[nodiscard]] int BuildExtents(uint8_t* fnode, uint32_t fnodeLsn, uint16_t firstCluster, uint32_t size);
  [[nodiscard]] int NewAllocSector(uint32_t* lsn);
  // The structures the tree has written read back through the sector cache; a read that fails answers its
  // own code, a structure found damaged 1038.
  class CacheSource final : public HpfsSectorSource {
   public:
    CacheSource(SectorCache& cache, const HpfsVolumeState& volume) : cache_(cache), volume_(volume) {}
    uint32_t SectsOnVol() const override { return volume_.SectsOnVol(); }
    [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override {
      readFailed_ = false;
      const int rc = cache_.Read(lsn, into, count);
      readFailed_ = rc != 0;
      return rc;
    }
    [[nodiscard]] int Answer(int rc) const { return rc == 0 || readFailed_ ? rc : kHpfsDirblkCorrupt; }

   private:
    SectorCache& cache_;
    const HpfsVolumeState& volume_;
    bool readFailed_ = false;
  };

  const int& handle_;
  FatParms& parms_;
  HpfsVolumeState& volume_;
  HpfsRoverAllocator& alloc_;
  SectorCache& cache_;
  EaTransfer* ea_;
  CacheSource source_;
  uint32_t rootFnode_ = 0;
  uint32_t converted_ = 0;
  HpfsDirblkEntries entries_;  // of the dirblk a lookup is in
  // The fnode of every directory converted so far, by the path the walk gave it.
  std::unordered_map<std::string, uint32_t> dirs_;
};

// What the parts of one directory walk share: the walk's record, progress, the giving of sectors to their
// owners and the checks of allocation trees, files and extended attributes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_pointer.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_walk.h"

// How one kind of allocation tree is checked: file data, or extended-attribute values and lists.
struct HpfsTreeRules {
  uint32_t* RunSects;      // grows by every run's length
  uint32_t* AllocSects;    // grows by every allocation sector below the tree's top
  int RunNotUsed;          // a run not marked used
  int AllocIdentity;       // an allocation sector's signature or own place wrong
  int AllocParent;         // its parent field wrong (0: not checked)
};

struct DirblkLevel;

// Called for every run of a tree in logical order: logical start, length, first sector.
using HpfsRunSink = std::function<int(uint32_t logical, uint32_t count, uint32_t physical)>;

class HpfsWalkRun {
 public:
  explicit HpfsWalkRun(HpfsWalk& walk);
  [[nodiscard]] int Run();

  HpfsWalk& W() const { return w_; }
  HpfsVolumeState& Volume() const { return *w_.Volume; }
  HpfsCheckStats& Stats() const { return *w_.Stats; }
  bool Relocating() const { return w_.Relocator != nullptr; }
  // The volume, through the metadata cache: where the walk reads what no batch or cache holds.
  HpfsSectorSource& Source() { return volume_; }

  // Gives sectors to their owner (nothing without an ownership map).
  [[nodiscard]] int Claim(uint32_t first, uint32_t count, int notUsedCode, HpfsOwner owner);
  [[nodiscard]] int Progress();

  // The file parts (hpfs_walk_files.cpp).
  // Reads the fnode a directory entry's pointer names from `from` into fnode, and checks the file it holds.
  [[nodiscard]] int CheckFileFnode(HpfsSectorSource& from, uint8_t* fnode, const HpfsPointer& pointer,
                                   uint32_t dirFnode, uint32_t entrySize);
  [[nodiscard]] int CheckFnodeEas(uint8_t* fnode, uint32_t fnodeLsn);
  // Walks the tree whose header lies at treeOffset of holder; counts and checks it by rules, hands every
  // run to sink, and answers the sectors its runs cover in *counted.
  [[nodiscard]] int WalkTree(const HpfsHolder& holder, uint32_t treeOffset, bool inFnode, const HpfsTreeRules& rules,
               uint32_t depth, uint64_t* counted, const HpfsRunSink& sink);

 private:
  // Reads the directory's fnode a pointer names from `from` into fnode, and walks the directory.
  [[nodiscard]] int WalkDirectory(HpfsSectorSource& from, uint8_t* fnode, const HpfsPointer& pointer,
                                  uint32_t expectedParent, uint32_t depth);
  [[nodiscard]] int WalkDirblk(uint32_t dirFnode, uint32_t lsn, std::unique_ptr<DirblkLevel> level, uint32_t dirDepth,
                               uint32_t blkDepth);
  // Reads the dirblk a pointer names into level (its entries decoded), plans its move (in relocate mode),
  // counts it, gives it to its owner and checks its parent.
  [[nodiscard]] int TakeDirblk(const HpfsPointer& pointer, uint32_t expectedParent, DirblkLevel* level);
  [[nodiscard]] int ClaimDirblk(uint32_t lsn);

  HpfsWalk& w_;
  HpfsVolumeSource volume_;
  uint32_t dirsDue_;
  uint32_t objectsDue_;
  uint32_t rootFnode_ = 0;
  uint32_t dotDots_ = 0;  // ".." entries met in the directory being walked
  bool spareReached_[kHpfsMaxSpareDirblks] = {};
  std::string path_;  // of the directory being walked, for diagnostics
};

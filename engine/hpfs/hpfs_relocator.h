// The space manager's relocation working set for one HPFS volume: the forbidden ranges a shrink must empty,
// the shrink limit, a cache of the largest free extents with a scan allocator behind it, and the
// primitives that move a structure or a file's data out of the forbidden ranges and rewrite the one
// pointer that names it. In a shrink every write goes through its move window (hpfs_move_window.h): a move
// reaches the disk with its pointer, its new place taken and its old one given back, inside a marked
// window, which the relocator closes between two moves once it holds enough.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/hpfs/hpfs_pointer.h"
#include "engine/hpfs/hpfs_volume.h"

class HpfsMoveWindow;

// What an allocation obtained: Count sectors from First.
struct HpfsRun {
  uint32_t Count;
  uint32_t First;
};

constexpr uint32_t kMaxForbiddenRanges = 40;
constexpr uint32_t kExtentCacheEntries = 30;

class HpfsRelocator {
 public:
  HpfsRelocator(int handle, HpfsVolumeState& volume);
  HpfsRelocator(const HpfsRelocator&) = delete;
  HpfsRelocator& operator=(const HpfsRelocator&) = delete;

  int Handle() const { return handle_; }
  HpfsVolumeState& Volume() const { return volume_; }

  // The window every write of the moves goes through; the places of planned moves are reserved in it.
  void UseWindow(HpfsMoveWindow* window) { window_ = window; }
  // Where the volume in memory is whole (between two moves): a window that holds enough is committed.
  [[nodiscard]] int CommitIfFull();

  // Forbidden ranges: sectors that must hold no structure and no data once the relocation is done.
  void ClearForbiddenRanges();
  // Adds a range, merged with one it continues or precedes. 0, or 4 when the list is full.
  [[nodiscard]] int AddForbiddenRange(uint32_t first, uint32_t count);
  // Mode 1 with count 4 is the dirblk test: a dirblk outside the directory band moves into it while the
  // band has a free dirblk, or when it reaches the shrink limit. Otherwise: whether the range overlaps a
  // forbidden range or the fixed place of a bitmap block of band 1 or later.
  bool InForbiddenRange(uint32_t first, uint32_t count, int mode) const;
  // The new size of a shrink: the scan allocator hands out only sectors below it.
  void SetShrinkLimit(uint32_t limit) { shrinkLimit_ = limit; }
  uint32_t ShrinkLimit() const { return shrinkLimit_; }

  // Rebuilds the cache of the largest free extents (whole free bytes of the bitmaps, outside the forbidden
  // ranges and the bitmap blocks); *found receives how many free extents there were.
  void BuildExtentCache(uint32_t* found);
  // Puts the allocator back to the cache (a resize or a conversion starting).
  void UseExtentCache();
  // A run of up to count free sectors, marked used: the smallest cached extent that fits, else the largest,
  // else the first free sectors the scan finds below the shrink limit outside the forbidden ranges. 0 or
  // 2008.
  [[nodiscard]] int AllocRun(uint32_t count, HpfsRun* run);
  // 4 sectors for a dirblk, starting on a multiple of 4: a free dirblk of the directory band, else a run
  // outside it. 0 or 2008.
  [[nodiscard]] int AllocDirblk(HpfsRun* run);

  // Copies count sectors forwards from source to destination (the ranges do not overlap). 0, 3 or an I/O
  // code.
  [[nodiscard]] int CopySectors(uint32_t destination, uint32_t source, uint32_t count);
  // Writes a holder back whole.
  [[nodiscard]] int WriteHolder(const HpfsHolder& holder);
  // Writes back the holder of a pointer that was changed.
  [[nodiscard]] int WritePointer(const HpfsPointer& pointer) {
    return pointer.WriteBack ? pointer.WriteBack() : WriteHolder(pointer.Holder);
  }
  // Makes a new allocation sector (parent given) whose one leaf maps count sectors from physical, and marks
  // it used; *lsn receives its place. 0 or 2008.
  [[nodiscard]] int NewAllocSectorOver(uint32_t parent, bool parentIsFnode, uint32_t physical, uint32_t count,
                                       uint32_t* lsn);

  // Move a file's fnode or an allocation sector (1 sector, held in structure) out of the forbidden ranges:
  // a new sector, the structure written there, the pointer rewritten in its holder, the old sector freed
  // and overwritten with a copy whose signature is cleared. 0 and nothing changed when it is not in the
  // way. One whose allocation tree is a node is named by the parent fields of the allocation sectors below
  // it as well: its move is planned like a directory's (below).
  [[nodiscard]] int MoveFnode(uint8_t* structure, const HpfsPointer& pointer);
  [[nodiscard]] int MoveAllocSector(uint8_t* structure, const HpfsPointer& pointer);

  // Directory fnodes and dirblks are named from more than one place: a moved directory's top dirblk, its
  // ".." entry and the parent fields of every fnode it holds name it, and so do the parent fields of a
  // moved dirblk's lower dirblks. Their moves are only planned (the new place taken) while the tree is
  // walked, and MovePlannedDirectories carries them out afterwards, each with every field that names it,
  // inside a marked window of the finish journal, so that no crash leaves those fields disagreeing.
  //
  // Plans the move of a directory fnode out of the forbidden ranges. 0 (also when it is not in the way) or
  // 2008.
  [[nodiscard]] int PlanFnodeMove(const HpfsPointer& pointer);
  // Plans the move of a dirblk out of the forbidden ranges or into the directory band (rootFnode: the root
  // directory's fnode, whose top dirblk takes the plain range test). A dirblk with no place to go stays.
  [[nodiscard]] int PlanDirblkMove(const uint8_t* dirblk, const HpfsPointer& pointer, uint32_t rootFnode);
  // What a planned move moves.
  enum class Planned { Fnode, Dirblk, AllocSector };
  // Plans a move to a place the caller has taken already.
  void PlanMove(uint32_t from, uint32_t to, const HpfsPointer& pointer, Planned kind);
  // Whether a marked window can be opened now: one is in use, or the partition's last sector, where its
  // record goes, is not used by the volume (a band's bitmap block there is moved off it first).
  bool WindowPossible();
  // Carries out every planned move, the latest planned first (a structure is planned after the one whose
  // pointer names it), in as few windows as the journal's size allows, each giving back the old places of
  // its moves. Without a window in use, one is opened for these moves. 0, 1033 when there is no room for
  // the record or the journal, or an I/O code.
  [[nodiscard]] int MovePlannedDirectories();
  // Gives back the places taken for moves that were never carried out.
  void DropPlannedMoves();
  // Moves the data runs of the leaf tree at treeOffset of holder that touch a forbidden range; splits a run
  // that cannot be placed whole, and turns a full leaf into a node over new allocation sectors.
  [[nodiscard]] int RelocateFileRuns(const HpfsHolder& holder, uint32_t treeOffset, bool holderIsFnode);

 private:
  struct Range {
    uint32_t First;
    uint32_t Last;
  };
  struct Extent {
    uint32_t Length;
    uint32_t First;
  };
  // A planned move: the structure's old and new place and the sector and byte that hold its pointer.
  struct PlannedMove {
    uint32_t From, To;
    uint32_t PointerSector, PointerOffset;
    Planned Kind;
  };
  class Overlay;
  // A new sector for a structure whose tree is a node, and its move planned; 0 or 2008.
  [[nodiscard]] int PlanSectorMove(const HpfsPointer& pointer, Planned kind);
  [[nodiscard]] int CarryOutFnodeMove(Overlay& overlay, const PlannedMove& move);
  [[nodiscard]] int CarryOutDirblkMove(Overlay& overlay, const PlannedMove& move);
  [[nodiscard]] int CarryOutAllocSectorMove(Overlay& overlay, const PlannedMove& move);
  // The sectors the overlay changed, written through the window (the super and spare block into memory).
  [[nodiscard]] int PushOverlay(Overlay& overlay);
  [[nodiscard]] int CarryOutPlanned(HpfsMoveWindow& window);
  [[nodiscard]] int MoveSector(uint8_t* structure, const HpfsPointer& pointer, uint32_t selfField);
  [[nodiscard]] int InvalidateOldCopy(uint32_t lsn, const uint8_t* structure);
  [[nodiscard]] int ScanAlloc(uint32_t count, HpfsRun* run);
  [[nodiscard]] int SplitFullLeaf(const HpfsHolder& holder, uint32_t treeOffset, HpfsRun run);
  [[nodiscard]] int MoveRunToAllocSector(const HpfsHolder& holder, uint32_t treeOffset, bool holderIsFnode, uint32_t at,
                           HpfsRun run);

  int handle_;
  HpfsVolumeState& volume_;
  Range ranges_[kMaxForbiddenRanges] = {};
  uint32_t rangeCount_ = 0;
  uint32_t shrinkLimit_;
  Extent extents_[kExtentCacheEntries] = {};
  bool exhausted_ = false;
  uint64_t scanByte_ = 0;
  uint64_t dirblkScan_ = 20;
  std::vector<PlannedMove> planned_;
  HpfsMoveWindow* window_ = nullptr;
};

// The relocation passes of a shrink: one pass per kind of system structure (the directory band and its
// bitmap, the bands' bitmap blocks, the spare dirblks, the hot fixes, the user-ID table, the bitmap list,
// the bad-block list, the root fnode and its top dirblk, the code pages). Each pass moves its structure,
// rewrites the one pointer that names it and keeps the bitmaps written back; what it cannot place it adds
// to the sectors not moved, which decide whether the shrink needs its checked round or fails.
//
// Mode 1 makes room below the new end: the allocator's limit is the new end, and a structure that lies
// wholly below it stays. Mode 2 pushes towards the top of the old volume: a structure below the new end is
// moved up, one at or beyond it stays. Files are not moved here but by the check walk in relocate mode.
#pragma once

#include <cstdint>

#include "engine/hpfs/hpfs_pointer.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_volume.h"

enum : int {
  kPassMakeRoom = 1,  // mode 1
  kPassPushUp = 2,    // mode 2
};

// Allocator flag seen only by the passes: put the low rover at the target before searching.
constexpr uint32_t kAllocFromTarget = 0x01;

class HpfsRelocationPasses {
 public:
  // Runs on a moved structure's copy (old place, new place) before the pointer to it changes.
  using Fixup = int (*)(HpfsRelocationPasses&, uint32_t, uint32_t);

  HpfsRelocationPasses(HpfsRelocator& relocator, HpfsRoverAllocator& allocator, uint32_t newSize, uint32_t* notMoved)
      : r_(relocator), a_(allocator), v_(relocator.Volume()), handle_(relocator.Handle()), newSize_(newSize),
        notMoved_(*notMoved) {}

  // Every pass in order, with progress reports that allow no Cancel. target 0: each pass's own default.
  [[nodiscard]] int RelocateAll(uint32_t target);
  // Moves the bitmap block of the new last band to the new volume's last 4 sectors when it lies past them
  // or the band is odd, only when those sectors are free unless forced.
  [[nodiscard]] int RelocateLastBitmap(bool forced);

  [[nodiscard]] int RelocateDirBand(int mode, uint32_t target);
  [[nodiscard]] int RelocateDirBandBitmap(int mode, uint32_t target);
  [[nodiscard]] int RelocateBitmaps(int mode, uint32_t target);
  [[nodiscard]] int RelocateSpareDirblks(int mode, uint32_t target);
  [[nodiscard]] int RelocateHotFixes(int mode, uint32_t target);
  [[nodiscard]] int RelocateUserIdTable(int mode, uint32_t target);
  [[nodiscard]] int RelocateBitmapList(int mode, uint32_t target);
  [[nodiscard]] int RelocateBadBlockList(int mode, uint32_t target);
  [[nodiscard]] int RelocateRoot(int mode, uint32_t target);
  [[nodiscard]] int RelocateCodePages(int mode, uint32_t target);

  // Puts count sectors named by pointer at target when they are all free there, wholly below the
  // allocator's limit and aligned as flags ask; else at a run the allocator finds. 0, 2008, or an I/O code.
  [[nodiscard]] int RelocateSectors(uint32_t target, const HpfsPointer& pointer, uint32_t count, uint32_t flags,
                      Fixup fixup = nullptr);
  // Where RelocateSectors would put count sectors (nothing taken). 0 or 2008.
  [[nodiscard]] int FindPlace(uint32_t target, uint32_t count, uint32_t flags, uint32_t* place);
  // Copies the sectors to newPlace, rewrites the pointer's holder and frees the old place. fixup, when
  // given, runs on the copy before the pointer changes.
  [[nodiscard]] int MoveSectorsTo(uint32_t newPlace, const HpfsPointer& pointer, uint32_t count, Fixup fixup = nullptr);

  int Handle() const { return handle_; }
  HpfsVolumeState& Volume() const { return v_; }
  HpfsRelocator& Relocator() const { return r_; }
  HpfsRoverAllocator& Allocator() const { return a_; }
  uint32_t NewSize() const { return newSize_; }

 private:
  // Whether a structure of count sectors from first is in the way in this mode.
  bool InTheWay(int mode, uint32_t first, uint32_t count) const;
  // Where a pass of this mode would like its structure: the caller's target, else the pass's default.
  uint32_t Want(int mode, uint32_t target, uint32_t makeRoomTarget, uint32_t pushUpTarget) const;
  // The allocator's limit for a pass of this mode; restored to the volume's last sector afterwards.
  void LimitFor(int mode);
  void RestoreLimit();
  uint32_t FlagsFor(int mode) const { return mode == kPassMakeRoom ? 0x0D : 0x0E; }
  // A pointer held by the super block or the spare block: both written with their checksums.
  HpfsPointer SuperPointer(uint32_t field);
  HpfsPointer SparePointer(uint32_t field);
  // One pointer-sized structure pass: pointer, size, default targets for both modes.
  [[nodiscard]] int SimplePass(int mode, uint32_t target, const HpfsPointer& pointer, uint32_t count,
                               uint32_t makeRoomTarget,
                 uint32_t pushUpTarget, Fixup fixup = nullptr);
  // Writes band e's bitmap to newPlace (already taken), its entry in the bitmap list, and frees the old one.
  [[nodiscard]] int MoveBitmapBlock(uint32_t e, uint32_t newPlace);
  // Gives the directory band a new place of `size` sectors from first (taken by the caller, all free
  // before): a new, empty directory-band bitmap; the old band's used dirblks stay where they are, valid
  // outside the band, until the relocate walk moves each with its pointer.
  [[nodiscard]] int RebuildDirBand(uint32_t first, uint32_t size);
  [[nodiscard]] int WriteDirBandBitmap();
  // Trims the band to `size` sectors, giving its free dirblks past the new end back to the band bitmaps.
  [[nodiscard]] int TrimDirBand(uint32_t size);

  HpfsRelocator& r_;
  HpfsRoverAllocator& a_;
  HpfsVolumeState& v_;
  int handle_;
  uint32_t newSize_;
  uint32_t& notMoved_;
};


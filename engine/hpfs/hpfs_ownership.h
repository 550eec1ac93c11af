// Which sectors of an HPFS volume the check has given to a structure. Every sector may be given once: a
// second claim is a cross-link, and at the end every sector marked used must have its owner. The
// directory band is given whole to the system; its dirblks are given to the directory tree one by one.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "engine/base/heap_block.h"
#include "engine/hpfs/hpfs_volume.h"

// What a claim gives sectors to: a structure of the system (its area, lists, bitmaps, the directory band),
// a bad sector of the bad-block list, or a part of the directory tree.
enum class HpfsOwner : uint8_t { System, BadSector, Fnode, Dirblk, AllocSector, Data };

// Told of every claim that is given.
using HpfsClaimWatch = std::function<void(uint32_t first, uint32_t count, HpfsOwner owner)>;

class HpfsOwnership {
 public:
  // Room for the whole volume. 0 or a heap code.
  [[nodiscard]] int Start(const HpfsVolumeState& volume);
  // watch hears of every claim given from now on.
  void Watch(HpfsClaimWatch watch) { watch_ = std::move(watch); }
  // Gives [first, first + count) to one structure, owner. 0; notUsedCode when part of it lies past the
  // volume or is marked free; 501 when part of it has an owner already. Nothing is given unless all can be.
  [[nodiscard]] int Claim(uint32_t first, uint32_t count, int notUsedCode, HpfsOwner owner);
  // Gives a dirblk of the directory band to the directory tree: 0; notUsedCode when the band's bitmap
  // marks it free; 501 when the tree reached it before.
  [[nodiscard]] int ClaimBandDirblk(uint32_t lsn, int notUsedCode);
  // Takes a claim back (a structure that moved).
  void Unclaim(uint32_t first, uint32_t count);
  // 0 when every sector the bitmaps mark used has an owner and every used dirblk of the band was reached;
  // else 1027 with the first unowned sector in *where.
  [[nodiscard]] int FindUnowned(uint32_t* where) const;

 private:
  const HpfsVolumeState* volume_ = nullptr;
  HpfsClaimWatch watch_;
  HeapBlock<uint8_t> owned_;  // a bit per sector
  uint8_t bandReached_[kDirBandBitmapBytes] = {};
};

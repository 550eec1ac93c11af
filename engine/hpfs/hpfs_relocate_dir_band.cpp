// The directory band's relocation: trimmed to the size the new volume needs, and given a new place below
// the new end when it reaches past it.
//
// A band moves by being rebuilt empty at its new place: its used dirblks stay where they are, valid dirblks
// outside the band (still marked used), and every pointer to them stays right. The relocate walk that
// follows moves each of them with the one pointer that names it. So no write leaves a dirblk named from a
// place that no longer holds it, whatever lies outside the band.
#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_relocate.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

uint64_t Distance(uint64_t a, uint64_t b) { return a > b ? a - b : b - a; }

}  // namespace

int HpfsRelocationPasses::WriteDirBandBitmap() {
  HpfsSuperBlock super = v_.SuperBlock();
  const uint32_t old = super.DirBandBitmap();
  uint32_t place = old;
  a_.SetLimit(newSize_ - 1);
  a_.SetRover(kHpfsSystemAreaSects, false);
  a_.SetRover(a_.Limit(), true);
  if (a_.Alloc(&place, kHpfsDirBandBitmapSects, 0x1C) != kOk) place = old;
  RestoreLimit();
  if (int rc = FlushBitmaps(handle_, v_)) return rc;
  if (int rc = HpfsWrite(handle_, place, kHpfsDirBandBitmapSects, v_.DirBandBitmap)) return rc;
  for (bool& dirty : v_.DirBandDirty) dirty = false;
  super.SetDirBandBitmap(place);
  if (int rc = WriteSuperSpare(handle_, &v_)) return rc;
  if (place != old) {
    if (int rc = FreeSectors(v_, old, kHpfsDirBandBitmapSects)) return rc;
  }
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::RebuildDirBand(uint32_t first, uint32_t size) {
  HpfsSuperBlock super = v_.SuperBlock();
  const uint32_t oldFirst = super.DirBandFirst();
  const uint32_t oldDirblks = v_.DirBandDirblks();
  uint8_t oldBitmap[kDirBandBitmapBytes];
  std::memcpy(oldBitmap, v_.DirBandBitmap, sizeof oldBitmap);
  std::memset(v_.DirBandBitmap, 0, sizeof v_.DirBandBitmap);
  for (uint32_t i = 0; i < size / kDirblkSects; ++i) v_.DirBandBitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  super.SetDirBand(first, size);
  // The new band's sectors and its bitmap are on disk before the super block names them; the old band's
  // free dirblks are given back after it.
  if (int rc = WriteDirBandBitmap()) return rc;
  for (uint32_t i = 0; i < oldDirblks; ++i) {
    if ((oldBitmap[i / 8] >> (i % 8)) & 1) {
      if (int rc = FreeSectors(v_, oldFirst + kDirblkSects * i, kDirblkSects)) return rc;
    }
  }
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::TrimDirBand(uint32_t size) {
  HpfsSuperBlock super = v_.SuperBlock();
  const uint32_t first = super.DirBandFirst();
  const uint32_t dirblks = v_.DirBandDirblks();
  uint32_t freed[kHpfsMaxDirBandSects / kDirblkSects];
  uint32_t count = 0;
  for (uint32_t i = size / kDirblkSects; i < dirblks; ++i) {
    if (!DirBandDirblkFree(v_, i)) continue;
    freed[count++] = i;
    TakeDirBandDirblk(v_, i);
  }
  // The used dirblks past the band's new end stay where they are, outside the band.
  super.SetDirBand(first, size);
  if (int rc = WriteSuperSpare(handle_, &v_)) return rc;
  if (int rc = HpfsWrite(handle_, super.DirBandBitmap(), kHpfsDirBandBitmapSects, v_.DirBandBitmap)) return rc;
  for (bool& dirty : v_.DirBandDirty) dirty = false;
  for (uint32_t k = 0; k < count; ++k) {
    if (int rc = FreeSectors(v_, first + kDirblkSects * freed[k], kDirblkSects)) return rc;
  }
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::RelocateDirBand(int mode, uint32_t target) {
  const uint32_t size = HpfsDirBandSize(newSize_);
  const uint32_t before = notMoved_;
  if (v_.DirBandSects() > size) {
    if (int rc = TrimDirBand(size)) return rc;
  }
  HpfsSuperBlock super = v_.SuperBlock();
  if (static_cast<uint64_t>(super.DirBandFirst()) + super.DirBandSects() > newSize_) {
    // The free run of the band's size nearest the middle of the new volume, wholly below its end. Each run
    // found lies past the one before, so the search ends.
    a_.SetLimit(newSize_ - 1);
    const uint64_t middle = newSize_ / 2;
    bool found = false;
    uint32_t best = 0;
    uint32_t from = 0;
    while (static_cast<uint64_t>(from) + size <= newSize_) {
      a_.SetRover(from, false);
      a_.SetRover(a_.Limit(), true);
      uint32_t run = 0;
      if (a_.Alloc(&run, size, 0x0C) != kOk || run < from) break;
      if (static_cast<uint64_t>(run) + size > newSize_) break;
      const uint64_t d = Distance(run, middle);
      if (found && d > Distance(best, middle)) break;
      best = run;
      found = true;
      from = run + kDirblkSects;
    }
    RestoreLimit();
    if (found) {
      if (int rc = TakeSectors(v_, best, size)) return rc;
      if (int rc = RebuildDirBand(best, size)) return rc;
    } else {
      notMoved_ += size;
    }
  }
  if (target != 0 && v_.DirBandFirst() >= newSize_) {
    a_.SetRover(target, false);
    uint32_t run = 0;
    if (a_.Alloc(&run, size, 0x1C) == kOk) {
      if (int rc = RebuildDirBand(run, size)) return rc;
    }
  }
  return RelocateDirBandBitmap(notMoved_ != before ? kPassPushUp : mode, target);
}

// The relocation passes over the bands' bitmap blocks: the blocks of the bands the new volume keeps, and
// the block of its new last band, which an odd band keeps in its last 4 sectors.
#include "engine/api/result_codes.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_relocate.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

// Where a band's bitmap block lies when the volume is made: the first 4 sectors of an even band, the last
// 4 of an odd one (band 0's lies after the system area).
uint64_t FixedBitmapPlace(uint32_t band) {
  const uint64_t start = static_cast<uint64_t>(band) * kHpfsBandSects;
  return band % 2 == 0 ? start : start + kHpfsBandSects - kHpfsBitmapBlockSects;
}

}  // namespace

int HpfsRelocationPasses::MoveBitmapBlock(uint32_t e, uint32_t newPlace) {
  // The block's new sectors are marked used on disk before its copy lands there.
  if (int rc = FlushBitmaps(handle_, v_)) return rc;
  const uint8_t* bits = v_.Bitmaps.get() + static_cast<size_t>(e) * kHpfsBitmapBlockBytes;
  if (int rc = HpfsWrite(handle_, newPlace, kHpfsBitmapBlockSects, bits)) return rc;
  const uint32_t listSector = v_.SuperBlock().BitmapList() + e / 128;
  SectorBytes list;
  if (int rc = HpfsRead(handle_, listSector, 1, list.data())) return rc;
  PutLe32(list.data(), 4 * (e % 128), newPlace);
  if (int rc = HpfsWrite(handle_, listSector, 1, list.data())) return rc;
  const uint32_t old = v_.BitmapLsns[e];
  v_.BitmapLsns[e] = newPlace;
  if (int rc = FreeSectors(v_, old, kHpfsBitmapBlockSects)) return rc;
  // Band e's bitmap changed with the moves (its old or new sectors may lie in it): written at its new place.
  v_.BandDirty[e] = 1;
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::RelocateLastBitmap(bool forced) {
  const uint32_t last = HpfsBandCount(newSize_) - 1;
  const uint32_t target = newSize_ - kHpfsBitmapBlockSects;
  const uint32_t at = v_.BitmapLsns[last];
  if (at == target || (last % 2 == 0 && at <= target)) return kOk;
  const bool targetFree = CountFreeBits(v_.Bitmaps.get(), target, kHpfsBitmapBlockSects) == kHpfsBitmapBlockSects;
  if (!targetFree && !forced) return kOk;
  a_.SetLimit(newSize_ - 1);
  uint32_t place = target;
  int rc = kOk;
  if (!targetFree) {
    a_.SetRover(a_.Limit(), true);
    rc = a_.Alloc(&place, kHpfsBitmapBlockSects, 0x0E);
  }
  RestoreLimit();
  if (rc == kFatNoFreeClusters) return kOk;
  if (rc != kOk) return rc;
  if (place == at) return kOk;
  if (int taken = TakeSectors(v_, place, kHpfsBitmapBlockSects)) return taken;
  return MoveBitmapBlock(last, place);
}

int HpfsRelocationPasses::RelocateBitmaps(int mode, uint32_t target) {
  const uint32_t bands = HpfsBandCount(newSize_);
  uint32_t counted = 0;
  LimitFor(mode);
  for (uint32_t e = 0; e + 1 < bands; ++e) {
    const uint32_t at = v_.BitmapLsns[e];
    const uint64_t fixed = FixedBitmapPlace(e);
    uint32_t place = 0;
    int rc;
    if (mode == kPassMakeRoom) {
      if (static_cast<uint64_t>(at) + kHpfsBitmapBlockSects <= newSize_) continue;
      const bool high = e % 2 == 1;
      a_.SetRover(static_cast<uint32_t>(fixed), high);
      rc = a_.Alloc(&place, kHpfsBitmapBlockSects, high ? 0x1Eu : 0x1Cu);
    } else {
      if (at == fixed || (e == 0 && at < 300 && newSize_ > 300)) continue;
      a_.SetRover(target != 0 ? target : v_.SectsOnVol() - 1, true);
      a_.SetRover(0, false);
      rc = a_.Alloc(&place, kHpfsBitmapBlockSects, 0x1E);
    }
    if (rc == kFatNoFreeClusters) {
      ++counted;
      continue;
    }
    if (rc == kOk) rc = MoveBitmapBlock(e, place);
    if (rc != kOk) {
      RestoreLimit();
      return rc;
    }
  }
  RestoreLimit();
  notMoved_ += 4 * counted;
  return kOk;
}

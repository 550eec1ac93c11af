#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_space.h"

int GrowBitmaps(HpfsVolumeState& v, uint32_t oldSects, uint32_t newSects) {
  const uint32_t bands = HpfsBandCount(newSects);
  if (bands > v.BandCount) {
    HeapBlock<uint8_t> bitmaps, dirty;
    HeapBlock<uint32_t> lsns;
    if (int rc = bitmaps.Allocate(uint64_t{bands} * kHpfsBitmapBlockBytes)) return rc;
    if (int rc = lsns.Allocate(uint64_t{bands} + 1)) return rc;
    if (int rc = dirty.Allocate((uint64_t{bands} + 3) & ~3ull)) return rc;
    // A cleared bitmap marks every sector used; the kept bands bring their own bits.
    std::memset(bitmaps.get(), 0, uint64_t{bands} * kHpfsBitmapBlockBytes);
    std::memset(lsns.get(), 0, (uint64_t{bands} + 1) * sizeof(uint32_t));
    std::memset(dirty.get(), 0, (uint64_t{bands} + 3) & ~3ull);
    std::memcpy(bitmaps.get(), v.Bitmaps.get(), uint64_t{v.BandCount} * kHpfsBitmapBlockBytes);
    std::memcpy(lsns.get(), v.BitmapLsns.get(), uint64_t{v.BandCount} * sizeof(uint32_t));
    std::memcpy(dirty.get(), v.BandDirty.get(), v.BandCount);
    v.Bitmaps.Adopt(bitmaps.Release());
    v.BitmapLsns.Adopt(lsns.Release());
    v.BandDirty.Adopt(dirty.Release());
    v.BandCount = bands;
  }
  if (int rc = FreeSectors(v, oldSects, newSects - oldSects)) return rc;
  // The last band's tail past the new end belongs to no one and must never be handed out.
  const uint64_t end = uint64_t{v.BandCount} * kHpfsBandSects;
  if (end > newSects) {
    FillBits(v.Bitmaps.get(), newSects, end - newSects, false);
    v.BandDirty[v.BandCount - 1] = 1;
  }
  return kOk;
}

int GrowBitmapList(HpfsVolumeState& v, HpfsRoverAllocator& alloc, uint32_t oldSects, const HpfsSectorSink& sink) {
  const uint32_t oldBands = HpfsBandCount(oldSects);
  uint32_t start = oldBands;
  uint32_t oldLastBlock = 0;
  // An odd last band had its block at the top of the old volume, in the middle of the new one: it moves.
  if (oldBands % 2 == 0) {
    start = oldBands - 1;
    oldLastBlock = v.BitmapLsns[start];
  }
  if (start >= v.BandCount) return kOk;
  alloc.SetRover(v.BitmapLsns[start - 1], false);
  const uint32_t sects = v.SectsOnVol();
  for (uint32_t b = start; b < v.BandCount; ++b) {
    v.BandDirty[b] = 1;
    const uint64_t bandEndBlock = (uint64_t{b} + 1) * kHpfsBandSects - kHpfsBitmapBlockSects;
    const bool odd = b % 2 == 1;
    // An odd band's block goes to its end, beside the next band's at that band's start.
    if (odd && bandEndBlock + kHpfsBitmapBlockSects <= sects) alloc.SetRover(static_cast<uint32_t>(bandEndBlock), false);
    uint32_t flags = kAllocTake | kAllocContiguous | kAllocAligned;
    if (odd && b == v.BandCount - 1) flags |= kAllocDown;
    uint32_t lsn = 0;
    if (int rc = alloc.Alloc(&lsn, kHpfsBitmapBlockSects, flags)) return rc;
    v.BitmapLsns[b] = lsn;
  }

  HpfsSuperBlock super = v.SuperBlock();
  const uint32_t oldList = super.BitmapList();
  const uint32_t oldListSects = HpfsBitmapListSects(oldSects);
  const uint32_t listSects = HpfsBitmapListSects(sects);
  HeapBlock<uint8_t> list;
  if (int rc = list.Allocate(uint64_t{listSects} * kSectorBytes)) return rc;
  std::memset(list.get(), 0, uint64_t{listSects} * kSectorBytes);
  for (uint32_t b = 0; b < v.BandCount; ++b) PutLe32(list.get(), 4 * static_cast<size_t>(b), v.BitmapLsns[b]);
  alloc.SetRover(kHpfsSystemAreaSects, false);
  uint32_t listLsn = 0;
  if (int rc = alloc.Alloc(&listLsn, listSects, kAllocTake | kAllocContiguous | kAllocAligned)) return rc;
  if (int rc = sink(JournalTarget::kHpfsBitmapList, listLsn, listSects, list.get())) return rc;
  super.SetBitmapList(listLsn);
  if (int rc = FreeSectors(v, oldList, oldListSects)) return rc;
  if (oldLastBlock != 0) return FreeSectors(v, oldLastBlock, kHpfsBitmapBlockSects);
  return kOk;
}

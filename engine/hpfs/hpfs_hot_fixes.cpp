#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/le.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_grow.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

constexpr uint32_t kMapBytes = kHpfsHotFixMapSects * kSectorBytes;
// A map holds, for each entry, the replaced sector in the first half of its entries and the replacement
// in the second.
constexpr uint32_t kMapEntriesMost = kMapBytes / 8;

}  // namespace

int ResizeHotFixes(int handle, HpfsVolumeState& volume, HpfsRoverAllocator& alloc, const HpfsSectorSink* journal) {
  HpfsSpareBlock spare = volume.SpareBlock();
  const uint32_t wanted = HpfsHotFixEntriesFor(volume.SectsOnVol());
  uint32_t current = spare.HotFixEntries();
  if (wanted == current) return kOk;
  if (spare.HotFixesUsed() != 0) return kHpfsHotFixesActive;
  if (current > kMapEntriesMost) return kHpfsTooManyHotFixes;

  uint8_t oldMap[kMapBytes] = {};
  uint8_t newMap[kMapBytes] = {};
  const uint32_t oldMapLsn = spare.HotFixMap();
  if (oldMapLsn != 0) {
    if (int rc = HpfsRead(handle, oldMapLsn, kHpfsHotFixMapSects, oldMap)) return rc;
  } else {
    current = 0;
  }

  // The replaced sectors (first half) stay 0: no hot fix is in use.
  const uint32_t kept = current < wanted ? current : wanted;
  for (uint32_t i = 0; i < kept; ++i) PutLe32(newMap, 4 * (wanted + i), GetLe32(oldMap, 4 * (current + i)));
  // On no room, what was taken is given back in memory: nothing has been written yet.
  auto giveBack = [&](uint32_t taken, int rc) {
    for (uint32_t i = kept; i < taken; ++i) {
      (void)FreeSectors(volume, GetLe32(newMap, 4 * (wanted + i)), 1);  // what we took: rc is the answer
    }
    return rc;
  };
  for (uint32_t i = kept; i < wanted; ++i) {
    uint32_t sect = 0;
    if (int rc = alloc.Alloc(&sect, 1, kAllocTake)) return giveBack(i, rc);
    PutLe32(newMap, 4 * (wanted + i), sect);
  }
  uint32_t newMapLsn = 0;
  if (int rc = alloc.Alloc(&newMapLsn, kHpfsHotFixMapSects, kAllocTake | kAllocContiguous | kAllocAligned)) {
    return giveBack(wanted, rc);
  }

  if (journal == nullptr) {
    if (int rc = FlushBitmaps(handle, volume)) return rc;
    if (int rc = HpfsWrite(handle, newMapLsn, kHpfsHotFixMapSects, newMap)) return rc;
  } else if (int rc = (*journal)(JournalTarget::kHpfsSystemList, newMapLsn, kHpfsHotFixMapSects, newMap)) {
    return rc;
  }
  spare.SetHotFixEntries(wanted);
  spare.SetHotFixMap(newMapLsn);
  if (journal == nullptr) {
    StoreHpfsChecksums(volume.Super, volume.Spare);
    if (int rc = HpfsWrite(handle, kHpfsSpareSect, 1, volume.Spare)) return rc;
  }

  // What the old map held is free now. Sectors past the volume (a shrink's cut area) are no one's.
  auto release = [&volume](uint32_t first, uint32_t count) {
    if (first != 0 && static_cast<uint64_t>(first) + count <= volume.SectsOnVol()) {
      (void)FreeSectors(volume, first, count);  // inside the volume, as tested
    }
  };
  if (oldMapLsn != 0) release(oldMapLsn, kHpfsHotFixMapSects);
  for (uint32_t i = wanted; i < current; ++i) release(GetLe32(oldMap, 4 * (current + i)), 1);
  return journal == nullptr ? FlushBitmaps(handle, volume) : kOk;
}

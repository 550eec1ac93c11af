// The end of a shrink: the bad-block list trimmed, the cut area verified empty, the new size committed with
// the bitmap list and hot fixes reduced (in the commit's marked window, so that a cut-off commit is
// finished and never half done), and the new end verified.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_move_window.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

constexpr uint32_t kBadBlockSects = 4;
constexpr uint32_t kBadBlockEntries = 511;

uint32_t BadBlocksFor(uint32_t count) { return count == 0 ? 1 : (count + kBadBlockEntries - 1) / kBadBlockEntries; }

bool EndsBelow(uint32_t first, uint32_t count, uint32_t newSize) {
  return static_cast<uint64_t>(first) + count <= newSize;
}

}  // namespace

int ReadBadBlockList(int handle, HpfsVolumeState& volume, HeapBlock<uint32_t>* list) {
  HpfsSuperBlock super = volume.SuperBlock();
  const uint32_t count = super.BadBlockList() == 0 ? 0 : super.BadSects();
  if (int rc = list->Allocate(static_cast<uint64_t>(count) + 1)) return rc;
  (*list)[count] = 0;
  uint8_t block[kBadBlockSects * kSectorBytes];
  uint32_t lsn = super.BadBlockList();
  for (uint32_t done = 0; done < count;) {
    if (lsn == 0 || HpfsRead(handle, lsn, kBadBlockSects, block) != kOk) return kHpfsSystemReadError;
    for (uint32_t i = 1; i <= kBadBlockEntries && done < count; ++i) (*list)[done++] = GetLe32(block, 4 * i);
    lsn = GetLe32(block, 0);
  }
  return kOk;
}

uint32_t LowestInRange(const uint32_t* list, uint32_t first, uint32_t count) {
  const uint64_t end = static_cast<uint64_t>(first) + count;
  uint32_t lowest = 0;
  for (; *list != 0; ++list) {
    if (*list >= first && *list < end && (lowest == 0 || *list < lowest)) lowest = *list;
  }
  return lowest;
}

int TrimBadBlockList(int handle, HpfsVolumeState& volume, uint32_t newSize) {
  HpfsSuperBlock super = volume.SuperBlock();
  const uint32_t count = super.BadBlockList() == 0 ? 0 : super.BadSects();
  if (count == 0) return kOk;
  HeapBlock<uint32_t> list;
  if (int rc = ReadBadBlockList(handle, volume, &list)) return rc;
  uint32_t kept = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i] < newSize) list[kept++] = list[i];
  }
  if (kept == count) return kOk;
  // The count shrinks first: until the chain is rewritten, the entries it still counts are bad sectors of
  // the list as it was, and the dropped ones lie in the cut area.
  super.SetBadSects(kept);
  if (int rc = WriteSuperSpare(handle, &volume)) return rc;
  uint8_t block[kBadBlockSects * kSectorBytes];
  const uint32_t oldBlocks = BadBlocksFor(count);
  const uint32_t newBlocks = BadBlocksFor(kept);
  uint32_t lsn = super.BadBlockList();
  uint32_t written = 0;
  for (uint32_t b = 0; b < oldBlocks && lsn != 0; ++b) {
    SectorBytes first;
    if (HpfsRead(handle, lsn, 1, first.data()) != kOk) return kHpfsSystemReadError;
    const uint32_t next = GetLe32(first.data(), 0);
    if (b < newBlocks) {
      std::memset(block, 0, sizeof block);
      PutLe32(block, 0, b + 1 < newBlocks ? next : 0);
      for (uint32_t i = 1; i <= kBadBlockEntries && written < kept; ++i) PutLe32(block, 4 * i, list[written++]);
      if (int rc = HpfsWrite(handle, lsn, kBadBlockSects, block)) return rc;
    } else {
      if (int rc = FreeSectors(volume, lsn, kBadBlockSects)) return rc;
    }
    lsn = next;
  }
  return FlushBitmaps(handle, volume);
}

uint32_t UsedPastNewEnd(HpfsVolumeState& v, uint32_t newSize, const uint32_t* badList, uint32_t* first) {
  const uint32_t oldSize = v.SectsOnVol();
  const uint32_t newBands = HpfsBandCount(newSize);
  std::vector<uint32_t> bad;
  for (const uint32_t* b = badList; *b != 0; ++b) bad.push_back(*b);
  std::sort(bad.begin(), bad.end());
  auto allowed = [&](uint32_t s) {
    if (std::binary_search(bad.begin(), bad.end(), s)) return true;
    for (uint32_t k = newBands; k < v.BandCount; ++k) {
      if (s >= v.BitmapLsns[k] && s < static_cast<uint64_t>(v.BitmapLsns[k]) + kHpfsBitmapBlockSects) return true;
    }
    return false;
  };
  uint32_t used = 0;
  for (uint32_t s = newSize; s < oldSize; ++s) {
    if ((s & 7) == 0 && static_cast<uint64_t>(s) + 8 <= oldSize && v.Bitmaps[s / 8] == 0xFF) {
      s += 7;
      continue;
    }
    if (SectorIsFree(v, s) || allowed(s)) continue;
    if (used++ == 0 && first != nullptr) *first = s;
  }
  return used;
}

int VerifyCutArea(HpfsVolumeState& v, uint32_t newSize, const uint32_t* badList) {
  HpfsSuperBlock super = v.SuperBlock();
  HpfsSpareBlock spare = v.SpareBlock();
  uint32_t first = 0;
  if (UsedPastNewEnd(v, newSize, badList, &first) != 0) {
    DebugPrint("  Sector %lu past the new end is still in use\n", static_cast<unsigned long>(first));
    return kHpfsCannotShrink;
  }
  struct Place {
    const char* What;
    uint32_t First, Count;
  };
  const Place places[] = {
      {"root fnode", super.RootFnode(), 1},
      {"bitmap list", super.BitmapList(), HpfsBitmapListSects(newSize)},
      {"directory band", super.DirBandFirst(), super.DirBandSects()},
      {"directory band bitmap", super.DirBandBitmap(), kHpfsDirBandBitmapSects},
      {"user-ID table", super.UserIdTable(), super.UserIdTable() != 0 ? kHpfsUserIdTableSects : 0},
      {"bad-block list", super.BadBlockList(), super.BadBlockList() != 0 ? kBadBlockSects : 0},
      {"hot-fix map", spare.HotFixMap(), kHpfsHotFixMapSects},
      {"code pages", spare.CodePageInfo(), spare.CodePageInfo() != 0 ? 1u : 0u},
  };
  for (const Place& p : places) {
    if (p.Count != 0 && !EndsBelow(p.First, p.Count, newSize)) {
      DebugPrint("  The %s at %lu lies past the new end\n", p.What, static_cast<unsigned long>(p.First));
      return kHpfsCannotShrink;
    }
  }
  for (uint32_t k = 0; k < HpfsBandCount(newSize); ++k) {
    if (!EndsBelow(v.BitmapLsns[k], kHpfsBitmapBlockSects, newSize)) return kHpfsCannotShrink;
  }
  for (uint32_t i = 0; i < spare.SpareDirblks() && i < kHpfsMaxSpareDirblks; ++i) {
    if (!EndsBelow(spare.SpareDirblk(i), 4, newSize)) return kHpfsCannotShrink;
  }
  return kOk;
}

int PrepareHotFixMap(int handle, HpfsVolumeState& v, uint32_t newSize, std::vector<uint32_t>* dropped) {
  HpfsSpareBlock spare = v.SpareBlock();
  const uint32_t entries = std::min(spare.HotFixEntries(), kHpfsMaxHotFixes);
  const uint32_t wanted = HpfsHotFixEntriesFor(newSize);
  dropped->clear();
  if (wanted >= entries) return kOk;
  uint8_t map[kHpfsHotFixMapSects * kSectorBytes];
  if (HpfsRead(handle, spare.HotFixMap(), kHpfsHotFixMapSects, map) != kOk) return kHpfsSystemReadError;
  // The old count reads its replacement sectors from entries `entries` on, the new one from `wanted` on.
  // The new entries that lie at or past `entries` already name old replacement sectors (the first ones);
  // the ones below it take the next old sectors. So the one map serves both counts.
  const uint32_t shared = 2 * wanted > entries ? 2 * wanted - entries : 0;
  uint32_t next = shared;
  std::vector<bool> kept(entries, false);
  for (uint32_t i = 0; i < shared; ++i) kept[i] = true;
  for (uint32_t at = wanted; at < entries && at < 2 * wanted; ++at) {
    PutLe32(map, 4 * at, GetLe32(map, 4 * (entries + next)));
    kept[next++] = true;
  }
  for (uint32_t i = 0; i < entries; ++i) {
    if (!kept[i]) dropped->push_back(GetLe32(map, 4 * (entries + i)));
  }
  if (int rc = HpfsWrite(handle, spare.HotFixMap(), kHpfsHotFixMapSects, map)) return rc;
  spare.SetHotFixEntries(wanted);
  return kOk;
}

// The block's copy at its new place already shows that place used and the old one free, both in its own
// band: the one write of the list entry that names it switches from the old volume to the new one.
int MoveBitmapOffRecord(int handle, HpfsVolumeState& v, uint32_t recordAt) {
  for (uint32_t e = 0; e < v.BandCount; ++e) {
    const uint32_t at = v.BitmapLsns[e];
    if (recordAt < at || recordAt >= static_cast<uint64_t>(at) + kHpfsBitmapBlockSects) continue;
    if (at / kHpfsBandSects != e) {
      DebugPrint("  The bitmap block of band %lu lies in another band\n", static_cast<unsigned long>(e));
      return kHpfsCannotShrink;
    }
    if (int rc = FlushBitmaps(handle, v)) return rc;
    // The highest free place below it in its band: in a shrink the cut area, which the dropped band's block
    // may keep and from which the new last band's block goes to its place before the commit.
    const uint32_t bandFirst = e * kHpfsBandSects;
    uint32_t place = 0;
    for (uint32_t s = at; s >= bandFirst + kHpfsBitmapBlockSects && s >= kHpfsSystemAreaSects + kHpfsBitmapBlockSects &&
                          place == 0;) {
      s -= kHpfsBitmapBlockSects;
      if (CountFreeBits(v.Bitmaps.get(), s, kHpfsBitmapBlockSects) == kHpfsBitmapBlockSects) place = s;
    }
    if (place == 0) {
      DebugPrint("  No room in band %lu for its bitmap block\n", static_cast<unsigned long>(e));
      return kHpfsCannotShrink;
    }
    const uint32_t listSector = v.SuperBlock().BitmapList() + e / 128;
    SectorBytes list;
    if (HpfsRead(handle, listSector, 1, list.data()) != kOk) return kHpfsSystemReadError;
    if (int rc = TakeSectors(v, place, kHpfsBitmapBlockSects)) return rc;
    if (int rc = FreeSectors(v, at, kHpfsBitmapBlockSects)) return rc;
    const uint8_t* bits = v.Bitmaps.get() + static_cast<size_t>(e) * kHpfsBitmapBlockBytes;
    if (int rc = HpfsWrite(handle, place, kHpfsBitmapBlockSects, bits)) return rc;
    PutLe32(list.data(), 4 * (e % 128), place);
    if (int rc = HpfsWrite(handle, listSector, 1, list.data())) return rc;
    v.BitmapLsns[e] = place;
    v.BandDirty[e] = 0;
    return kOk;
  }
  return kOk;
}

int CommitHpfsShrink(HpfsMoveWindow& window, HpfsVolumeState& v, uint32_t requestedSize, uint32_t newSize,
                     const std::vector<uint32_t>& droppedHotFixes) {
  const int handle = window.Handle();
  const uint32_t oldSize = v.SectsOnVol();
  const uint32_t oldBands = v.BandCount;
  const uint32_t newBands = HpfsBandCount(newSize);
  // The new last band's sectors past the new end are never handed out again.
  const uint64_t bandEnd = static_cast<uint64_t>(newBands) * kHpfsBandSects;
  const uint32_t cutInBand = static_cast<uint32_t>(std::min<uint64_t>(bandEnd, oldSize) - newSize);
  if (int rc = TakeSectors(v, newSize, cutInBand)) return rc;
  // The bitmap blocks of the dropped bands that lie below the new end, and the list sectors the smaller
  // volume does not need, are given back.
  for (uint32_t e = newBands; e < oldBands; ++e) {
    const uint32_t lsn = v.BitmapLsns[e];
    if (EndsBelow(lsn, kHpfsBitmapBlockSects, newSize)) {
      if (int rc = FreeSectors(v, lsn, kHpfsBitmapBlockSects)) return rc;
    }
  }
  HpfsSuperBlock super = v.SuperBlock();
  const uint32_t listFirst = super.BitmapList();
  const uint32_t oldListSects = HpfsBitmapListSects(oldSize);
  const uint32_t newListSects = HpfsBitmapListSects(newSize);
  if (newListSects < oldListSects) {
    if (int rc = FreeSectors(v, listFirst + newListSects, oldListSects - newListSects)) return rc;
  }
  if (oldBands != newBands) {
    HeapBlock<uint8_t> list;
    if (int rc = list.Allocate(static_cast<uint64_t>(newListSects) * kSectorBytes)) return rc;
    if (HpfsRead(handle, listFirst, newListSects, list.get()) != kOk) return kHpfsSystemReadError;
    // Every entry past the new last band becomes 0: a reader counts the bands up to the first 0 entry.
    const uint32_t dropFrom = 4 * newBands;
    std::memset(list.get() + dropFrom, 0, static_cast<size_t>(newListSects) * kSectorBytes - dropFrom);
    const uint32_t firstChanged = dropFrom / kSectorBytes;
    if (int rc = HpfsWrite(handle, listFirst + firstChanged, newListSects - firstChanged,
                           list.get() + static_cast<size_t>(firstChanged) * kSectorBytes)) {
      return rc;
    }
  }
  // Only the entries of the new hot-fix count stay; the rest named the replacement sectors given back.
  HpfsSpareBlock spare = v.SpareBlock();
  if (!droppedHotFixes.empty()) {
    uint8_t map[kHpfsHotFixMapSects * kSectorBytes];
    if (HpfsRead(handle, spare.HotFixMap(), kHpfsHotFixMapSects, map) != kOk) return kHpfsSystemReadError;
    std::memset(map + 8 * spare.HotFixEntries(), 0, sizeof map - 8 * spare.HotFixEntries());
    if (int rc = HpfsWrite(handle, spare.HotFixMap(), kHpfsHotFixMapSects, map)) return rc;
    for (uint32_t lsn : droppedHotFixes) {
      if (int rc = FreeSectors(v, lsn, 1)) return rc;
    }
  }
  super.SetSectsOnVol(newSize);
  super.SetFunctionalVersion(newSize > kHpfsSmallVolumeLimit ? 3 : 2);
  SetHpfsBootTotalSects(v.Boot, requestedSize);
  if (int rc = HpfsWrite(handle, kHpfsBootSect, 1, v.Boot)) return rc;
  if (int rc = window.CommitNewSize(requestedSize, newSize)) return rc;
  v.BandCount = newBands;
  v.BitmapLsns[newBands] = 0;
  for (uint32_t k = 0; k < oldBands; ++k) v.BandDirty[k] = 0;
  return kOk;
}

int VerifyShrunkEnd(pi* p, int handle, HpfsVolumeState& v, uint32_t newSize) {
  if (int rc = LoadHpfsVolume(handle, p->NumSects, &v)) return rc;
  for (uint32_t k = 0; k < v.BandCount; ++k) {
    if (!EndsBelow(v.BitmapLsns[k], kHpfsBitmapBlockSects, newSize)) {
      DebugPrint("  The bitmap block of band %lu lies past the new end\n", static_cast<unsigned long>(k));
      return kHpfsCannotShrink;
    }
  }
  return kOk;
}

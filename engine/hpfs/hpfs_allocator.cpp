// The relocator's ranges and allocators: forbidden ranges, the cache of the 30 largest free extents, the
// scan allocator behind it, and dirblk allocation.
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_space.h"

namespace {

// The ranges are inclusive at both ends. For example, 10–13 and 13–20 overlap, while 10–13 and
// 14–20 do not.
bool Overlaps(uint64_t first, uint64_t last, uint64_t rangeFirst, uint64_t rangeLast) {
  return rangeLast >= first && last >= rangeFirst;
}

}  // namespace

HpfsRelocator::HpfsRelocator(int handle, HpfsVolumeState& volume)
    : handle_(handle), volume_(volume), shrinkLimit_(volume.SectsOnVol()) {}

void HpfsRelocator::ClearForbiddenRanges() { rangeCount_ = 0; }

// Joins the new range to a stored one only when the two touch end to start. For example, a stored
// 100–199 plus first=200, count=50 becomes 100–249. Overlapping or duplicate ranges are stored as
// further entries.
int HpfsRelocator::AddForbiddenRange(uint32_t first, uint32_t count) {
  if (count == 0) return kOk;
  const uint64_t last = static_cast<uint64_t>(first) + count - 1;
  if (last > 0xFFFFFFFFull) return kBadArgument;
  for (uint32_t i = 0; i < rangeCount_; ++i) {
    Range& r = ranges_[i];
    if (static_cast<uint64_t>(r.Last) + 1 == first) {
      r.Last = static_cast<uint32_t>(last);
      return kOk;
    }
    if (last + 1 == r.First) {
      r.First = first;
      return kOk;
    }
  }
  // A full table refuses the range rather than dropping one.
  if (rangeCount_ == kMaxForbiddenRanges) return kBadArgument;
  ranges_[rangeCount_++] = {first, static_cast<uint32_t>(last)};
  return kOk;
}

bool HpfsRelocator::InForbiddenRange(uint32_t first, uint32_t count, int mode) const {
  // In mode 1, a dirblk-sized request is judged only against the directory band, and the range
  // table is not consulted. A start below the band's first sector, or at or past its last, is
  // forbidden while free dirblks remain or while first + 4 reaches shrinkLimit_.
  if (mode == 1 && count == kDirblkSects) {
    const uint64_t bandFirst = volume_.DirBandFirst();
    const uint64_t bandLast = bandFirst + volume_.DirBandSects() - 1;
    const bool outside = first < bandFirst || first >= bandLast;
    return outside && (CountFreeDirblks(volume_) != 0 || static_cast<uint64_t>(first) + 4 >= shrinkLimit_);
  }
  if (count == 0) return false;
  const uint64_t last = static_cast<uint64_t>(first) + count - 1;
  for (uint32_t i = 0; i < rangeCount_; ++i) {
    if (Overlaps(first, last, ranges_[i].First, ranges_[i].Last)) return true;
  }
  // The fixed places of the bitmap blocks of bands 1 and later: the last 4 sectors of an odd band, the
  // first 4 of an even one.
  const uint64_t lastBand = last / kHpfsBandSects < volume_.BandCount - 1ull ? last / kHpfsBandSects : volume_.BandCount - 1ull;
  // Only bands from the one holding first to the one holding last are checked, never band 0, and
  // none at all on a single-band volume.
  for (uint64_t j = first / kHpfsBandSects < 1 ? 1 : first / kHpfsBandSects; j <= lastBand && volume_.BandCount > 1; ++j) {
    const uint64_t place = j % 2 == 1 ? j * kHpfsBandSects + kHpfsBandSects - 4 : j * kHpfsBandSects;
    if (Overlaps(first, last, place, place + 3)) return true;
  }
  return false;
}

// Lets AllocRun try the cache again after it was marked exhausted, and restarts ScanAlloc at the
// first bitmap byte.
void HpfsRelocator::UseExtentCache() {
  exhausted_ = false;
  scanByte_ = 0;
}

// Copies the bitmap, in which a set bit is a free sector, and clears the forbidden ranges and
// every band's bitmap blocks. It then records each run of whole 0xFF bytes, keeping the
// kExtentCacheEntries longest with the longest first.
void HpfsRelocator::BuildExtentCache(uint32_t* found) {
  std::memset(extents_, 0, sizeof extents_);
  *found = 0;
  const uint64_t bytes = volume_.SectsOnVol() / 8;
  HeapBlock<uint8_t> free;
  // If the copy cannot be allocated, the cache stays empty and found stays 0.
  if (free.Allocate(bytes + 8) != kOk) return;
  std::memcpy(free.get(), volume_.Bitmaps.get(), bytes);
  const uint64_t bits = bytes * 8;
  auto takeOut = [&free, bits](uint64_t a, uint64_t count) {
    // Ranges starting past the copied bits are skipped, and ones running over the end are cut.
    if (a >= bits) return;
    FillBits(free.get(), a, a + count > bits ? bits - a : count, false);
  };
  for (uint32_t i = 0; i < rangeCount_; ++i) takeOut(ranges_[i].First, static_cast<uint64_t>(ranges_[i].Last) - ranges_[i].First + 1);
  for (uint32_t k = 0; k < volume_.BandCount; ++k) takeOut(volume_.BitmapLsns[k], kHpfsBitmapBlockSects);
  // Only whole free bytes count. For example, bytes 5 to 7 at 0xFF give an extent at sector 40 of
  // length 24. Free bits in partly used bytes are left to ScanAlloc.
  for (uint64_t b = 0; b < bytes;) {
    if (free[b] != 0xFF) {
      ++b;
      continue;
    }
    uint64_t end = b;
    while (end < bytes && free[end] == 0xFF) ++end;
    ++*found;
    const uint64_t length = (end - b) * 8;
    const Extent extent{length > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(length), static_cast<uint32_t>(b * 8)};
    // An extent no longer than every kept one is dropped, though found still counts it. On
    // insertion the shortest entry falls off the end.
    for (uint32_t i = 0; i < kExtentCacheEntries; ++i) {
      if (extents_[i].Length < extent.Length) {
        std::memmove(&extents_[i + 1], &extents_[i], (kExtentCacheEntries - 1 - i) * sizeof(Extent));
        extents_[i] = extent;
        break;
      }
    }
    b = end;
  }
}

// First-fit from scanByte_, below both the volume end and shrinkLimit_. A run grows only within
// the starting sector's bitmap byte, so it holds at most 8 sectors and may be shorter than count.
int HpfsRelocator::ScanAlloc(uint32_t count, HpfsRun* run) {
  const uint64_t limit = shrinkLimit_ < volume_.SectsOnVol() ? shrinkLimit_ : volume_.SectsOnVol();
  const uint64_t bytes = (limit + 7) / 8;
  for (; scanByte_ < bytes; ++scanByte_) {
    if (volume_.Bitmaps[scanByte_] == 0) continue;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      const uint64_t sector = scanByte_ * 8 + bit;
      if (sector >= limit) break;
      if (!SectorIsFree(volume_, static_cast<uint32_t>(sector))) continue;
      if (InForbiddenRange(static_cast<uint32_t>(sector), 1, 0)) continue;
      uint32_t length = 1;
      while (bit + length < 8 && length < count && sector + length < limit &&
             SectorIsFree(volume_, static_cast<uint32_t>(sector + length))) {
        ++length;
      }
      while (length > 1 && InForbiddenRange(static_cast<uint32_t>(sector), length, 0)) --length;
      if (int rc = TakeSectors(volume_, static_cast<uint32_t>(sector), length)) return rc;
      *run = {length, static_cast<uint32_t>(sector)};
      return kOk;
    }
  }
  return kFatNoFreeClusters;
}

// Uses the shortest cached extent that covers count. When none does, the cache is rebuilt once,
// and then the longest extent gives a partial run. For example, count 100 against a longest extent
// of 60 yields 60 sectors. Stale extents are zeroed and the search repeats. An empty longest entry
// marks the cache exhausted, and ScanAlloc serves every call until UseExtentCache.
int HpfsRelocator::AllocRun(uint32_t count, HpfsRun* run) {
  if (count == 0) return kBadArgument;
  bool rebuilt = false;
  while (!exhausted_) {
    int pick = -1;
    for (int i = kExtentCacheEntries - 1; i >= 0; --i) {
      if (extents_[i].Length >= count) {
        pick = i;
        break;
      }
    }
    if (pick < 0 && !rebuilt) {
      uint32_t found = 0;
      BuildExtentCache(&found);
      rebuilt = true;
      continue;
    }
    if (pick < 0) pick = 0;
    Extent& e = extents_[pick];
    if (e.Length == 0) {
      exhausted_ = true;
      scanByte_ = 0;
      break;
    }
    const uint32_t n = e.Length < count ? e.Length : count;
    // Others may have taken sectors since the cache was built: an extent that is no longer free is dropped.
    if (static_cast<uint64_t>(e.First) + n > volume_.SectsOnVol() ||
        static_cast<uint64_t>(e.First) + n > shrinkLimit_ || CountFreeBits(volume_.Bitmaps.get(), e.First, n) != n ||
        InForbiddenRange(e.First, n, 0)) {
      e = {0, 0};
      continue;
    }
    if (int rc = TakeSectors(volume_, e.First, n)) return rc;
    *run = {n, e.First};
    // The remainder of the extent stays cached for the next call.
    e.Length -= n;
    e.First += n;
    return kOk;
  }
  return ScanAlloc(count, run);
}

// Band dirblks come first: pass 0 takes only indices divisible by 4, and pass 1 takes any. Failing
// that, the volume bitmap is scanned from the rover for a free, allowed dirblk.
int HpfsRelocator::AllocDirblk(HpfsRun* run) {
  const uint32_t dirblks = volume_.DirBandDirblks();
  const uint32_t bandFirst = volume_.DirBandFirst();
  auto bandDirblkUsable = [&](uint32_t i) {
    // The dirblk's first sector must be a multiple of kDirblkSects.
    return i < dirblks && DirBandDirblkFree(volume_, i) && (bandFirst + 4 * i) % kDirblkSects == 0 &&
           !InForbiddenRange(bandFirst + 4 * i, kDirblkSects, 0);
  };
  // Dirblks at the start of a byte's two halves first, then any free one.
  for (uint32_t pass = 0; pass < 2; ++pass) {
    for (uint32_t i = 0; i < dirblks; ++i) {
      if (pass == 0 && i % 4 != 0) continue;
      if (!bandDirblkUsable(i)) continue;
      TakeDirBandDirblk(volume_, i);
      *run = {kDirblkSects, bandFirst + 4 * i};
      return kOk;
    }
  }
  // Outside the band: 4 free sectors starting on a multiple of 4.
  const uint64_t limit = shrinkLimit_ < volume_.SectsOnVol() ? shrinkLimit_ : volume_.SectsOnVol();
  // A rover keeps repeated allocations from scanning the same used sectors again; it wraps once.
  for (uint64_t step = 0, lsn = dirblkScan_; step < limit / kDirblkSects + 1; ++step, lsn += kDirblkSects) {
    // Past the limit the rover wraps to sector 20. If even a dirblk there does not fit, the search
    // ends.
    if (lsn + kDirblkSects > limit) lsn = 20;
    if (lsn + kDirblkSects > limit) break;
    // These are the four bits from lsn within its bitmap byte, and all must be set (free).
    const uint8_t nibble = static_cast<uint8_t>((volume_.Bitmaps[lsn / 8] >> (lsn % 8)) & 0x0F);
    if (nibble != 0x0F || InForbiddenRange(static_cast<uint32_t>(lsn), kDirblkSects, 0)) continue;
    if (int rc = TakeSectors(volume_, static_cast<uint32_t>(lsn), kDirblkSects)) return rc;
    // The rover moves past the dirblk just taken.
    dirblkScan_ = lsn + kDirblkSects;
    *run = {kDirblkSects, static_cast<uint32_t>(lsn)};
    return kOk;
  }
  return kFatNoFreeClusters;
}

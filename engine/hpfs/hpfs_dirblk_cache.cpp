/*
 * Keeps a copy of the band's used dirblks in one heap block, an ascending LSN table followed by
 * their data, which Build fills in runs of adjacent dirblks. Read serves exact 4-sector reads of a
 * cached LSN from it and sends all other reads to the volume through the handle Build stored.
 */
#include "engine/hpfs/hpfs_dirblk_cache.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"

namespace {
constexpr uint64_t kBudgetKept = 128000;
// What one entry costs: its LSN, its flag byte of old, and its data.
constexpr uint64_t kEntryCost = 2053;
}  // namespace

uint32_t DirblkCache::Lsn(uint32_t i) const { return GetLe32(block_.get(), 4 * static_cast<size_t>(i)); }

uint8_t* DirblkCache::Data(uint32_t i) const {
  // The data area starts behind capacity_ LSN slots, so capacity_ must be set before the first
  // Data call.
  return block_.get() + 4 * static_cast<size_t>(capacity_) + static_cast<size_t>(i) * kDirblkBytes;
}

void DirblkCache::Release() {
  block_.Free();
  capacity_ = entries_ = lowest_ = highest_ = 0;
}

int DirblkCache::Build(int handle, const HpfsVolumeState& s) {
  Release();
  handle_ = handle;
  sectsOnVol_ = s.SectsOnVol();
  const uint64_t opt = kvQueryCoreOpt();
  if (opt <= kBudgetKept) return kOk;
  const uint32_t band = s.DirBandDirblks();
  const uint32_t used = band - CountFreeDirblks(s);
  // This is how many entries the budget pays for beyond kBudgetKept, capped below at the number of
  // dirblks in use.
  uint64_t n = (opt - kBudgetKept) / kEntryCost;
  if (n > used) n = used;
  if (n <= 1) return kOk;
  if (int rc = block_.Allocate(n * (4 + kDirblkBytes))) return rc;
  capacity_ = static_cast<uint32_t>(n);
  uint32_t filled = 0;
  for (uint32_t i = 0; i < band && filled < capacity_;) {
    if (DirBandDirblkFree(s, i)) {
      ++i;
      continue;
    }
    uint32_t run = 0;
    while (i + run < band && filled + run < capacity_ && !DirBandDirblkFree(s, i + run)) {
      // Dirblk i of the band starts at DirBandFirst + 4*i, and i only grows, so the table stays
      // ascending, which Read's search needs.
      PutLe32(block_.get(), 4 * static_cast<size_t>(filled + run), s.DirBandFirst() + 4 * (i + run));
      ++run;
    }
    if (HpfsReadMetadata(handle, s.DirBandFirst() + 4 * i, run * kDirblkSects, Data(filled)) != kOk) {
      Release();
      return kHpfsDirblkCacheRead;
    }
    filled += run;
    i += run;
  }
  entries_ = filled;
  if (filled == 0) {
    Release();
    return kOk;
  }
  lowest_ = Lsn(0);
  highest_ = Lsn(filled - 1);
  return kOk;
}

int DirblkCache::Read(uint32_t lsn, uint32_t count, uint8_t* into) {
  if (count == kDirblkSects && entries_ != 0 && lsn >= lowest_ && lsn <= highest_) {
    uint32_t lo = 0;
    uint32_t hi = entries_ - 1;
    // The loop narrows until lo and hi are adjacent. With LSNs 100, 104, 108 and lsn 104, mid 1
    // makes lo 1; then Lsn(2) misses and lo matches.
    while (lo + 1 < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (lsn < Lsn(mid)) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
    const uint32_t at = Lsn(hi) == lsn ? hi : lo;
    if (Lsn(at) == lsn) {
      std::memcpy(into, Data(at), kDirblkBytes);
      return kOk;
    }
  }
  return HpfsReadMetadata(handle_, lsn, count, into);
}

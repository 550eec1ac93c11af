/*
 * Maps each sector of a set of wanted ranges to a JournalTarget kind. Identify runs the volume
 * check with a watch that stores, for every claim the check reports inside the wanted ranges, the
 * owner plus one in a byte per sector. It also keeps the sorted bitmap places and the places of
 * the bitmap list and the directory band bitmap. KindOf classifies a sector by these fixed places
 * first and only then by its recorded owner byte.
 */
#include "engine/hpfs/hpfs_sector_kinds.h"

#include <algorithm>
#include <utility>

#include "engine/api/result_codes.h"
#include "engine/base/progress.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_check.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_super_block.h"

// Each of the three fixed sectors has its own kind; every other sector of the system area counts
// as boot area.
JournalTarget HpfsSystemAreaKind(uint32_t lsn) {
  if (lsn == kHpfsBootSect) return JournalTarget::kHpfsBootSector;
  if (lsn == kHpfsSuperSect) return JournalTarget::kHpfsSuperBlock;
  if (lsn == kHpfsSpareSect) return JournalTarget::kHpfsSpareBlock;
  return JournalTarget::kHpfsBootArea;
}

int HpfsSectorKinds::Identify(pi* p, std::vector<Range> wanted) {
  wanted_ = std::move(wanted);
  offsets_.clear();
  uint64_t total = 0;
  // Owner bytes lie range after range: ranges of 8 sectors at 100 and 4 at 500 get offsets 0 and
  // 8, 12 bytes in all.
  for (const Range& r : wanted_) {
    offsets_.push_back(total);
    total += r.Count;
  }
  // 0 means unclaimed, since a claim stores its owner plus one.
  owners_.assign(total, 0);
  volume_.Release();
  const HpfsClaimWatch watch = [this](uint32_t first, uint32_t count, HpfsOwner owner) {
    const uint64_t end = uint64_t{first} + count;
    // The first range that ends past first, and on while they begin before end.
    auto r = std::upper_bound(wanted_.begin(), wanted_.end(), first,
                              [](uint32_t s, const Range& w) { return s < uint64_t{w.First} + w.Count; });
    // The binary search needs the wanted ranges sorted and apart. With the ranges above, a claim
    // of 400 sectors at 104 fills bytes 4 to 7 and then 8 to 11; a later claim of the same sector
    // overwrites an earlier one.
    for (; r != wanted_.end() && r->First < end; ++r) {
      const uint64_t from = std::max<uint64_t>(first, r->First);
      const uint64_t to = std::min<uint64_t>(end, uint64_t{r->First} + r->Count);
      uint8_t* at = owners_.data() + offsets_[static_cast<size_t>(r - wanted_.begin())] + (from - r->First);
      std::fill(at, at + (to - from), static_cast<uint8_t>(static_cast<uint8_t>(owner) + 1));
    }
  };
  // Nothing here is the user's to stop: the change is only looked at.
  const CancelBlock noCancel;
  HpfsCheckStats stats{};
  if (int rc = CheckHpfsVolume(p, &volume_, &stats, watch)) return rc;
  // Sorted so that KindOf can find the nearest bitmap start at or below a sector by binary search.
  bitmaps_.assign(volume_.BitmapLsns.get(), volume_.BitmapLsns.get() + volume_.BandCount);
  std::sort(bitmaps_.begin(), bitmaps_.end());
  bitmapList_ = volume_.SuperBlock().BitmapList();
  dirBandBitmap_ = volume_.SuperBlock().DirBandBitmap();
  return kOk;
}

const uint8_t* HpfsSectorKinds::OwnerOf(uint32_t lsn) const {
  auto r = std::upper_bound(wanted_.begin(), wanted_.end(), lsn,
                            [](uint32_t s, const Range& w) { return s < uint64_t{w.First} + w.Count; });
  // nullptr when the sector lies in no wanted range, whether between two ranges or past the last
  // one.
  if (r == wanted_.end() || lsn < r->First) return nullptr;
  return owners_.data() + offsets_[static_cast<size_t>(r - wanted_.begin())] + (lsn - r->First);
}

JournalTarget HpfsSectorKinds::KindOf(uint32_t lsn) const {
  using enum JournalTarget;
  // Fixed places are tested before the recorded owner, so a sector in a bitmap block counts as
  // bitmap whatever claimed it.
  if (lsn < kHpfsSystemAreaSects) return HpfsSystemAreaKind(lsn);
  const HpfsVolumeState& v = volume_;
  const uint32_t sects = v.SectsOnVol();
  if (lsn >= sects) return kHpfsPastVolume;
  if (v.InDirBand(lsn)) return kHpfsDirBand;
  if (lsn >= dirBandBitmap_ && lsn - dirBandBitmap_ < kHpfsDirBandBitmapSects) return kHpfsDirBandBitmap;
  if (lsn >= bitmapList_ && lsn - bitmapList_ < HpfsBitmapListSects(sects)) return kHpfsBitmapList;
  const auto bitmap = std::upper_bound(bitmaps_.begin(), bitmaps_.end(), lsn);
  // The previous element is the last bitmap start at or below lsn; the sector belongs to that
  // bitmap when it lies within one block of it.
  if (bitmap != bitmaps_.begin() && lsn - *(bitmap - 1) < kHpfsBitmapBlockSects) return kHpfsBitmap;
  const uint8_t* owner = OwnerOf(lsn);
  // A sector with no recorded owner, or outside the wanted ranges, reads 0 here and falls through
  // to the free test.
  switch (owner != nullptr ? *owner : 0) {
    case static_cast<uint8_t>(HpfsOwner::System) + 1: return kHpfsSystemList;
    case static_cast<uint8_t>(HpfsOwner::BadSector) + 1: return kHpfsBadSector;
    case static_cast<uint8_t>(HpfsOwner::Fnode) + 1: return kHpfsFnode;
    case static_cast<uint8_t>(HpfsOwner::Dirblk) + 1: return kHpfsDirblk;
    case static_cast<uint8_t>(HpfsOwner::AllocSector) + 1: return kHpfsAllocSector;
    case static_cast<uint8_t>(HpfsOwner::Data) + 1: return kHpfsFileData;
    default: break;
  }
  // The check leaves no used sector without an owner; one all the same is taken for a file's.
  return SectorIsFree(v, lsn) ? kHpfsFree : kHpfsFileData;
}

#include "engine/hpfs_meta_prefetch.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>

#include "engine/heap_block.h"
#include "engine/hpfs_alloc_tree.h"
#include "engine/hpfs_boot_sector.h"
#include "engine/hpfs_dirblk.h"
#include "engine/hpfs_fnode.h"
#include "engine/hpfs_io.h"
#include "engine/hpfs_meta_cache.h"
#include "engine/hpfs_bits.h"
#include "engine/hpfs_code_pages.h"
#include "engine/hpfs_spare_block.h"
#include "engine/hpfs_super_block.h"
#include "engine/sector_access.h"
#include "engine/hpfs_structure_read.h"
#include "engine/hpfs_walk.h"
#include "engine/result_codes.h"

namespace {

enum class Kind : uint8_t { Dirblk, Fnode, AllocSector, EaList, BitmapList, CodePageInfo, Raw };

constexpr uint32_t kBadBlockListSects = 4;
// A structure found this far behind a sweep is read at once, not left to the next sweep.
constexpr uint32_t kNearBehindSects = 4096;

struct Wanted {
  uint32_t Sects;
  Kind What;
};

class Prefetch {
 public:
  Prefetch(int handle, uint32_t partitionSects, HpfsMetaCache& cache)
      : handle_(handle), partitionSects_(partitionSects), cache_(cache) {}

  int Run() {
    if (int rc = buffer_.Allocate(static_cast<uint64_t>(kHpfsTransferSects) * 512)) return rc;
    if (int rc = bytes_.Allocate(static_cast<uint64_t>(kHpfsTransferSects) * 512)) return rc;
    // The system area (boot, super and spare block) tells where everything else lies.
    uint8_t system[kHpfsSystemAreaSects * 512];
    if (cache_.Read(handle_, 0, kHpfsSystemAreaSects, system) != kOk) return kOk;
    HpfsSuperBlock super(system + kHpfsSuperSect * 512);
    sectsOnVol_ = std::min(super.SectsOnVol(), partitionSects_);
    const uint32_t root = super.RootFnode();
    const uint32_t bandFirst = super.DirBandFirst();
    const uint32_t bandSects = std::min(super.DirBandSects(), kHpfsMaxDirBandSects);
    const uint32_t listFirst = super.BitmapList();
    const uint32_t listSects = HpfsBitmapListSects(sectsOnVol_);
    bands_ = HpfsBandCount(sectsOnVol_);
    uint8_t bandMap[kHpfsDirBandBitmapSects * 512];
    const uint32_t bandMapAt = super.DirBandBitmap();
    if (Inside(bandMapAt, kHpfsDirBandBitmapSects) &&
        cache_.Read(handle_, bandMapAt, kHpfsDirBandBitmapSects, bandMap) == kOk) {
      for (uint32_t i = 0; i < bandSects / kDirblkSects; ++i) {
        if (!TestMapBit(bandMap, i)) Want(bandFirst + kDirblkSects * i, kDirblkSects, Kind::Dirblk);
      }
    }
    Want(root, 1, Kind::Fnode);
    // The band and the root first: their entries name most of the volume's fnodes, so that the next sweep,
    // from the volume's start, finds most of what it reads ahead of it.
    position_ = std::min(root, bandFirst);
    const uint64_t firstEnd =
        std::max<uint64_t>(static_cast<uint64_t>(root) + 1, static_cast<uint64_t>(bandFirst) + bandSects);
    while (!cache_.Full()) {
      const auto next = ahead_.lower_bound(position_);
      if (next == ahead_.end() || next->first >= firstEnd) break;
      Batch();
    }
    // The bitmaps, which the volume's loader reads, and the system structures the check reads, in the same
    // sweep as the tree.
    Want(listFirst, listSects, Kind::BitmapList);
    HpfsSpareBlock spare(system + kHpfsSpareSect * 512);
    Want(spare.HotFixMap(), kHpfsHotFixMapSects, Kind::Raw);
    Want(spare.CodePageInfo(), 1, Kind::CodePageInfo);
    if (super.BadBlockList() != 0) Want(super.BadBlockList(), kBadBlockListSects, Kind::Raw);
    position_ = 0;
    // Each structure is wanted once at most, so the sweeps end.
    while (!ahead_.empty() && !cache_.Full()) Batch();
    return kOk;
  }

 private:
  bool Inside(uint32_t lsn, uint32_t sects) const {
    return lsn >= kHpfsSystemAreaSects && static_cast<uint64_t>(lsn) + sects <= sectsOnVol_;
  }

  void Want(uint32_t lsn, uint32_t sects, Kind what) {
    if (sects == 0 || sects > kHpfsTransferSects || !Inside(lsn, sects)) return;
    // What the cache could never hold is not wanted: the walk reads it.
    if (ahead_.size() + cache_.Sectors() >= kHpfsMetaCacheSects) return;
    if (!seen_.insert(lsn).second) return;
    ahead_.emplace(lsn, Wanted{sects, what});
  }

  // The wanted structures from the lowest one at or past the sweep's place, as far as one request
  // reaches, read together and followed.
  void Batch() {
    auto first = ahead_.lower_bound(position_ > kNearBehindSects ? position_ - kNearBehindSects : 0);
    if (first == ahead_.end()) {
      // The sweep is at its end: the next one starts at the volume's beginning.
      position_ = 0;
      first = ahead_.begin();
    }
    const uint32_t from = first->first;
    uint64_t end = static_cast<uint64_t>(from) + first->second.Sects;
    auto last = std::next(first);
    while (last != ahead_.end() && last->first <= end + kHpfsPrefetchGapSects &&
           static_cast<uint64_t>(last->first) + last->second.Sects - from <= kHpfsTransferSects) {
      end = std::max<uint64_t>(end, static_cast<uint64_t>(last->first) + last->second.Sects);
      ++last;
    }
    std::map<uint32_t, Wanted> batch(first, last);
    ahead_.erase(first, last);
    position_ = static_cast<uint32_t>(end);
    const uint32_t count = static_cast<uint32_t>(end - from);
    bool allHeld = true;
    for (const auto& [lsn, w] : batch) allHeld = allHeld && cache_.Holds(lsn, w.Sects);
    // The sectors between the structures are read and kept too (a structure found later may lie there);
    // only those the cache does not hold yet reach the disk. A structure that cannot be read is left to
    // the walk, which reads it again and reports.
    if (!allHeld && cache_.Read(handle_, from, count, buffer_.get()) != kOk) return;
    for (const auto& [lsn, w] : batch) {
      // An extended-attribute list or a bitmap block is only read ahead: nothing in it is followed.
      if (w.What == Kind::EaList || w.What == Kind::Raw) continue;
      if (!allHeld) {
        Follow(lsn, w, At(from, lsn));
      } else if (cache_.Read(handle_, lsn, w.Sects, bytes_.get()) == kOk) {
        // A walk after another finds the tree held: it is followed without reading.
        Follow(lsn, w, bytes_.get());
      }
    }
  }

  const uint8_t* At(uint32_t from, uint32_t lsn) const { return buffer_.get() + static_cast<size_t>(lsn - from) * 512; }

  void Follow(uint32_t lsn, const Wanted& w, const uint8_t* bytes) {
    switch (w.What) {
      case Kind::Dirblk: return FollowDirblk(lsn, bytes);
      case Kind::Fnode: return FollowFnode(bytes);
      case Kind::AllocSector: return FollowAllocSector(lsn, bytes);
      case Kind::BitmapList: return FollowBitmapList(w, bytes);
      case Kind::CodePageInfo: return FollowCodePageInfo(bytes);
      case Kind::EaList:
      case Kind::Raw: return;
    }
  }

  void FollowBitmapList(const Wanted& w, const uint8_t* bytes) {
    for (uint32_t k = 0; k < bands_ && k < w.Sects * 128; ++k) {
      const uint32_t lsn = GetLe32(bytes, 4 * static_cast<size_t>(k));
      if (lsn == 0) break;
      Want(lsn, kHpfsBitmapBlockSects, Kind::Raw);
    }
  }

  void FollowCodePageInfo(const uint8_t* bytes) {
    HpfsCodePageInfo info(const_cast<uint8_t*>(bytes));
    if (!info.SignatureValid()) return;
    const uint32_t pages = std::min(info.Count(), kMaxCodePagesPerInfo);
    for (uint32_t i = 0; i < pages; ++i) Want(info.DataSector(i), 1, Kind::Raw);
    Want(info.Next(), 1, Kind::CodePageInfo);
  }

  void FollowDirblk(uint32_t lsn, const uint8_t* bytes) {
    if (ValidateHpfsDirblk(bytes, lsn, &entries_) != kOk) return;
    for (uint32_t i = 0; i < entries_.Count; ++i) {
      const HpfsDirEntry& e = entries_.Entries[i];
      if (!e.IsEnd() && !e.IsDotDot()) Want(e.Fnode, 1, Kind::Fnode);
      if (e.HasDown() && e.Down % kDirblkSects == 0) Want(e.Down, kDirblkSects, Kind::Dirblk);
    }
  }

  void FollowFnode(const uint8_t* bytes) {
    if (ValidateHpfsFnode(bytes) != kOk) return;
    HpfsFnode f(const_cast<uint8_t*>(bytes));
    if ((f.DirFlag() & 1) != 0) {
      if (f.TopDirblk() % kDirblkSects == 0) Want(f.TopDirblk(), kDirblkSects, Kind::Dirblk);
    } else {
      FollowTree(f.Tree(), true);
    }
    if (f.EaOutsideIsTree()) {
      Want(f.EaOutsideLsn(), 1, Kind::AllocSector);
    } else if (f.EaOutsideSize() != 0 && f.EaOutsideSize() <= kHpfsMaxEaListBytes) {
      Want(f.EaOutsideLsn(), (f.EaOutsideSize() + 511) / 512, Kind::EaList);
    }
  }

  void FollowAllocSector(uint32_t lsn, const uint8_t* bytes) {
    if (ValidateHpfsAllocSector(bytes, lsn, kHpfsAllocIdentity) != kOk) return;
    FollowTree(HpfsAllocSector(const_cast<uint8_t*>(bytes)).Tree(), false);
  }

  void FollowTree(const HpfsTree& tree, bool inFnode) {
    if (!tree.IsNode() || !tree.CountsValid(inFnode)) return;
    for (uint32_t i = 0; i < tree.UsedEntries(); ++i) Want(tree.Node(i).Child, 1, Kind::AllocSector);
  }

  int handle_;
  uint32_t partitionSects_;
  HpfsMetaCache& cache_;
  uint32_t sectsOnVol_ = 0;
  uint32_t bands_ = 0;
  HeapBlock<uint8_t> buffer_;
  HeapBlock<uint8_t> bytes_;  // one structure held by the cache
  std::map<uint32_t, Wanted> ahead_;
  std::unordered_set<uint32_t> seen_;
  uint32_t position_ = 0;
  HpfsDirblkEntries entries_;
};

}  // namespace

int PrefetchHpfsMetadata(int handle) {
  HpfsMetaCache* cache = ActiveHpfsMetaCache(handle);
  pi* p = nullptr;
  if (cache == nullptr || kvLogGetPi(handle, &p) != kOk || p->NumSects <= kHpfsSystemAreaSects) return kOk;
  return Prefetch(handle, p->NumSects, *cache).Run();
}

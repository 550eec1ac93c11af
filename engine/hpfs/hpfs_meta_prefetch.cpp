#include "engine/hpfs/hpfs_meta_prefetch.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_bits.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_spare_block.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_super_block.h"
#include "engine/hpfs/hpfs_walk.h"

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

  void Run() {
    if (buffer_.Allocate(static_cast<uint64_t>(kHpfsTransferSects) * kSectorBytes) != kOk) return;
    if (bytes_.Allocate(static_cast<uint64_t>(kHpfsTransferSects) * kSectorBytes) != kOk) return;
    // The system area (boot, super and spare block) tells where everything else lies.
    uint8_t system[kHpfsSystemAreaSects * kSectorBytes];
    if (cache_.Read(handle_, 0, kHpfsSystemAreaSects, system) != kOk) return;
    HpfsSuperBlock super(system + kHpfsSuperSect * kSectorBytes);
    sectsOnVol_ = std::min(super.SectsOnVol(), partitionSects_);
    const uint32_t root = super.RootFnode();
    const uint32_t bandFirst = super.DirBandFirst();
    const uint32_t bandSects = std::min(super.DirBandSects(), kHpfsMaxDirBandSects);
    const uint32_t listFirst = super.BitmapList();
    const uint32_t listSects = HpfsBitmapListSects(sectsOnVol_);
    bands_ = HpfsBandCount(sectsOnVol_);
    uint8_t bandMap[kHpfsDirBandBitmapSects * kSectorBytes];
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
    HpfsSpareBlock spare(system + kHpfsSpareSect * kSectorBytes);
    Want(spare.HotFixMap(), kHpfsHotFixMapSects, Kind::Raw);
    Want(spare.CodePageInfo(), 1, Kind::CodePageInfo);
    if (super.BadBlockList() != 0) Want(super.BadBlockList(), kBadBlockListSects, Kind::Raw);
    position_ = 0;
    // Each structure is wanted once at most, so the sweeps end; what is left to read on the way is read last.
    while (!(ahead_.empty() && passing_.empty()) && !cache_.Full()) {
      if (ahead_.empty()) ahead_.swap(passing_);
      Batch();
    }
  }

 private:
  bool Inside(uint32_t lsn, uint32_t sects) const {
    return lsn >= kHpfsSystemAreaSects && static_cast<uint64_t>(lsn) + sects <= sectsOnVol_;
  }

  void Want(uint32_t lsn, uint32_t sects, Kind what) {
    if (sects == 0 || sects > kHpfsTransferSects || !Inside(lsn, sects)) return;
    // What the cache could never hold is not wanted: the walk reads it.
    if (ahead_.size() + passing_.size() + cache_.Sectors() >= kHpfsMetaCacheSects) return;
    if (!seen_.insert(lsn).second) return;
    if (lsn >= spanFirst_ && static_cast<uint64_t>(lsn) + sects <= spanEnd_) {
      // Inside the request just made (a bitmap block behind its list, a file's allocation sector behind its
      // fnode): taken from it and followed at once.
      cache_.Keep(lsn, sects, At(spanFirst_, lsn));
      inSpan_.emplace_back(lsn, Wanted{sects, what});
      return;
    }
    // What names nothing is read where a sweep passes it; no sweep goes out of its way for it.
    const bool namesTree = what == Kind::Dirblk || what == Kind::Fnode || what == Kind::AllocSector;
    (namesTree ? ahead_ : passing_).emplace(lsn, Wanted{sects, what});
  }

  // The lowest wanted structure at or past lsn, of either kind; false when there is none.
  bool Lowest(uint64_t lsn, std::map<uint32_t, Wanted>::iterator* at, std::map<uint32_t, Wanted>** in) {
    const auto tree = ahead_.lower_bound(static_cast<uint32_t>(std::min<uint64_t>(lsn, 0xFFFFFFFFu)));
    const auto passing = passing_.lower_bound(static_cast<uint32_t>(std::min<uint64_t>(lsn, 0xFFFFFFFFu)));
    if (lsn > 0xFFFFFFFFu || (tree == ahead_.end() && passing == passing_.end())) return false;
    const bool fromTree = passing == passing_.end() || (tree != ahead_.end() && tree->first <= passing->first);
    *at = fromTree ? tree : passing;
    *in = fromTree ? &ahead_ : &passing_;
    return true;
  }

  // The next structure of the tree at or past the sweep's place (or just behind it), with what lies on the
  // way to it and its neighbours as far as one request reaches: read together and followed.
  void Batch() {
    auto next = ahead_.lower_bound(position_ > kNearBehindSects ? position_ - kNearBehindSects : 0);
    if (next == ahead_.end()) {
      // The sweep is at its end: the next one starts at the volume's beginning.
      position_ = 0;
      next = ahead_.begin();
    }
    // What lies on the way to the next structure is read first.
    std::map<uint32_t, Wanted>::iterator first;
    std::map<uint32_t, Wanted>* in = nullptr;
    if (!Lowest(position_, &first, &in) || first->first > next->first) {
      first = next;
      in = &ahead_;
    }
    const uint32_t from = first->first;
    uint64_t end = static_cast<uint64_t>(from) + first->second.Sects;
    std::map<uint32_t, Wanted> batch;
    batch.insert(*first);
    in->erase(first);
    std::map<uint32_t, Wanted>::iterator last;
    while (Lowest(from, &last, &in) && last->first <= end + kHpfsPrefetchGapSects &&
           static_cast<uint64_t>(last->first) + last->second.Sects - from <= kHpfsTransferSects) {
      end = std::max<uint64_t>(end, static_cast<uint64_t>(last->first) + last->second.Sects);
      batch.insert(*last);
      in->erase(last);
    }
    position_ = static_cast<uint32_t>(end);
    const uint32_t count = static_cast<uint32_t>(end - from);
    bool allHeld = true;
    for (const auto& [lsn, w] : batch) allHeld = allHeld && cache_.Holds(lsn, w.Sects);
    // One request reads through the gaps; only the structures are kept, so that the cache's room goes to
    // metadata. Sectors the cache holds already do not reach the disk again. A structure that cannot be
    // read is left to the walk, which reads it again and reports.
    if (!allHeld) {
      if (cache_.Read(handle_, from, count, buffer_.get(), false) != kOk) return;
      for (const auto& [lsn, w] : batch) cache_.Keep(lsn, w.Sects, At(from, lsn));
      spanFirst_ = from;
      spanEnd_ = end;
    }
    inSpan_.assign(batch.begin(), batch.end());
    for (size_t k = 0; k < inSpan_.size(); ++k) {
      const auto [lsn, w] = inSpan_[k];
      // An extended-attribute list or a bitmap block is only read ahead: nothing in it is followed.
      if (w.What == Kind::EaList || w.What == Kind::Raw) continue;
      if (!allHeld) {
        Follow(lsn, w, At(from, lsn));
      } else if (cache_.Read(handle_, lsn, w.Sects, bytes_.get()) == kOk) {
        // A walk after another finds the tree held: it is followed without reading.
        Follow(lsn, w, bytes_.get());
      }
    }
    spanFirst_ = spanEnd_ = 0;
  }

  const uint8_t* At(uint32_t from, uint32_t lsn) const {
    return buffer_.get() + static_cast<size_t>(lsn - from) * kSectorBytes;
  }

  void Follow(uint32_t lsn, const Wanted& w, const uint8_t* bytes) {
    switch (w.What) {
      case Kind::Dirblk: return FollowDirblk(lsn, bytes);
      case Kind::Fnode: return FollowFnode(lsn, bytes);
      case Kind::AllocSector: return FollowAllocSector(lsn, bytes);
      case Kind::BitmapList: return FollowBitmapList(w, bytes);
      case Kind::CodePageInfo: return FollowCodePageInfo(lsn, bytes);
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

  void FollowCodePageInfo(uint32_t lsn, const uint8_t* bytes) {
    HpfsHeldSectors held(lsn, 1, bytes, sectsOnVol_);
    if (ReadHpfsCodePageInfo(held, lsn, structure_) != kOk) return;
    HpfsCodePageInfo info(structure_);
    for (uint32_t i = 0; i < info.Count(); ++i) Want(info.DataSector(i), 1, Kind::Raw);
    Want(info.Next(), 1, Kind::CodePageInfo);
  }

  void FollowDirblk(uint32_t lsn, const uint8_t* bytes) {
    HpfsHeldSectors held(lsn, kDirblkSects, bytes, sectsOnVol_);
    if (ReadHpfsDirblk(held, lsn, structure_, &entries_) != kOk) return;
    for (uint32_t i = 0; i < entries_.Count; ++i) {
      const HpfsDirEntry& e = entries_.Entries[i];
      if (!e.IsEnd() && !e.IsDotDot()) Want(e.Fnode, 1, Kind::Fnode);
      if (e.HasDown() && e.Down % kDirblkSects == 0) Want(e.Down, kDirblkSects, Kind::Dirblk);
    }
  }

  void FollowFnode(uint32_t lsn, const uint8_t* bytes) {
    HpfsHeldSectors held(lsn, 1, bytes, sectsOnVol_);
    if (ReadHpfsFnode(held, lsn, structure_) != kOk) return;
    HpfsFnode f(structure_);
    if ((f.DirFlag() & 1) != 0) {
      if (f.TopDirblk() % kDirblkSects == 0) Want(f.TopDirblk(), kDirblkSects, Kind::Dirblk);
    } else {
      FollowTree(f.Tree());
    }
    if (f.EaOutsideIsTree()) {
      Want(f.EaOutsideLsn(), 1, Kind::AllocSector);
    } else if (f.EaOutsideSize() != 0 && f.EaOutsideSize() <= kHpfsMaxEaListBytes) {
      Want(f.EaOutsideLsn(), (f.EaOutsideSize() + kSectorBytes - 1) / kSectorBytes, Kind::EaList);
    }
  }

  void FollowAllocSector(uint32_t lsn, const uint8_t* bytes) {
    HpfsHeldSectors held(lsn, 1, bytes, sectsOnVol_);
    if (ReadHpfsAllocSector(held, lsn, structure_, kHpfsAllocIdentity) != kOk) return;
    FollowTree(HpfsAllocSector(structure_).Tree());
  }

  // The tree of a structure read whole: a node names allocation sectors.
  void FollowTree(const HpfsTree& tree) {
    if (!tree.IsNode()) return;
    for (uint32_t i = 0; i < tree.UsedEntries(); ++i) Want(tree.Node(i).Child, 1, Kind::AllocSector);
  }

  int handle_;
  uint32_t partitionSects_;
  HpfsMetaCache& cache_;
  uint32_t sectsOnVol_ = 0;
  uint32_t bands_ = 0;
  HeapBlock<uint8_t> buffer_;
  HeapBlock<uint8_t> bytes_;  // one structure held by the cache
  std::map<uint32_t, Wanted> ahead_;    // structures whose reading may find more
  std::map<uint32_t, Wanted> passing_;  // structures that name no tree (bitmaps, lists, code pages)
  std::unordered_set<uint32_t> seen_;
  uint32_t position_ = 0;
  // The sectors of the request just made, while what it read is followed.
  uint32_t spanFirst_ = 0;
  uint64_t spanEnd_ = 0;
  std::vector<std::pair<uint32_t, Wanted>> inSpan_;
  HpfsDirblkEntries entries_;
  uint8_t structure_[kDirblkBytes];  // the structure being followed, as its read left it
};

}  // namespace

void PrefetchHpfsMetadata(int handle) {
  HpfsMetaCache* cache = ActiveHpfsMetaCache(handle);
  pi* p = nullptr;
  if (cache == nullptr || kvLogGetPi(handle, &p) != kOk || p->NumSects <= kHpfsSystemAreaSects) return;
  Prefetch(handle, p->NumSects, *cache).Run();
}

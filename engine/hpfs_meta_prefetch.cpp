#include "engine/hpfs_meta_prefetch.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>

#include "engine/heap_block.h"
#include "engine/hpfs_alloc_tree.h"
#include "engine/hpfs_boot_sector.h"
#include "engine/hpfs_fnode.h"
#include "engine/hpfs_io.h"
#include "engine/hpfs_meta_cache.h"
#include "engine/hpfs_space.h"
#include "engine/hpfs_structure_read.h"
#include "engine/hpfs_walk.h"
#include "engine/result_codes.h"

namespace {

enum class Kind : uint8_t { Dirblk, Fnode, AllocSector, EaList };

struct Wanted {
  uint32_t Sects;
  Kind What;
};

class Prefetch {
 public:
  Prefetch(int handle, HpfsVolumeState& volume, HpfsMetaCache& cache)
      : handle_(handle), v_(volume), cache_(cache) {}

  int Run() {
    if (int rc = buffer_.Allocate(static_cast<uint64_t>(kHpfsTransferSects) * 512)) return rc;
    const uint32_t band = v_.DirBandDirblks();
    for (uint32_t i = 0; i < band; ++i) {
      if (!DirBandDirblkFree(v_, i)) Want(v_.DirBandFirst() + kDirblkSects * i, kDirblkSects, Kind::Dirblk);
    }
    Want(v_.SuperBlock().RootFnode(), 1, Kind::Fnode);
    // Each structure is wanted once at most, so the sweeps end.
    while (!ahead_.empty() && !cache_.Full()) Batch();
    return kOk;
  }

 private:
  void Want(uint32_t lsn, uint32_t sects, Kind what) {
    if (lsn < kHpfsSystemAreaSects || static_cast<uint64_t>(lsn) + sects > v_.SectsOnVol()) return;
    // What the cache could never hold is not wanted: the walk reads it.
    if (ahead_.size() + cache_.Sectors() >= kHpfsMetaCacheSects) return;
    if (!seen_.insert(lsn).second) return;
    ahead_.emplace(lsn, Wanted{sects, what});
  }

  // The wanted structures from the lowest one at or past the sweep's place, as far as one request
  // reaches, read together and followed.
  void Batch() {
    auto first = ahead_.lower_bound(position_);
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
    bool held = true;
    for (const auto& [lsn, w] : batch) held = held && cache_.Holds(lsn, w.Sects);
    if (!held) {
      // A structure that cannot be read is left to the walk, which reads it again and reports.
      if (HpfsRead(handle_, from, count, buffer_.get()) != kOk) return;
      for (const auto& [lsn, w] : batch) cache_.Keep(lsn, w.Sects, At(from, lsn));
    }
    for (const auto& [lsn, w] : batch) {
      // An extended-attribute list is only read ahead: nothing in it is followed.
      if (w.What == Kind::EaList) continue;
      uint8_t bytes[kDirblkBytes];
      if (!held) {
        Follow(lsn, w, At(from, lsn));
      } else if (cache_.Read(handle_, lsn, w.Sects, bytes) == kOk) {
        Follow(lsn, w, bytes);
      }
    }
  }

  const uint8_t* At(uint32_t from, uint32_t lsn) const { return buffer_.get() + static_cast<size_t>(lsn - from) * 512; }

  void Follow(uint32_t lsn, const Wanted& w, const uint8_t* bytes) {
    switch (w.What) {
      case Kind::Dirblk: return FollowDirblk(lsn, bytes);
      case Kind::Fnode: return FollowFnode(bytes);
      case Kind::AllocSector: return FollowAllocSector(lsn, bytes);
      case Kind::EaList: return;
    }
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
  HpfsVolumeState& v_;
  HpfsMetaCache& cache_;
  HeapBlock<uint8_t> buffer_;
  std::map<uint32_t, Wanted> ahead_;
  std::unordered_set<uint32_t> seen_;
  uint32_t position_ = 0;
  HpfsDirblkEntries entries_;
};

}  // namespace

int PrefetchHpfsMetadata(int handle, HpfsVolumeState& volume) {
  HpfsMetaCache* cache = ActiveHpfsMetaCache(handle);
  if (cache == nullptr) return kOk;
  return Prefetch(handle, volume, *cache).Run();
}

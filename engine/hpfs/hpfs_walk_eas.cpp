// The extended-attribute part of the walk: the list kept outside an fnode (one run, or an allocation tree),
// the list kept inside it, and every value the lists keep outside (a run, or an allocation tree). In
// relocate mode a run in the way moves whole when a run of its length is free, else it is put under a new
// allocation sector whose tree the walk then moves piece by piece.
#include <cstring>
#include <vector>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_ea_list.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_walk_run.h"

namespace {

uint64_t SectorsFor(uint64_t bytes) { return (bytes + kSectorBytes - 1) / kSectorBytes; }

// The checks of one fnode's extended attributes.
class EaCheck {
 public:
  EaCheck(HpfsWalkRun& run, uint8_t* fnode, uint32_t lsn)
      : run_(run),
        fnode_(fnode),
        lsn_(lsn),
        rules_{&run.Stats().EaSects, &run.Stats().EaAllocSects, kHpfsSystemNotUsed, kHpfsAllocParent, 0} {}

  [[nodiscard]] int Check() {
    HpfsFnode f(fnode_);
    if (f.EaOutsideIsTree() || f.EaOutsideSize() != 0) {
      if (int rc = CheckOutside()) return rc;
    }
    if (f.EaInsideSize() != 0) {
      // The fnode's read bounded the list to its attribute area.
      list_ = fnode_ + f.EaInsideFirst();
      listInFnode_ = true;
      listRuns_.clear();
      if (int rc = CheckList(f.EaInsideSize())) return rc;
    }
    return kOk;
  }

 private:
  HpfsRelocator& Relocator() const { return *run_.W().Relocator; }
  int Handle() const { return run_.W().Handle; }
  HpfsHolder FnodeHolder() const { return {lsn_, 1, fnode_}; }

  // The top allocation sector of a tree (of the outside list or of a value), read into sector and given to
  // its owner; the tree below it is walked by the caller.
  [[nodiscard]] int TakeTreeTop(const HpfsPointer& pointer, uint8_t* sector) {
    if (int rc = ReadHpfsAllocSector(run_.Source(), pointer.Get(), sector, kHpfsAllocParent)) return rc;
    ++run_.Stats().EaAllocSects;
    HpfsAllocSector alloc(sector);
    if (run_.Relocating()) {
      if (int rc = Relocator().MoveAllocSector(sector, pointer)) return rc;
    }
    const uint32_t lsn = pointer.Get();
    if (int rc = run_.Claim(lsn, 1, kHpfsSystemNotUsed, HpfsOwner::AllocSector)) return rc;
    if (run_.Relocating() && alloc.Parent() != lsn_) {
      alloc.SetParent(lsn_);
      if (HpfsWrite(Handle(), lsn, 1, sector) != kOk) return kHpfsAllocParent;
    }
    return kOk;
  }

  // In relocate mode, a run of count sectors named by pointer that lies in the way: moved whole, or put
  // under a new allocation sector (*becameTree set, the pointer then naming that sector).
  [[nodiscard]] int RelocateRun(const HpfsPointer& pointer, uint32_t count, bool* becameTree) {
    *becameTree = false;
    HpfsRelocator& r = Relocator();
    const uint32_t old = pointer.Get();
    if (count == 0 || !r.InForbiddenRange(old, count, 0)) return kOk;
    HpfsRun got{};
    if (int rc = r.AllocRun(count, &got)) return rc;
    if (got.Count == count) {
      if (int rc = FlushBitmaps(Handle(), run_.Volume())) return rc;
      if (int rc = r.CopySectors(got.First, old, count)) return rc;
      pointer.Set(got.First);
      if (int rc = r.WritePointer(pointer)) return rc;
      if (int rc = FreeSectors(run_.Volume(), old, count)) return rc;
      return FlushBitmaps(Handle(), run_.Volume());
    }
    if (int rc = FreeSectors(run_.Volume(), got.First, got.Count)) return rc;
    uint32_t sector = 0;
    if (int rc = r.NewAllocSectorOver(lsn_, true, old, count, &sector)) return rc;
    pointer.Set(sector);
    *becameTree = true;
    return kOk;
  }

  [[nodiscard]] int CheckOutside() {
    HpfsFnode f(fnode_);
    const uint32_t size = f.EaOutsideSize();
    if (size > kHpfsMaxEaListBytes) return kEaInvalid;
    const uint64_t sects = SectorsFor(size);
    HeapBlock<uint8_t> list;
    if (int rc = list.Allocate(sects * kSectorBytes + kSectorBytes)) return rc;
    const HpfsPointer pointer{FnodeHolder(), HpfsFnode::kEaOutsideLsnField};
    listRuns_.clear();
    if (!f.EaOutsideIsTree() && run_.Relocating()) {
      bool becameTree = false;
      if (int rc = RelocateRun(pointer, static_cast<uint32_t>(sects), &becameTree)) return rc;
      if (becameTree) {
        f.SetEaOutsideTree(pointer.Get());
        if (int rc = Relocator().WriteHolder(FnodeHolder())) return rc;
      }
    }
    if (f.EaOutsideIsTree()) {
      HeapBlock<uint8_t> top;
      if (int rc = top.Allocate(kSectorBytes)) return rc;
      if (int rc = TakeTreeTop(pointer, top.get())) return rc;
      uint64_t counted = 0;
      uint8_t* into = list.get();
      auto sink = [this, into, sects](uint32_t logical, uint32_t count, uint32_t physical) -> int {
        if (logical >= sects) return kOk;
        const uint32_t take = sects - logical < count ? static_cast<uint32_t>(sects - logical) : count;
        listRuns_.push_back({logical, take, physical});
        return HpfsReadMetadata(Handle(), physical, take, into + static_cast<size_t>(logical) * kSectorBytes);
      };
      const uint32_t topLsn = pointer.Get();
      if (int rc = run_.WalkTree({topLsn, 1, top.get()}, HpfsAllocSector::kTreeOffset, false, rules_, 1, &counted, sink)) {
        return rc;
      }
      if (counted < sects) return kEaInvalid;
    } else {
      if (int rc = run_.Claim(pointer.Get(), static_cast<uint32_t>(sects), kHpfsSystemNotUsed, HpfsOwner::Data)) {
        return rc;
      }
      run_.Stats().EaSects += static_cast<uint32_t>(sects);
      listRuns_.push_back({0, static_cast<uint32_t>(sects), pointer.Get()});
      if (int rc = HpfsReadMetadata(Handle(), pointer.Get(), static_cast<uint32_t>(sects), list.get())) return rc;
    }
    list_ = list.get();
    listInFnode_ = false;
    return CheckList(size);
  }

  // Writes back the list sectors that hold bytes [offset, offset + length) of the list.
  [[nodiscard]] int WriteList(uint32_t offset, uint32_t length) {
    if (listInFnode_) return Relocator().WriteHolder(FnodeHolder());
    for (uint32_t k = offset / kSectorBytes; k <= (offset + length - 1) / kSectorBytes; ++k) {
      for (const HpfsLeafEntry& r : listRuns_) {
        if (k < r.Logical || k - r.Logical >= r.Count) continue;
        const uint8_t* bytes = list_ + static_cast<size_t>(k) * kSectorBytes;
        if (int rc = HpfsWrite(Handle(), r.Physical + (k - r.Logical), 1, bytes)) return rc;
      }
    }
    return kOk;
  }

  [[nodiscard]] int CheckList(uint32_t size) {
    for (uint32_t at = 0; at < size;) {
      HpfsEaEntry e{};
      if (int rc = HpfsEaEntryAt(list_, at, size, &e)) return rc;
      if (e.Indirect()) {
        if (int rc = CheckValue(e)) return rc;
      }
      at += e.Size;
    }
    return kOk;
  }

  [[nodiscard]] int CheckValue(const HpfsEaEntry& e) {
    const uint64_t sects = SectorsFor(e.IndirectLength);
    // The value's place is a field of the list; the list is written back wherever it lies.
    const uint32_t field = e.IndirectLsnOffset();
    HpfsPointer pointer{{lsn_, 1, list_}, field, [this, field]() { return WriteList(field, 4); }};
    bool inTree = e.InTree();
    if (!inTree && run_.Relocating()) {
      bool becameTree = false;
      if (int rc = RelocateRun(pointer, static_cast<uint32_t>(sects), &becameTree)) return rc;
      if (becameTree) {
        list_[e.Offset] = kEaIndirect | kEaInTree;
        if (int rc = WriteList(e.Offset, 1)) return rc;
        if (int rc = WriteList(field, 4)) return rc;
        inTree = true;
      }
    }
    if (!inTree) {
      if (int rc = run_.Claim(pointer.Get(), static_cast<uint32_t>(sects), kHpfsSystemNotUsed, HpfsOwner::Data)) {
        return rc;
      }
      run_.Stats().EaSects += static_cast<uint32_t>(sects);
      return kOk;
    }
    HeapBlock<uint8_t> top;
    if (int rc = top.Allocate(kSectorBytes)) return rc;
    if (int rc = TakeTreeTop(pointer, top.get())) return rc;
    uint64_t counted = 0;
    return run_.WalkTree({pointer.Get(), 1, top.get()}, HpfsAllocSector::kTreeOffset, false, rules_, 1, &counted, {});
  }

  HpfsWalkRun& run_;
  uint8_t* fnode_;
  uint32_t lsn_;
  HpfsTreeRules rules_;
  uint8_t* list_ = nullptr;
  bool listInFnode_ = false;
  std::vector<HpfsLeafEntry> listRuns_;  // where the sectors of the outside list lie
};

}  // namespace

int HpfsWalkRun::CheckFnodeEas(uint8_t* fnode, uint32_t lsn) { return EaCheck(*this, fnode, lsn).Check(); }

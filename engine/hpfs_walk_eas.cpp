// The extended-attribute part of the walk: the list kept outside an fnode (one run, or an allocation tree),
// the list kept inside it, and every value the lists keep outside (a run, or an allocation tree).
#include <cstring>

#include "engine/heap_block.h"
#include "engine/hpfs_ea_list.h"
#include "engine/hpfs_fnode.h"
#include "engine/hpfs_io.h"
#include "engine/hpfs_walk_run.h"
#include "engine/result_codes.h"

namespace {

// Rounds up to whole sectors: 1000 bytes take 2.
uint64_t SectorsFor(uint64_t bytes) { return (bytes + 511) / 512; }

}  // namespace

namespace {

// The checks of one fnode's extended attributes.
class EaCheck {
 public:
  // The tree rules count into the run's EA statistics and carry the result codes these checks
  // report.
  EaCheck(HpfsWalkRun& run, uint8_t* fnode, uint32_t lsn)
      : run_(run),
        fnode_(fnode),
        lsn_(lsn),
        rules_{&run.Stats().EaSects, &run.Stats().EaAllocSects, kHpfsSystemNotUsed, kHpfsAllocParent, 0} {}

  // The outside list is checked before the inside one; the inside list must lie wholly within the
  // fnode's EA area.
  int Check() {
    HpfsFnode f(fnode_);
    if (f.EaOutsideIsTree() || f.EaOutsideSize() != 0) {
      if (int rc = CheckOutside()) return rc;
    }
    if (f.EaInsideSize() != 0) {
      const uint32_t offset = f.EaInsideOffset();
      const uint32_t size = f.EaInsideSize();
      if (offset < kFnodeEaAreaFirst || offset + size > kFnodeEaAreaEnd) return kEaInvalid;
      if (int rc = CheckList(fnode_ + offset, size)) return rc;
    }
    return kOk;
  }

 private:
  // The top allocation sector of a tree (of the outside list or of a value), read into sector and given to
  // its owner; the tree below it is walked by the caller.
  int TakeTreeTop(const HpfsPointer& pointer, uint8_t* sector) {
    if (int rc = run_.ReadStructure(pointer.Get(), 1, sector, kHpfsAllocParent)) return rc;
    ++run_.Stats().EaAllocSects;
    HpfsAllocSector alloc(sector);
    if (!alloc.Tree().CountsValid(false)) return kHpfsTreeCounts;
    if (run_.Relocating()) {
      if (int rc = run_.W().Relocator->MoveAllocSector(sector, pointer)) return rc;
    }
    const uint32_t lsn = pointer.Get();
    if (int rc = run_.Claim(lsn, 1, kHpfsSystemNotUsed)) return rc;
    // Only a relocating run rewrites the parent field to the holder's lsn and writes the sector
    // back; a failed write is reported as kHpfsAllocParent.
    if (run_.Relocating() && alloc.Parent() != pointer.Holder.Lsn) {
      alloc.SetParent(pointer.Holder.Lsn);
      if (HpfsWrite(run_.W().Handle, lsn, 1, sector) != kOk) return kHpfsAllocParent;
    }
    if (!alloc.SignatureValid() || alloc.Self() != lsn) return kHpfsAllocParent;
    return kOk;
  }

  // The list is gathered into one buffer, either from a single run or from the runs an allocation
  // tree maps, and then parsed.
  int CheckOutside() {
    HpfsFnode f(fnode_);
    const uint32_t size = f.EaOutsideSize();
    if (size > kHpfsMaxEaListBytes) return kEaInvalid;
    const uint64_t sects = SectorsFor(size);
    HeapBlock<uint8_t> list;
    if (int rc = list.Allocate(sects * 512 + 512)) return rc;
    // The pointer's holder is the fnode at lsn_, and the list's lsn is read from its
    // kEaOutsideLsnField.
    const HpfsPointer pointer{{lsn_, 1, fnode_}, HpfsFnode::kEaOutsideLsnField};
    if (f.EaOutsideIsTree()) {
      HeapBlock<uint8_t> top;
      if (int rc = top.Allocate(512)) return rc;
      if (int rc = TakeTreeTop(pointer, top.get())) return rc;
      uint64_t counted = 0;
      uint8_t* into = list.get();
      // Copies only sectors below the list's end: with sects 2, a run at logical 1 of count 5
      // gives one sector, stored at byte offset 512.
      auto sink = [this, into, sects](uint32_t logical, uint32_t count, uint32_t physical) -> int {
        if (logical >= sects) return kOk;
        const uint32_t take = sects - logical < count ? static_cast<uint32_t>(sects - logical) : count;
        return HpfsRead(run_.W().Handle, physical, take, into + static_cast<size_t>(logical) * 512);
      };
      const uint32_t topLsn = pointer.Get();
      if (int rc = run_.WalkTree({topLsn, 1, top.get()}, HpfsAllocSector::kTreeOffset, false, rules_, 1, &counted, sink)) {
        return rc;
      }
      // A tree mapping fewer sectors than the list size needs is invalid.
      if (counted < sects) return kEaInvalid;
    } else {
      // A run is claimed and counted before it is read.
      if (int rc = run_.Claim(pointer.Get(), static_cast<uint32_t>(sects), kHpfsSystemNotUsed)) return rc;
      run_.Stats().EaSects += static_cast<uint32_t>(sects);
      if (int rc = HpfsRead(run_.W().Handle, pointer.Get(), static_cast<uint32_t>(sects), list.get())) return rc;
    }
    return CheckList(list.get(), size);
  }

  // Entries are parsed one after another, each advancing by its own Size; only values kept outside
  // the list are followed.
  int CheckList(const uint8_t* list, uint32_t size) {
    for (uint32_t at = 0; at < size;) {
      HpfsEaEntry e{};
      if (int rc = HpfsEaEntryAt(list, at, size, &e)) return rc;
      if (e.Indirect()) {
        if (int rc = CheckValue(e)) return rc;
      }
      at += e.Size;
    }
    return kOk;
  }

  int CheckValue(const HpfsEaEntry& e) {
    const uint64_t sects = SectorsFor(e.IndirectLength);
    // A value in one run is claimed and counted but not read.
    if (!e.InTree()) {
      if (int rc = run_.Claim(e.IndirectLsn, static_cast<uint32_t>(sects), kHpfsSystemNotUsed)) return rc;
      run_.Stats().EaSects += static_cast<uint32_t>(sects);
      return kOk;
    }
    HeapBlock<uint8_t> top;
    if (int rc = top.Allocate(512)) return rc;
    // The value's tree is named by the list; its parent is the fnode.
    uint8_t place[4];
    PutLe32(place, 0, e.IndirectLsn);
    // The pointer reads the value's lsn from the local copy at offset 0, with the fnode as holder.
    const HpfsPointer pointer{{lsn_, 0, place}, 0};
    if (int rc = TakeTreeTop(pointer, top.get())) return rc;
    uint64_t counted = 0;
    // The tree is walked with no sink: its sectors are claimed and counted, never read.
    return run_.WalkTree({e.IndirectLsn, 1, top.get()}, HpfsAllocSector::kTreeOffset, false, rules_, 1, &counted, {});
  }

  HpfsWalkRun& run_;
  uint8_t* fnode_;
  uint32_t lsn_;
  HpfsTreeRules rules_;
};

}  // namespace

// Each fnode gets a fresh EaCheck.
int HpfsWalkRun::CheckFnodeEas(uint8_t* fnode, uint32_t lsn) { return EaCheck(*this, fnode, lsn).Check(); }

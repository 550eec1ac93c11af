// The relocation passes' common moves and the passes over single structures: the user-ID table, the bitmap
// list, the root fnode and its top dirblk, the hot fixes, the spare dirblks, the bad-block list and the
// code pages, and the order in which a round runs them.
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/progress.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_code_pages.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_relocate.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"

namespace {

constexpr uint32_t kBadBlockEntries = 511;
// Information sectors followed before a code-page chain counts as a loop.
constexpr uint32_t kMaxCodePageInfos = 256;

bool AllFree(const HpfsVolumeState& v, uint32_t first, uint32_t count) {
  if (static_cast<uint64_t>(first) + count > v.SectsOnVol()) return false;
  return CountFreeBits(v.Bitmaps.get(), first, count) == count;
}

// A 2008 means the structure stays where it is; it is counted, not passed up.
[[nodiscard]] int Counted(int rc, uint32_t sects, uint32_t& notMoved) {
  if (rc != kFatNoFreeClusters) return rc;
  notMoved += sects;
  return kOk;
}

}  // namespace

uint32_t HpfsRelocationPasses::Want(int mode, uint32_t target, uint32_t makeRoomTarget, uint32_t pushUpTarget) const {
  // A target at or past the new end would put the structure where the shrink cuts: the pass's own default
  // replaces it while making room.
  if (target != 0 && (mode != kPassMakeRoom || target < newSize_)) return target;
  return mode == kPassMakeRoom ? makeRoomTarget : pushUpTarget;
}

bool HpfsRelocationPasses::InTheWay(int mode, uint32_t first, uint32_t count) const {
  if (mode == kPassMakeRoom) return static_cast<uint64_t>(first) + count > newSize_;
  return first < newSize_;
}

void HpfsRelocationPasses::LimitFor(int mode) {
  a_.SetLimit(mode == kPassMakeRoom ? newSize_ - 1 : v_.SectsOnVol() - 1);
}

void HpfsRelocationPasses::RestoreLimit() { a_.SetLimit(v_.SectsOnVol() - 1); }

HpfsPointer HpfsRelocationPasses::SuperPointer(uint32_t field) {
  HpfsPointer p{{kHpfsSuperSect, 1, v_.Super}, field};
  p.WriteBack = [this]() { return WriteSuperSpare(handle_, &v_); };
  return p;
}

HpfsPointer HpfsRelocationPasses::SparePointer(uint32_t field) {
  HpfsPointer p{{kHpfsSpareSect, 1, v_.Spare}, field};
  p.WriteBack = [this]() { return WriteSuperSpare(handle_, &v_); };
  return p;
}

int HpfsRelocationPasses::RelocateSectors(uint32_t target, const HpfsPointer& pointer, uint32_t count, uint32_t flags,
                                          Fixup fixup) {
  uint32_t place = 0;
  if (int rc = FindPlace(target, count, flags, &place)) return rc;
  return MoveSectorsTo(place, pointer, count, fixup);
}

int HpfsRelocationPasses::FindPlace(uint32_t target, uint32_t count, uint32_t flags, uint32_t* found) {
  const bool aligned = (flags & kAllocAligned) != 0;
  const bool targetFits = target >= kHpfsSystemAreaSects && static_cast<uint64_t>(target) + count - 1 <= a_.Limit() &&
                          (!aligned || target % 4 == 0) && AllFree(v_, target, count);
  uint32_t place = target;
  if (!targetFits) {
    const bool fromTarget = (flags & kAllocFromTarget) != 0 && target >= kHpfsSystemAreaSects && target <= a_.Limit();
    a_.SetRover(fromTarget ? target : kHpfsSystemAreaSects, false);
    a_.SetRover(a_.Limit(), true);
    if (int rc = a_.Alloc(&place, count, flags & ~(kAllocTake | kAllocFromTarget))) return rc;
    if (static_cast<uint64_t>(place) + count - 1 > a_.Limit() || (aligned && place % 4 != 0)) return kFatNoFreeClusters;
  }
  *found = place;
  return kOk;
}

int HpfsRelocationPasses::MoveSectorsTo(uint32_t newPlace, const HpfsPointer& pointer, uint32_t count, Fixup fixup) {
  const uint32_t old = pointer.Get();
  if (old == newPlace) return kOk;
  if (int rc = TakeSectors(v_, newPlace, count)) return rc;
  if (int rc = FlushBitmaps(handle_, v_)) return rc;
  if (int rc = r_.CopySectors(newPlace, old, count)) return rc;
  if (fixup != nullptr) {
    if (int rc = fixup(*this, old, newPlace)) return rc;
  }
  pointer.Set(newPlace);
  int rc;
  if (pointer.WriteBack) {
    rc = pointer.WriteBack();
  } else {
    const uint32_t sector = pointer.Field / kSectorBytes;
    rc = HpfsWrite(handle_, pointer.Holder.Lsn + sector, 1, pointer.Holder.Bytes + kSectorBytes * sector);
  }
  if (rc != kOk) return rc;
  if (int rc = FreeSectors(v_, old, count)) return rc;
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::SimplePass(int mode, uint32_t target, const HpfsPointer& pointer, uint32_t count,
                                     uint32_t makeRoomTarget, uint32_t pushUpTarget, Fixup fixup) {
  const uint32_t at = pointer.Get();
  if (at == 0 || !InTheWay(mode, at, count)) return kOk;
  LimitFor(mode);
  const int rc = RelocateSectors(Want(mode, target, makeRoomTarget, pushUpTarget), pointer, count, FlagsFor(mode), fixup);
  RestoreLimit();
  return Counted(rc, count, notMoved_);
}

int HpfsRelocationPasses::RelocateUserIdTable(int mode, uint32_t target) {
  return SimplePass(mode, target, SuperPointer(HpfsSuperBlock::kUserIdTableField), kHpfsUserIdTableSects,
                    newSize_ - kHpfsUserIdTableSects, v_.SectsOnVol() - kHpfsUserIdTableSects);
}

int HpfsRelocationPasses::RelocateBitmapList(int mode, uint32_t target) {
  const uint32_t sects = HpfsBitmapListSects(v_.SectsOnVol());
  return SimplePass(mode, target, SuperPointer(HpfsSuperBlock::kBitmapListField), sects, newSize_ - sects,
                    v_.SectsOnVol() - sects);
}

int HpfsRelocationPasses::RelocateDirBandBitmap(int mode, uint32_t target) {
  return SimplePass(mode, target, SuperPointer(HpfsSuperBlock::kDirBandBitmapField), kHpfsDirBandBitmapSects,
                    v_.DirBandFirst() - kHpfsDirBandBitmapSects, v_.SectsOnVol() - kHpfsDirBandBitmapSects);
}

int HpfsRelocationPasses::RelocateRoot(int mode, uint32_t target) {
  // The root fnode and its top dirblk move in one marked window with every field that names them (the
  // super block, the top dirblk's parent, "..", the children's parents, the lower dirblks' parents). While
  // no window can be opened, they stay where they are: the relocate walk moves whatever of them lies where
  // the shrink cuts.
  const uint32_t before = notMoved_;
  const uint32_t root = v_.SuperBlock().RootFnode();
  // Takes a place for count sectors now at `at` and plans their move; 2008 is counted.
  using Planned = HpfsRelocator::Planned;
  bool planned = false;
  auto plan = [&](uint32_t at, uint32_t count, uint32_t want, const HpfsPointer& pointer, Planned kind) -> int {
    LimitFor(mode);
    uint32_t place = 0;
    int rc = FindPlace(want, count, FlagsFor(mode), &place);
    RestoreLimit();
    if (rc == kOk && place != at) {
      rc = TakeSectors(v_, place, count);
      if (rc == kOk) r_.PlanMove(at, place, pointer, kind);
      planned = planned || rc == kOk;
    }
    return Counted(rc, count, notMoved_);
  };
  if (InTheWay(mode, root, 1)) {
    if (int rc = plan(root, 1, Want(mode, target, v_.DirBandFirst() - 5, v_.SectsOnVol() - 1),
                      SuperPointer(HpfsSuperBlock::kRootFnodeField), Planned::Fnode)) {
      return rc;
    }
  }
  SectorBytes fnode;
  HpfsVolumeSource volume(handle_, v_.SectsOnVol());
  if (int rc = ReadHpfsFnode(volume, root, fnode.data())) return rc;
  const HpfsPointer top{{root, 1, fnode.data()}, HpfsFnode::kTopDirblkField};
  const uint32_t topTarget = target != 0 && notMoved_ == before ? target + 1 : 0;
  const uint32_t topAt = top.Get();
  // A top dirblk inside the directory band goes with the band; the walk moves it into the band's new place.
  if (InTheWay(mode, topAt, kDirblkSects) && !v_.InDirBand(topAt)) {
    const uint32_t want = Want(mode, topTarget, v_.DirBandFirst() - kDirblkSects, v_.SectsOnVol() - kDirblkSects);
    if (int rc = plan(topAt, kDirblkSects, want, top, Planned::Dirblk)) return rc;
  }
  if (!planned) return kOk;
  if (!r_.WindowPossible()) {
    r_.DropPlannedMoves();
    return kOk;
  }
  return r_.MovePlannedDirectories();
}

int HpfsRelocationPasses::RelocateHotFixes(int mode, uint32_t target) {
  HpfsSpareBlock spare = v_.SpareBlock();
  const uint32_t entries = spare.HotFixEntries() < kHpfsMaxHotFixes ? spare.HotFixEntries() : kHpfsMaxHotFixes;
  const uint32_t before = notMoved_;
  if (int rc = SimplePass(mode, target, SparePointer(HpfsSpareBlock::kHotFixMapField), kHpfsHotFixMapSects,
                          newSize_ - kHpfsHotFixMapSects, v_.SectsOnVol() - kHpfsHotFixMapSects)) {
    return rc;
  }
  if (notMoved_ != before) notMoved_ += entries;
  const uint32_t map = spare.HotFixMap();
  uint8_t bytes[kHpfsHotFixMapSects * kSectorBytes];
  if (int rc = HpfsRead(handle_, map, kHpfsHotFixMapSects, bytes)) return rc;
  LimitFor(mode);
  if (mode == kPassMakeRoom) {
    a_.SetRover(target, false);
  } else {
    a_.SetRover(v_.SectsOnVol() - 1, true);
  }
  // New places are taken and written back before the map names them; the old ones are freed after.
  uint32_t old[kHpfsMaxHotFixes];
  uint32_t changed = 0;
  for (uint32_t k = 0; k < entries; ++k) {
    const uint32_t i = mode == kPassMakeRoom ? entries + k : 2 * entries - 1 - k;
    const uint32_t at = GetLe32(bytes, 4 * i);
    if (!InTheWay(mode, at, 1)) continue;
    uint32_t place = 0;
    if (a_.Alloc(&place, 1, mode == kPassMakeRoom ? 0x10u : 0x12u) != kOk) {
      ++notMoved_;
      continue;
    }
    old[changed++] = at;
    PutLe32(bytes, 4 * i, place);
  }
  RestoreLimit();
  if (changed == 0) return kOk;
  if (int rc = FlushBitmaps(handle_, v_)) return rc;
  if (int rc = HpfsWrite(handle_, map, kHpfsHotFixMapSects, bytes)) return rc;
  for (uint32_t k = 0; k < changed; ++k) {
    if (int rc = FreeSectors(v_, old[k], 1)) return rc;
  }
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::RelocateSpareDirblks(int mode, uint32_t target) {
  HpfsSpareBlock spare = v_.SpareBlock();
  const uint32_t count = spare.SpareDirblks() < kHpfsMaxSpareDirblks ? spare.SpareDirblks() : kHpfsMaxSpareDirblks;
  LimitFor(mode);
  if (mode == kPassMakeRoom) {
    a_.SetRover(target, false);
  } else {
    a_.SetRover(v_.SectsOnVol() - 1, true);
  }
  struct Change {
    uint32_t Index, From, To;
  };
  Change changes[kHpfsMaxSpareDirblks];
  uint32_t changed = 0;
  bool failed = false;
  for (uint32_t k = 0; k < count && !failed; ++k) {
    const uint32_t i = mode == kPassMakeRoom ? k : count - 1 - k;
    const uint32_t at = spare.SpareDirblk(i);
    if (!InTheWay(mode, at, kDirblkSects)) continue;
    uint32_t place = 0;
    failed = a_.Alloc(&place, kDirblkSects, mode == kPassMakeRoom ? 0x1Cu : 0x1Eu) != kOk;
    if (!failed) changes[changed++] = {i, at, place};
  }
  RestoreLimit();
  if (failed) {
    // Nothing changes: the new places go back and the list stays as it was.
    // Giving back places taken inside the volume.
    for (uint32_t k = 0; k < changed; ++k) (void)FreeSectors(v_, changes[k].To, kDirblkSects);
    notMoved_ += count * kDirblkSects;
    return kOk;
  }
  for (uint32_t k = 0; k < changed; ++k) spare.SetSpareDirblk(changes[k].Index, changes[k].To);
  if (changed == 0) return kOk;
  if (int rc = FlushBitmaps(handle_, v_)) return rc;
  if (int rc = WriteSuperSpare(handle_, &v_)) return rc;
  for (uint32_t k = 0; k < changed; ++k) {
    if (int rc = FreeSectors(v_, changes[k].From, kDirblkSects)) return rc;
  }
  return FlushBitmaps(handle_, v_);
}

int HpfsRelocationPasses::RelocateBadBlockList(int mode, uint32_t target) {
  HpfsSuperBlock super = v_.SuperBlock();
  if (super.BadBlockList() == 0) return kOk;
  // The chain is followed only as far as its count needs blocks.
  const uint64_t blocks = super.BadSects() == 0 ? 1 : (static_cast<uint64_t>(super.BadSects()) + kBadBlockEntries - 1) / kBadBlockEntries;
  LimitFor(mode);
  const uint32_t flags = FlagsFor(mode);
  const uint32_t want = Want(mode, target, newSize_ - 4, v_.SectsOnVol() - 4);
  uint32_t seen = 1;
  int rc = kOk;
  const HpfsPointer head = SuperPointer(HpfsSuperBlock::kBadBlockListField);
  if (InTheWay(mode, head.Get(), 4)) rc = RelocateSectors(want, head, 4, flags);
  SectorBytes first;
  for (uint32_t block = super.BadBlockList(); rc == kOk && seen < blocks;) {
    rc = HpfsRead(handle_, block, 1, first.data());
    if (rc != kOk) break;
    const HpfsPointer link{{block, 1, first.data()}, 0};
    if (link.Get() == 0) break;
    ++seen;
    if (InTheWay(mode, link.Get(), 4)) rc = RelocateSectors(want, link, 4, flags);
    block = link.Get();
  }
  RestoreLimit();
  if (rc == kFatNoFreeClusters) {
    notMoved_ += 4 * seen;
    return kOk;
  }
  return rc;
}

int HpfsRelocationPasses::RelocateCodePages(int mode, uint32_t target) {
  LimitFor(mode);
  const uint32_t flags = mode == kPassMakeRoom ? 0x05u : 0x06u;
  const uint32_t want = Want(mode, target, 0, v_.SectsOnVol() - 1);
  uint32_t counted = 0;
  int rc = kOk;
  HpfsPointer holder = SparePointer(HpfsSpareBlock::kCodePageInfoField);
  HpfsVolumeSource volume(handle_, v_.SectsOnVol());
  SectorBytes info;
  // Data sectors already moved: their old and new places.
  struct Moved {
    uint32_t From, To;
  };
  Moved moved[kMaxCodePagesPerInfo];
  for (uint32_t infos = 0; rc == kOk && holder.Get() != 0 && infos < kMaxCodePageInfos; ++infos) {
    ++counted;
    if (InTheWay(mode, holder.Get(), 1)) rc = RelocateSectors(want, holder, 1, flags);
    if (rc != kOk) break;
    const uint32_t at = holder.Get();
    rc = ReadHpfsCodePageInfo(volume, at, info.data());
    if (rc != kOk) break;
    HpfsCodePageInfo page(info.data());
    const uint32_t pages = page.Count();
    uint32_t movedCount = 0;
    for (uint32_t i = 0; i < pages && rc == kOk; ++i) {
      const uint32_t data = page.DataSector(i);
      bool done = false;
      for (uint32_t k = 0; k < movedCount && !done; ++k) {
        if (moved[k].From != data) continue;
        // Another entry named the same data sector: it follows it to its new place.
        page.SetDataSector(i, moved[k].To);
        rc = HpfsWrite(handle_, at, 1, info.data());
        done = true;
      }
      if (done || (i > 0 && page.DataSector(i - 1) == data)) continue;
      ++counted;
      if (!InTheWay(mode, data, 1)) continue;
      SectorBytes table;
      if ((rc = ReadHpfsCodePageData(volume, data, table.data())) != kOk) break;
      HpfsPointer entry{{at, 1, info.data()}, HpfsCodePageInfo::DataSectorField(i)};
      // The later entries that name the same data sector follow it in the same write, so that none names
      // the freed sector.
      entry.WriteBack = [&, i, data, pages]() {
        for (uint32_t k = i + 1; k < pages; ++k) {
          if (page.DataSector(k) == data) page.SetDataSector(k, page.DataSector(i));
        }
        return HpfsWrite(handle_, at, 1, info.data());
      };
      rc = RelocateSectors(want, entry, 1, flags);
      if (rc == kOk) moved[movedCount++] = {data, entry.Get()};
    }
    if (rc != kOk) break;
    holder = HpfsPointer{{at, 1, info.data()}, HpfsCodePageInfo::kNextField};
  }
  RestoreLimit();
  if (rc == kFatNoFreeClusters) {
    notMoved_ += counted;
    return kOk;
  }
  return rc;
}

int HpfsRelocationPasses::RelocateAll(uint32_t target) {
  CancelBlock noCancel;
  if (int rc = RelocateDirBand(kPassMakeRoom, target)) return rc;
  int mode = notMoved_ != 0 ? kPassPushUp : kPassMakeRoom;
  struct Step {
    uint32_t Percent;
    int (HpfsRelocationPasses::*Pass)(int, uint32_t);
  };
  static constexpr Step kSteps[] = {
      {60, &HpfsRelocationPasses::RelocateBitmaps},      {65, &HpfsRelocationPasses::RelocateSpareDirblks},
      {70, &HpfsRelocationPasses::RelocateHotFixes},     {75, &HpfsRelocationPasses::RelocateUserIdTable},
      {80, &HpfsRelocationPasses::RelocateBitmapList},   {85, &HpfsRelocationPasses::RelocateBadBlockList},
      {90, &HpfsRelocationPasses::RelocateRoot},         {95, &HpfsRelocationPasses::RelocateCodePages},
  };
  (void)ReportProgress(55, kProgressChanged);  // no Cancel offered
  if (int rc = RelocateLastBitmap(false)) return rc;
  for (const Step& step : kSteps) {
    (void)ReportProgress(step.Percent, kProgressChanged);  // no Cancel offered
    if (int rc = (this->*step.Pass)(mode, target)) return rc;
    if (int rc = r_.CommitIfFull()) return rc;
    if (notMoved_ != 0) mode = kPassPushUp;
  }
  (void)ReportProgress(100, kProgressChanged);  // no Cancel offered
  return kOk;
}

// Moving directory fnodes and dirblks. Each is named from several sectors: a directory fnode by the entry
// (or the super block) that holds it, its top dirblk's parent field, its ".." entry and the parent field of
// every fnode it holds; a dirblk by its pointer and the parent fields of its lower dirblks. A crash between
// two of those writes would leave them disagreeing, so the moves are gathered while the tree is walked and
// carried out afterwards, each with every changed sector, into the move window (hpfs_move_window.h), whose
// marked windows give back their old places with them. A cut inside a window is finished by copying its
// journal again (finish_interrupted.cpp).
#include <array>
#include <cstring>
#include <map>

#include "engine/api/result_codes.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_move_window.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_shrink.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_super_block.h"
#include "engine/recovery/finish_record.h"
#include "engine/table/table_edit.h"

namespace {

// Dirblks of one directory followed before its tree counts as damaged.
constexpr uint32_t kMaxDirblksPerDirectory = 65536;

}  // namespace

// The volume as the window will leave it: the sectors it changes, over the disk (and over the super and
// spare block as held in memory). The moves read their structures from it.
class HpfsRelocator::Overlay final : public HpfsSectorSource {
 public:
  Overlay(int handle, HpfsVolumeState& volume) : handle_(handle), volume_(volume) {}

  uint32_t SectsOnVol() const override { return volume_.SectsOnVol(); }
  [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override {
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* at = into + static_cast<size_t>(i) * kSectorBytes;
      const auto found = sectors_.find(lsn + i);
      if (found != sectors_.end()) {
        std::memcpy(at, found->second.data(), kSectorBytes);
      } else if (lsn + i == kHpfsSuperSect || lsn + i == kHpfsSpareSect) {
        std::memcpy(at, lsn + i == kHpfsSuperSect ? volume_.Super : volume_.Spare, kSectorBytes);
      } else if (int rc = HpfsReadMetadata(handle_, lsn + i, 1, at)) {
        return rc;
      }
    }
    return kOk;
  }
  // The sectors of after that differ from before (both as read from lsn), or all of them without before.
  void Write(uint32_t lsn, uint32_t count, const uint8_t* after, const uint8_t* before = nullptr) {
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* bytes = after + static_cast<size_t>(i) * kSectorBytes;
      if (before != nullptr && std::memcmp(bytes, before + static_cast<size_t>(i) * kSectorBytes, kSectorBytes) == 0) {
        continue;
      }
      std::memcpy(sectors_[lsn + i].data(), bytes, kSectorBytes);
    }
  }
  size_t Sectors() const { return sectors_.size(); }
  bool Holds(uint32_t lsn) const { return sectors_.count(lsn) != 0; }
  const std::map<uint32_t, SectorBytes>& All() const { return sectors_; }

 private:
  int handle_;
  HpfsVolumeState& volume_;
  std::map<uint32_t, SectorBytes> sectors_;
};

namespace {

// A structure the walk found whole moments before is damaged only if the disk changed under the move:
// an entry's damage is named as the whole dirblk's.
[[nodiscard]] int AsMoveCode(int rc) { return rc == kHpfsDirEntryCorrupt ? kHpfsDirblkCorrupt : rc; }

// The pointer named by a planned move, which must still name its old place: a field of one sector of its
// holder (the super block, a dirblk, an fnode, an allocation sector), rewritten where it lies.
template <typename Overlay>
[[nodiscard]] int RewritePointer(Overlay& overlay, uint32_t sector, uint32_t offset, uint32_t from, uint32_t to) {
  SectorBytes bytes;
  if (int rc = overlay.Read(sector, 1, bytes.data())) return rc;
  if (GetLe32(bytes.data(), offset) != from) return kHpfsDirblkPointers;
  PutLe32(bytes.data(), offset, to);
  overlay.Write(sector, 1, bytes.data());
  return kOk;
}

// The parent field of the dirblk at lsn, where it names the old place.
template <typename Overlay>
[[nodiscard]] int RewriteDirblkParent(Overlay& overlay, uint32_t lsn, uint32_t from, uint32_t to) {
  uint8_t before[kDirblkBytes];
  if (int rc = ReadHpfsDirblk(overlay, lsn, before, nullptr)) return AsMoveCode(rc);
  if (HpfsDirblk(before).Parent() != from) return kOk;
  uint8_t dirblk[kDirblkBytes];
  std::memcpy(dirblk, before, sizeof dirblk);
  HpfsDirblk(dirblk).SetParent(to);
  overlay.Write(lsn, kDirblkSects, dirblk, before);
  return kOk;
}

// The parent field of the allocation sector at lsn, where it names the old place.
template <typename Overlay>
[[nodiscard]] int RewriteAllocParent(Overlay& overlay, uint32_t lsn, int identityCode, uint32_t from, uint32_t to) {
  SectorBytes sector;
  if (int rc = ReadHpfsAllocSector(overlay, lsn, sector.data(), identityCode)) return rc;
  HpfsAllocSector alloc(sector.data());
  if (alloc.Parent() != from) return kOk;
  alloc.SetParent(to);
  overlay.Write(lsn, 1, sector.data());
  return kOk;
}

// The allocation sectors below a node name their parent.
template <typename Overlay>
[[nodiscard]] int RewriteChildParents(Overlay& overlay, const HpfsTree& tree, uint32_t from, uint32_t to) {
  if (!tree.IsNode()) return kOk;
  for (uint32_t i = 0; i < tree.UsedEntries(); ++i) {
    if (int rc = RewriteAllocParent(overlay, tree.Node(i).Child, kHpfsAllocIdentity, from, to)) return rc;
  }
  return kOk;
}

// The old place keeps a copy without its signature, so that nothing takes it for the structure any more.
template <typename Overlay>
void InvalidateOld(Overlay& overlay, uint32_t lsn, const uint8_t* structure) {
  SectorBytes copy;
  std::memcpy(copy.data(), structure, copy.size());
  std::memset(copy.data(), 0, 4);
  overlay.Write(lsn, 1, copy.data());
}

}  // namespace

int HpfsRelocator::PlanSectorMove(const HpfsPointer& pointer, Planned kind) {
  const uint32_t old = pointer.Get();
  if (!InForbiddenRange(old, 1, 0)) return kOk;
  HpfsRun run{};
  if (int rc = AllocRun(1, &run)) return rc;
  PlanMove(old, run.First, pointer, kind);
  return kOk;
}

int HpfsRelocator::PlanFnodeMove(const HpfsPointer& pointer) {
  if (int rc = CommitIfFull()) return rc;
  return PlanSectorMove(pointer, Planned::Fnode);
}

int HpfsRelocator::PlanDirblkMove(const uint8_t* dirblk, const HpfsPointer& pointer, uint32_t rootFnode) {
  const uint32_t old = pointer.Get();
  // A dirblk in the way always moves; one outside the band moves into it while the band has room (not the
  // root's top dirblk, which the passes place themselves).
  const bool inTheWay = InForbiddenRange(old, kDirblkSects, 0);
  if (!inTheWay && (GetLe32(dirblk, HpfsDirblk::kParentField) == rootFnode || !InForbiddenRange(old, kDirblkSects, 1))) {
    return kOk;
  }
  HpfsRun run{};
  if (AllocDirblk(&run) != kOk) return kOk;
  PlanMove(old, run.First, pointer, Planned::Dirblk);
  return kOk;
}

void HpfsRelocator::PlanMove(uint32_t from, uint32_t to, const HpfsPointer& pointer, Planned kind) {
  planned_.push_back({from, to, pointer.Holder.Lsn + pointer.Field / kSectorBytes, pointer.Field % kSectorBytes, kind});
  if (window_ != nullptr) window_->Reserve(to, kind == Planned::Dirblk ? kDirblkSects : 1);
}

int HpfsRelocator::CommitIfFull() { return window_ != nullptr && window_->Full() ? window_->CommitMoves() : kOk; }

void HpfsRelocator::DropPlannedMoves() {
  for (const PlannedMove& m : planned_) {
    if (window_ != nullptr) window_->Unreserve(m.To);
    if (m.Kind == Planned::Dirblk) {
      (void)FreeDirblk(volume_, m.To);  // giving back planned places taken inside the volume
    } else {
      (void)FreeSectors(volume_, m.To, 1);  // giving back planned places taken inside the volume
    }
  }
  planned_.clear();
}

bool HpfsRelocator::WindowPossible() {
  if (window_ != nullptr) return true;
  pi* p = nullptr;
  if (kvLogGetPi(handle_, &p) != kOk || p->NumSects == 0) return false;
  const uint32_t recordAt = p->NumSects - 1;
  auto free = [&]() { return recordAt >= volume_.SectsOnVol() || SectorIsFree(volume_, recordAt); };
  if (free()) return true;
  // A band's bitmap block is moved off it; anything else the walk moves off in a shrink.
  return MoveBitmapOffRecord(handle_, volume_, recordAt) == kOk && free();
}

int HpfsRelocator::CarryOutDirblkMove(Overlay& overlay, const PlannedMove& m) {
  uint8_t before[kDirblkBytes];
  HpfsDirblkEntries entries;
  if (int rc = ReadHpfsDirblk(overlay, m.From, before, &entries)) return AsMoveCode(rc);
  uint8_t dirblk[kDirblkBytes];
  std::memcpy(dirblk, before, sizeof dirblk);
  HpfsDirblk d(dirblk);
  d.SetSelf(m.To);
  overlay.Write(m.To, kDirblkSects, dirblk);
  if (int rc = RewritePointer(overlay, m.PointerSector, m.PointerOffset, m.From, m.To)) return rc;
  // The lower dirblks name their parent.
  for (uint32_t i = 0; i < entries.Count; ++i) {
    const HpfsDirEntry& e = entries.Entries[i];
    if (e.HasDown()) {
      if (int rc = RewriteDirblkParent(overlay, e.Down, m.From, m.To)) return rc;
    }
  }
  InvalidateOld(overlay, m.From, before);
  return kOk;
}

int HpfsRelocator::CarryOutFnodeMove(Overlay& overlay, const PlannedMove& m) {
  SectorBytes before;
  if (int rc = ReadHpfsFnode(overlay, m.From, before.data())) return rc;
  SectorBytes fnode;
  std::memcpy(fnode.data(), before.data(), fnode.size());
  HpfsFnode f(fnode.data());
  // The root is its own parent.
  if (m.PointerSector == kHpfsSuperSect) f.SetParent(m.To);
  overlay.Write(m.To, 1, fnode.data());
  if (int rc = RewritePointer(overlay, m.PointerSector, m.PointerOffset, m.From, m.To)) return rc;
  if ((f.DirFlag() & 1) == 0) {
    // A file: the allocation sectors below it, and the one that holds its attribute runs.
    if (int rc = RewriteChildParents(overlay, f.Tree(), m.From, m.To)) return rc;
    if (f.EaOutsideIsTree()) {
      if (int rc = RewriteAllocParent(overlay, f.EaOutsideLsn(), kHpfsAllocParent, m.From, m.To)) return rc;
    }
    InvalidateOld(overlay, m.From, before.data());
    return kOk;
  }
  // Every dirblk of the directory: the top one's parent, the ".." entry and the fnodes the entries name.
  std::vector<uint32_t> pending{f.TopDirblk()};
  uint8_t dirblkBefore[kDirblkBytes];
  uint8_t dirblk[kDirblkBytes];
  for (uint32_t visited = 0; !pending.empty(); ++visited) {
    if (visited == kMaxDirblksPerDirectory) return kHpfsDirblkCorrupt;
    const uint32_t lsn = pending.back();
    pending.pop_back();
    HpfsDirblkEntries entries;
    if (int rc = ReadHpfsDirblk(overlay, lsn, dirblkBefore, &entries)) return AsMoveCode(rc);
    std::memcpy(dirblk, dirblkBefore, sizeof dirblk);
    HpfsDirblk d(dirblk);
    if (d.IsTop() && d.Parent() == m.From) d.SetParent(m.To);
    for (uint32_t i = 0; i < entries.Count; ++i) {
      const HpfsDirEntry& e = entries.Entries[i];
      if (e.IsDotDot()) {
        if (e.Fnode == m.From) PutLe32(dirblk, e.Offset + kDirEntryFnodeField, m.To);
      } else if (!e.IsEnd()) {
        SectorBytes child;
        if (int rc = ReadHpfsFnode(overlay, e.Fnode, child.data())) return rc;
        if (HpfsFnode(child.data()).Parent() == m.From) {
          HpfsFnode(child.data()).SetParent(m.To);
          overlay.Write(e.Fnode, 1, child.data());
        }
      }
      if (e.HasDown()) pending.push_back(e.Down);
    }
    overlay.Write(lsn, kDirblkSects, dirblk, dirblkBefore);
  }
  InvalidateOld(overlay, m.From, before.data());
  return kOk;
}

int HpfsRelocator::CarryOutAllocSectorMove(Overlay& overlay, const PlannedMove& m) {
  SectorBytes before;
  if (int rc = ReadHpfsAllocSector(overlay, m.From, before.data(), kHpfsAllocIdentity)) return rc;
  SectorBytes sector;
  std::memcpy(sector.data(), before.data(), sector.size());
  HpfsAllocSector a(sector.data());
  a.SetSelf(m.To);
  overlay.Write(m.To, 1, sector.data());
  if (int rc = RewritePointer(overlay, m.PointerSector, m.PointerOffset, m.From, m.To)) return rc;
  if (int rc = RewriteChildParents(overlay, a.Tree(), m.From, m.To)) return rc;
  InvalidateOld(overlay, m.From, before.data());
  return kOk;
}

int HpfsRelocator::PushOverlay(Overlay& overlay) {
  const auto& all = overlay.All();
  for (auto it = all.begin(); it != all.end();) {
    if (it->first == kHpfsSuperSect || it->first == kHpfsSpareSect) {
      std::memcpy(it->first == kHpfsSuperSect ? volume_.Super : volume_.Spare, it->second.data(), kSectorBytes);
      ++it;
      continue;
    }
    std::vector<uint8_t> run;
    const uint32_t first = it->first;
    uint32_t next = first;
    for (; it != all.end() && it->first == next && next != kHpfsSuperSect && next != kHpfsSpareSect; ++it, ++next) {
      run.insert(run.end(), it->second.begin(), it->second.end());
    }
    if (int rc = HpfsWrite(handle_, first, next - first, run.data())) return rc;
  }
  return kOk;
}

int HpfsRelocator::CarryOutPlanned(HpfsMoveWindow& window) {
  std::vector<PlannedMove> moves;
  moves.swap(planned_);
  size_t next = moves.size();
  while (next != 0) {
    Overlay overlay(handle_, volume_);
    const size_t windowEnd = next;
    while (next != 0 && overlay.Sectors() < kHpfsWindowSects) {
      const PlannedMove& m = moves[next - 1];
      int rc = kOk;
      switch (m.Kind) {
        case Planned::Fnode: rc = CarryOutFnodeMove(overlay, m); break;
        case Planned::Dirblk: rc = CarryOutDirblkMove(overlay, m); break;
        case Planned::AllocSector: rc = CarryOutAllocSectorMove(overlay, m); break;
      }
      if (rc != kOk) {
        // Nothing of this window reached the window: its moves and the later ones stay planned.
        planned_.assign(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(windowEnd));
        return rc;
      }
      --next;
    }
    if (int rc = PushOverlay(overlay)) return rc;
    for (size_t i = next; i < windowEnd; ++i) {
      window.Unreserve(moves[i].To);
      if (moves[i].Kind == Planned::Dirblk) {
        if (int rc = FreeDirblk(volume_, moves[i].From)) return rc;
      } else {
        if (int rc = FreeSectors(volume_, moves[i].From, 1)) return rc;
      }
    }
    if (int rc = window.CommitMoves()) return rc;
  }
  return kOk;
}

int HpfsRelocator::MovePlannedDirectories() {
  if (planned_.empty()) return kOk;
  if (window_ != nullptr) return CarryOutPlanned(*window_);
  // Moves outside a shrink: a window of their own, over the volume with its bitmaps written.
  int rc = FlushBitmaps(handle_, volume_);
  if (rc == kOk && !WindowPossible()) rc = kHpfsCannotShrink;
  if (rc != kOk) {
    DropPlannedMoves();
    return rc;
  }
  HpfsMoveWindow window(handle_, volume_);
  rc = window.Open();
  if (rc == kOk) {
    window_ = &window;
    for (const PlannedMove& m : planned_) window.Reserve(m.To, m.Kind == Planned::Dirblk ? kDirblkSects : 1);
    rc = CarryOutPlanned(window);
    window.ReleaseRecordSector();
    window_ = nullptr;
  }
  // What was not carried out gives its places back; the window's writes went with it, or were dropped.
  DropPlannedMoves();
  if (rc == kOk) rc = FlushBitmaps(handle_, volume_);
  return rc;
}

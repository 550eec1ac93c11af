// The directory part of the walk: directories, their dirblk B-trees and the entries in them. Each dirblk's
// entries are decoded and bounded first, then their fnodes are read in ascending sector order, then a first
// pass checks the files and a second descends into the lower dirblks and the subdirectories. Every
// recursion is bounded in depth, and every structure is given to its owner once, so a cycle ends as a
// cross-link.
#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap_block.h"
#include "engine/base/progress.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_boot_sector.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_space.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_walk_run.h"

namespace {

constexpr uint32_t kDirsPerReport = 5;
constexpr uint32_t kObjectsPerReport = 150;

// The fnodes a dirblk's entries name, read in ascending sector order, neighbouring sectors in one read: the
// source the walk then reads each entry's fnode from.
class FnodeBatch final : public HpfsSectorSource {
 public:
  FnodeBatch(int handle, uint32_t sectsOnVol) : handle_(handle), sectsOnVol_(sectsOnVol) {}
  uint32_t SectsOnVol() const override { return sectsOnVol_; }

  // Reads the fnodes of the entries that name one; an entry naming a place outside the volume past its
  // system area answers 1037.
  [[nodiscard]] int Fill(const HpfsDirblkEntries& entries) {
    n_ = 0;
    for (uint32_t i = 0; i < entries.Count; ++i) {
      const HpfsDirEntry& e = entries.Entries[i];
      if (!NamesFnode(e)) continue;
      if (e.Fnode < kHpfsSystemAreaSects || e.Fnode >= sectsOnVol_) return kHpfsDirEntryCorrupt;
      lsns_[n_++] = e.Fnode;
    }
    if (n_ == 0) return kOk;
    std::sort(lsns_, lsns_ + n_);
    if (int rc = bytes_.Allocate(static_cast<uint64_t>(n_) * kSectorBytes)) return rc;
    for (uint32_t k = 0; k < n_;) {
      uint32_t run = 1;
      while (k + run < n_ && lsns_[k + run] == lsns_[k] + run) ++run;
      if (int rc = HpfsReadMetadata(handle_, lsns_[k], run, Slot(k))) return rc;
      k += run;
    }
    return kOk;
  }

  [[nodiscard]] int Read(uint32_t lsn, uint32_t count, uint8_t* into) override {
    const uint32_t* found = std::lower_bound(lsns_, lsns_ + n_, lsn);
    if (count != 1 || found == lsns_ + n_ || *found != lsn) return HpfsReadMetadata(handle_, lsn, count, into);
    std::memcpy(into, Slot(static_cast<uint32_t>(found - lsns_)), kSectorBytes);
    return kOk;
  }

 private:
  static bool NamesFnode(const HpfsDirEntry& e) { return !e.IsEnd() && !e.IsDotDot(); }
  uint8_t* Slot(uint32_t k) const { return bytes_.get() + static_cast<size_t>(k) * kSectorBytes; }

  int handle_;
  uint32_t sectsOnVol_;
  HeapBlock<uint8_t> bytes_;  // the fnodes, in the order of lsns_
  uint32_t lsns_[kDirblkMaxEntries] = {};
  uint32_t n_ = 0;
};

}  // namespace

// One dirblk being walked: its bytes, its entries, decoded and bounded, the fnodes they name, and the fnode
// of the entry being walked.
struct DirblkLevel {
  DirblkLevel(int handle, uint32_t sectsOnVol) : Fnodes(handle, sectsOnVol) {}
  uint8_t Dirblk[kDirblkBytes];
  HpfsDirblkEntries Decoded;
  FnodeBatch Fnodes;
  SectorBytes Fnode;

  uint32_t Count() const { return Decoded.Count; }
  HpfsDirEntry& Entry(uint32_t i) { return Decoded.Entries[i]; }
};

namespace {

std::string EntryName(const HpfsDirEntry& e) { return std::string(reinterpret_cast<const char*>(e.Name), e.NameLength); }

}  // namespace

HpfsWalkRun::HpfsWalkRun(HpfsWalk& walk)
    : w_(walk),
      volume_(walk.Handle, walk.Volume->SectsOnVol()),
      dirsDue_(kDirsPerReport),
      objectsDue_(kObjectsPerReport) {}

int HpfsWalkRun::Claim(uint32_t first, uint32_t count, int notUsedCode, HpfsOwner owner) {
  if (w_.Owned == nullptr) return RangeIsUsed(Volume(), first, count) == kOk ? kOk : notUsedCode;
  return w_.Owned->Claim(first, count, notUsedCode, owner);
}

int HpfsWalkRun::Progress() {
  const bool dirsDue = --dirsDue_ == 0;
  const bool objectsDue = --objectsDue_ == 0;
  if (!dirsDue && !objectsDue) return kOk;
  uint32_t flags = 0;
  if (dirsDue) {
    dirsDue_ = kDirsPerReport;
    flags |= kProgressCancelAllowed;
  }
  if (objectsDue) {
    objectsDue_ = kObjectsPerReport;
    flags |= kProgressChanged;
  }
  ProgressCounts counts{Stats().Dirs, Stats().Files, w_.ProgressTotal};
  return ReportProgressCounts(&counts, flags);
}

int HpfsWalkRun::ClaimDirblk(uint32_t lsn) {
  if (Volume().InDirBand(lsn)) {
    if (w_.Owned == nullptr) return kOk;
    if ((lsn - Volume().DirBandFirst()) % kDirblkSects != 0) return kHpfsDirblkNotAligned;
    return w_.Owned->ClaimBandDirblk(lsn, kHpfsSystemNotUsed);
  }
  for (uint32_t i = 0; i < w_.SpareDirblkCount; ++i) {
    if (w_.SpareDirblks[i] != lsn) continue;
    // A spare dirblk the file system took into the tree: its sectors were counted with the system's.
    if (spareReached_[i]) return kCrossLinked;
    spareReached_[i] = true;
    ++Stats().SpareDirblksInUse;
    Stats().SystemSects -= kDirblkSects;
    return kOk;
  }
  return Claim(lsn, kDirblkSects, kHpfsSystemNotUsed, HpfsOwner::Dirblk);
}

int HpfsWalkRun::TakeDirblk(const HpfsPointer& pointer, uint32_t expectedParent, DirblkLevel* level) {
  const uint32_t lsn = pointer.Get();
  if (int rc = ReadHpfsDirblk(*w_.Cache, lsn, level->Dirblk, &level->Decoded)) return rc;
  // A move is only planned here: the dirblk is walked where it is.
  if (Relocating()) {
    if (int rc = w_.Relocator->PlanDirblkMove(level->Dirblk, pointer, rootFnode_)) return rc;
  }
  Stats().DirblkSects += kDirblkSects;
  if (int rc = ClaimDirblk(lsn)) return rc;
  HpfsDirblk d(level->Dirblk);
  if (d.Parent() != expectedParent) {
    if (!Relocating()) return kHpfsDirblkPointers;
    d.SetParent(expectedParent);
    if (int rc = HpfsWrite(w_.Handle, lsn, kDirblkSects, level->Dirblk)) return rc;
  }
  return kOk;
}

int HpfsWalkRun::WalkDirblk(uint32_t dirFnode, uint32_t lsn, std::unique_ptr<DirblkLevel> level, uint32_t dirDepth,
                            uint32_t blkDepth) {
  if (blkDepth > kHpfsMaxDirblkDepth) return kHpfsDirblkCorrupt;
  uint8_t* dirblk = level->Dirblk;
  for (uint32_t i = 0; i < level->Count(); ++i) {
    HpfsDirEntry& e = level->Entry(i);
    if (!e.IsDotDot()) continue;
    // ".." is the smallest name: the first entry of the directory's leftmost dirblk (the top one until the
    // directory splits). It names the directory itself, and a directory has one.
    if (i != 0 || ++dotDots_ > 1) return kHpfsFirstEntryWrong;
    if (e.Fnode != dirFnode) {
      if (!Relocating()) return kHpfsFirstEntryWrong;
      PutLe32(dirblk, e.Offset + kDirEntryFnodeField, dirFnode);
      e.Fnode = dirFnode;
      if (int rc = HpfsWrite(w_.Handle, lsn, kDirblkSects, dirblk)) return rc;
    }
  }
  if (int rc = level->Fnodes.Fill(level->Decoded)) return rc;
  const HpfsHolder holder{lsn, kDirblkSects, dirblk};

  for (uint32_t i = 0; i < level->Count(); ++i) {
    const HpfsDirEntry& e = level->Entry(i);
    if (!e.IsFile()) continue;
    ++Stats().Files;
    if (int rc = Progress()) return rc;
    Stats().FileBytes += e.FileSize;
    const HpfsPointer pointer{holder, e.Offset + kDirEntryFnodeField};
    if (int rc = CheckFileFnode(level->Fnodes, level->Fnode.data(), pointer, dirFnode, e.FileSize)) {
      const std::string name = EntryName(e);
      DebugPrint("\n  Error: %s%.*s%s  Fnode: %08lx  Size: %lu %s\n", "", static_cast<int>(name.size()), name.c_str(),
                 "", static_cast<unsigned long>(pointer.Get()), static_cast<unsigned long>(e.FileSize),
                 e.EaSize != 0 ? "<HAS EAs>" : "");
      return rc;
    }
  }

  for (uint32_t i = 0; i < level->Count(); ++i) {
    const HpfsDirEntry& e = level->Entry(i);
    if (e.HasDown()) {
      const HpfsPointer down{holder, static_cast<uint32_t>(e.Offset + e.Length - 4)};
      const uint32_t childLsn = down.Get();
      auto below = std::make_unique<DirblkLevel>(w_.Handle, Volume().SectsOnVol());
      if (int rc = TakeDirblk(down, lsn, below.get())) return rc;
      if (int rc = WalkDirblk(dirFnode, childLsn, std::move(below), dirDepth, blkDepth + 1)) return rc;
    }
    if (e.IsDirectory()) {
      const size_t pathLength = path_.size();
      path_ += EntryName(e);
      path_ += '\\';
      const HpfsPointer pointer{holder, e.Offset + kDirEntryFnodeField};
      const int rc = WalkDirectory(level->Fnodes, level->Fnode.data(), pointer, dirFnode, dirDepth + 1);
      path_.resize(pathLength);
      if (rc != kOk) return rc;
    }
  }
  return kOk;
}

int HpfsWalkRun::WalkDirectory(HpfsSectorSource& from, uint8_t* fnodeBytes, const HpfsPointer& pointer,
                               uint32_t expectedParent, uint32_t depth) {
  if (depth > kHpfsMaxDirDepth) return kSubdirCorrupt;
  ++Stats().Dirs;
  if (int rc = Progress()) return rc;
  const uint32_t lsn = pointer.Get();
  int rc = ReadHpfsFnode(from, lsn, fnodeBytes);
  // A move is only planned here: the directory is walked where it is.
  if (rc == kOk && Relocating()) {
    if ((rc = w_.Relocator->PlanFnodeMove(pointer)) != kOk) {
      DebugPrint("\n  Could not finish shrinking this partition.  You must bootup OS/2\n");
      DebugPrint("  and run 'CHKDSK /F' on this partition.\n");
      return rc;
    }
  }
  auto checkDirectory = [&]() -> int {
    if (int rc = Claim(lsn, 1, kHpfsSystemNotUsed, HpfsOwner::Fnode)) return rc;
    HpfsFnode fnode(fnodeBytes);
    if (fnode.DirFlag() != 1) {
      DebugPrint("Fnode at sector %lu should be flagged as DIR\n", static_cast<unsigned long>(lsn));
      if (fnode.Parent() != lsn) return kHpfsFnodeNotDir;
      DebugPrint("  fnode with wrong flag is root -- probably trashed by CHKDSK!\n");
    }
    if (fnode.Parent() != expectedParent) {
      if (!Relocating()) return kHpfsFnodeParent;
      fnode.SetParent(expectedParent);
      if (int rc = HpfsWrite(w_.Handle, lsn, 1, fnodeBytes)) return rc;
    }
    if (int rc = CheckFnodeEas(fnodeBytes, lsn)) return rc;
    const HpfsTree tree = fnode.Tree();
    if (tree.IsNode() || tree.UsedEntries() == 0 || tree.UsedEntries() > HpfsTreeCapacity(true, false)) {
      return kHpfsDirTreeIsNode;
    }
    const HpfsPointer top{{lsn, 1, fnodeBytes}, HpfsFnode::kTopDirblkField};
    const uint32_t topLsn = top.Get();
    auto level = std::make_unique<DirblkLevel>(w_.Handle, Volume().SectsOnVol());
    if (int rc = TakeDirblk(top, lsn, level.get())) return rc;
    // The count of ".." entries belongs to this directory; the subdirectories keep their own.
    const uint32_t outer = dotDots_;
    dotDots_ = 0;
    int rc = WalkDirblk(lsn, topLsn, std::move(level), depth, 0);
    if (rc == kOk && dotDots_ != 1) rc = kHpfsFirstEntryWrong;
    dotDots_ = outer;
    return rc;
  };
  if (rc == kOk) rc = checkDirectory();
  if (rc != kOk && rc != kCancelled) DebugPrint("\n  Error in Dir: %s\n", path_.c_str());
  return rc;
}

int HpfsWalkRun::Run() {
  HpfsSuperBlock super = Volume().SuperBlock();
  rootFnode_ = super.RootFnode();
  // assign(count, char): GCC 12 at -O2 warns falsely (-Wrestrict) on assigning a literal here.
  path_.assign(1, '\\');
  HeapBlock<uint8_t> root;
  int rc = root.Allocate(kSectorBytes);
  if (rc == kOk && (rootFnode_ < kHpfsSystemAreaSects || rootFnode_ >= Volume().SectsOnVol())) rc = kHpfsRootPointer;
  if (rc == kOk) {
    const HpfsPointer pointer{{kHpfsSuperSect, 1, Volume().Super}, HpfsSuperBlock::kRootFnodeField};
    rc = WalkDirectory(volume_, root.get(), pointer, rootFnode_, 0);
  }
  if (Relocating()) {
    // The directories' planned moves, each with every field that names what moved.
    if (rc == kOk) {
      rc = w_.Relocator->MovePlannedDirectories();
    } else {
      w_.Relocator->DropPlannedMoves();
    }
    if (rc == kOk) rc = FlushBitmaps(w_.Handle, Volume());
  }
  ProgressCounts counts{Stats().Dirs, Stats().Files, w_.ProgressTotal};
  const int last = ReportProgressCounts(&counts, kProgressLastStep);
  return rc != kOk ? rc : last;
}

int WalkHpfsVolume(HpfsWalk& walk) { return HpfsWalkRun(walk).Run(); }

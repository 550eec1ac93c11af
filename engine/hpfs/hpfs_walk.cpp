// The directory part of the walk: directories, their dirblk B-trees and the entries in them. Each dirblk's
// entries are decoded and bounded first, then their fnodes are read in ascending sector order, then a first
// pass checks the files and a second descends into the lower dirblks and the subdirectories. Every
// recursion is bounded in depth, and every structure is given to its owner once, so a cycle ends as a
// cross-link.
#include <algorithm>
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

// One dirblk being walked: its entries, decoded and bounded, and the fnodes they name.
struct DirblkLevel {
  HpfsDirblkEntries Decoded;
  HeapBlock<uint8_t> Fnodes;  // 512 bytes per entry that names an fnode, in entry order
  uint32_t Slot[kDirblkMaxEntries] = {};

  uint32_t Count() const { return Decoded.Count; }
  HpfsDirEntry& Entry(uint32_t i) { return Decoded.Entries[i]; }
  uint8_t* FnodeOf(uint32_t i) const { return Fnodes.get() + static_cast<size_t>(Slot[i]) * kSectorBytes; }
};

namespace {

constexpr uint32_t kDirsPerReport = 5;
constexpr uint32_t kObjectsPerReport = 150;

bool NamesFnode(const HpfsDirEntry& e) { return !e.IsEnd() && !e.IsDotDot(); }

// Reads the fnodes the entries name, in ascending sector order, neighbouring sectors in one read.
[[nodiscard]] int ReadEntryFnodes(int handle, uint32_t sectsOnVol, DirblkLevel* level) {
  uint32_t order[kDirblkMaxEntries];
  uint32_t n = 0;
  for (uint32_t i = 0; i < level->Count(); ++i) {
    const HpfsDirEntry& e = level->Entry(i);
    if (!NamesFnode(e)) continue;
    if (e.Fnode < kHpfsSystemAreaSects || e.Fnode >= sectsOnVol) return kHpfsDirEntryCorrupt;
    order[n++] = i;
  }
  if (n == 0) return kOk;
  std::sort(order, order + n,
            [level](uint32_t a, uint32_t b) { return level->Entry(a).Fnode < level->Entry(b).Fnode; });
  if (int rc = level->Fnodes.Allocate(static_cast<uint64_t>(n) * kSectorBytes)) return rc;
  for (uint32_t k = 0; k < n;) {
    uint32_t run = 1;
    while (k + run < n && level->Entry(order[k + run]).Fnode == level->Entry(order[k]).Fnode + run) ++run;
    for (uint32_t j = 0; j < run; ++j) level->Slot[order[k + j]] = k + j;
    uint8_t* into = level->Fnodes.get() + static_cast<size_t>(k) * kSectorBytes;
    if (int rc = HpfsReadMetadata(handle, level->Entry(order[k]).Fnode, run, into)) return rc;
    k += run;
  }
  return kOk;
}

std::string EntryName(const HpfsDirEntry& e) { return std::string(reinterpret_cast<const char*>(e.Name), e.NameLength); }

}  // namespace

HpfsWalkRun::HpfsWalkRun(HpfsWalk& walk) : w_(walk), dirsDue_(kDirsPerReport), objectsDue_(kObjectsPerReport) {}

int HpfsWalkRun::Claim(uint32_t first, uint32_t count, int notUsedCode) {
  if (w_.Owned == nullptr) return RangeIsUsed(Volume(), first, count) == kOk ? kOk : notUsedCode;
  return w_.Owned->Claim(first, count, notUsedCode);
}

int HpfsWalkRun::ReadStructure(uint32_t lsn, uint32_t sects, uint8_t* into, int badPlaceCode) {
  if (lsn < kHpfsSystemAreaSects || static_cast<uint64_t>(lsn) + sects > Volume().SectsOnVol()) return badPlaceCode;
  return HpfsReadMetadata(w_.Handle, lsn, sects, into);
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
  return Claim(lsn, kDirblkSects, kHpfsSystemNotUsed);
}

int HpfsWalkRun::TakeDirblk(const HpfsPointer& pointer, uint32_t expectedParent, uint8_t* dirblk, uint32_t* lsnOut,
                            HpfsDirblkEntries* entries) {
  const uint32_t lsn = pointer.Get();
  // A move is only planned here: the dirblk is walked where it is.
  if (Relocating()) {
    if (int rc = w_.Relocator->PlanDirblkMove(dirblk, pointer, rootFnode_)) return rc;
  }
  Stats().DirblkSects += kDirblkSects;
  if (int rc = ClaimDirblk(lsn)) return rc;
  if (int rc = ValidateHpfsDirblk(dirblk, lsn, entries)) return rc;
  HpfsDirblk d(dirblk);
  if (d.Parent() != expectedParent) {
    if (!Relocating()) return kHpfsDirblkPointers;
    d.SetParent(expectedParent);
    if (int rc = HpfsWrite(w_.Handle, lsn, kDirblkSects, dirblk)) return rc;
  }
  *lsnOut = lsn;
  return kOk;
}

int HpfsWalkRun::WalkDirblk(uint32_t dirFnode, uint8_t* dirblk, uint32_t lsn, std::unique_ptr<DirblkLevel> level,
                            uint32_t dirDepth, uint32_t blkDepth) {
  if (blkDepth > kHpfsMaxDirblkDepth) return kHpfsDirblkCorrupt;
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
  if (int rc = ReadEntryFnodes(w_.Handle, Volume().SectsOnVol(), level.get())) return rc;
  const HpfsHolder holder{lsn, kDirblkSects, dirblk};

  for (uint32_t i = 0; i < level->Count(); ++i) {
    const HpfsDirEntry& e = level->Entry(i);
    if (!e.IsFile()) continue;
    ++Stats().Files;
    if (int rc = Progress()) return rc;
    Stats().FileBytes += e.FileSize;
    const HpfsPointer pointer{holder, e.Offset + kDirEntryFnodeField};
    if (int rc = CheckFileFnode(level->FnodeOf(i), pointer, dirFnode, e.FileSize)) {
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
      if (childLsn % kDirblkSects != 0) return kHpfsDirblkNotAligned;
      DirblkRef child;
      if (childLsn < kHpfsSystemAreaSects || static_cast<uint64_t>(childLsn) + kDirblkSects > Volume().SectsOnVol()) {
        return kHpfsDirblkPointers;
      }
      if (int rc = w_.Cache->Lookup(w_.Handle, childLsn, &child)) return rc;
      uint32_t placed = 0;
      auto below = std::make_unique<DirblkLevel>();
      if (int rc = TakeDirblk(down, lsn, child.get(), &placed, &below->Decoded)) return rc;
      if (int rc = WalkDirblk(dirFnode, child.get(), placed, std::move(below), dirDepth, blkDepth + 1)) return rc;
    }
    if (e.IsDirectory()) {
      const size_t pathLength = path_.size();
      path_ += EntryName(e);
      path_ += '\\';
      const HpfsPointer pointer{holder, e.Offset + kDirEntryFnodeField};
      const int rc = WalkDirectory(level->FnodeOf(i), pointer, dirFnode, dirDepth + 1);
      path_.resize(pathLength);
      if (rc != kOk) return rc;
    }
  }
  return kOk;
}

int HpfsWalkRun::WalkDirectory(uint8_t* fnodeBytes, const HpfsPointer& pointer, uint32_t expectedParent,
                               uint32_t depth) {
  if (depth > kHpfsMaxDirDepth) return kSubdirCorrupt;
  ++Stats().Dirs;
  if (int rc = Progress()) return rc;
  const uint32_t lsn = pointer.Get();
  // A move is only planned here: the directory is walked where it is.
  if (Relocating()) {
    if (int rc = w_.Relocator->PlanFnodeMove(pointer)) {
      DebugPrint("\n  Could not finish shrinking this partition.  You must bootup OS/2\n");
      DebugPrint("  and run 'CHKDSK /F' on this partition.\n");
      return rc;
    }
  }
  auto checkDirectory = [&]() -> int {
    if (int rc = Claim(lsn, 1, kHpfsSystemNotUsed)) return rc;
    HpfsFnode fnode(fnodeBytes);
    if (int rc = ValidateHpfsFnode(fnodeBytes)) return rc;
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
    if (topLsn % kDirblkSects != 0) return kHpfsDirblkNotAligned;
    if (topLsn < kHpfsSystemAreaSects || static_cast<uint64_t>(topLsn) + kDirblkSects > Volume().SectsOnVol()) {
      return kHpfsDirblkPointers;
    }
    DirblkRef dirblk;
    if (int rc = w_.Cache->Lookup(w_.Handle, topLsn, &dirblk)) return rc;
    uint32_t placed = 0;
    auto level = std::make_unique<DirblkLevel>();
    if (int rc = TakeDirblk(top, lsn, dirblk.get(), &placed, &level->Decoded)) return rc;
    // The count of ".." entries belongs to this directory; the subdirectories keep their own.
    const uint32_t outer = dotDots_;
    dotDots_ = 0;
    int rc = WalkDirblk(lsn, dirblk.get(), placed, std::move(level), depth, 0);
    if (rc == kOk && dotDots_ != 1) rc = kHpfsFirstEntryWrong;
    dotDots_ = outer;
    return rc;
  };
  const int rc = checkDirectory();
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
  if (rc == kOk) rc = ReadStructure(rootFnode_, 1, root.get(), kHpfsRootPointer);
  if (rc == kOk) {
    const HpfsPointer pointer{{kHpfsSuperSect, 1, Volume().Super}, HpfsSuperBlock::kRootFnodeField};
    rc = WalkDirectory(root.get(), pointer, rootFnode_, 0);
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

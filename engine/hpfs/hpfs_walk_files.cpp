// The file part of the walk: a file's fnode and the allocation tree of its data, and the generic walk of an
// allocation tree that extended-attribute trees share.
#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_structure_read.h"
#include "engine/hpfs/hpfs_walk_run.h"

// Leaf entries must follow on without gaps: each run's logical start has to equal the sectors
// counted so far. For runs (0,3) then (3,5), *counted ends at 8, but a second run starting at 4
// gives kHpfsRunNotContinuous. Node entries are read, claimed and walked depth first in entry
// order, so the sink sees runs in logical order.
int HpfsWalkRun::WalkTree(const HpfsHolder& holder, uint32_t treeOffset, bool inFnode, const HpfsTreeRules& rules,
                          uint32_t depth, uint64_t* counted, const HpfsRunSink& sink) {
  // The holder's read judged its tree's header.
  HpfsTree tree(holder.Bytes + treeOffset);
  // In relocate mode the leaf runs are handled before the loop reads the holder's entries, so the
  // loop below claims and counts whatever the holder names after that call.
  if (Relocating() && !tree.IsNode()) {
    if (int rc = w_.Relocator->RelocateFileRuns(holder, treeOffset, inFnode)) return rc;
  }
  if (!tree.IsNode()) {
    for (uint32_t i = 0; i < tree.UsedEntries(); ++i) {
      const HpfsLeafEntry run = tree.Leaf(i);
      if (run.Logical != *counted) return kHpfsRunNotContinuous;
      if (int rc = Claim(run.Physical, run.Count, rules.RunNotUsed, HpfsOwner::Data)) return rc;
      *rules.RunSects += run.Count;
      *counted += run.Count;
      if (sink) {
        if (int rc = sink(run.Logical, run.Count, run.Physical)) return rc;
      }
    }
    return kOk;
  }
  // The file walk starts at depth 0 and extended-attribute trees start at 1, so an
  // extended-attribute tree gets one node level fewer.
  if (depth >= kHpfsMaxTreeDepth) return kHpfsTreeCounts;
  HeapBlock<uint8_t> below;
  // Each child is read into this single buffer. That works only because a child's whole subtree is
  // walked before the next child is read.
  if (int rc = below.Allocate(kSectorBytes)) return rc;
  for (uint32_t i = 0; i < tree.UsedEntries(); ++i) {
    const HpfsPointer pointer{holder, HpfsTree::NodeChildField(treeOffset, i)};
    if (int rc = ReadHpfsAllocSector(Source(), pointer.Get(), below.get(), rules.AllocIdentity)) return rc;
    ++*rules.AllocSects;
    HpfsAllocSector alloc(below.get());
    if (Relocating()) {
      if (int rc = w_.Relocator->MoveAllocSector(below.get(), pointer)) return rc;
    }
    // The child's place is read back after any move, so the claim and the parent rewrite go to
    // where it now lies.
    const uint32_t lsn = pointer.Get();
    if (int rc = Claim(lsn, 1, kHpfsSystemNotUsed, HpfsOwner::AllocSector)) return rc;
    if (alloc.Parent() != holder.Lsn) {
      if (Relocating()) {
        alloc.SetParent(holder.Lsn);
        if (int rc = HpfsWrite(w_.Handle, lsn, 1, below.get())) return rc;
      } else if (rules.AllocParent != 0) {
        return rules.AllocParent;
      }
    }
    if (int rc = WalkTree({lsn, 1, below.get()}, HpfsAllocSector::kTreeOffset, false, rules, depth + 1, counted, sink)) {
      return rc;
    }
  }
  return kOk;
}

int HpfsWalkRun::CheckFileFnode(HpfsSectorSource& from, uint8_t* fnodeBytes, const HpfsPointer& pointer,
                                uint32_t dirFnode, uint32_t entrySize) {
  if (int rc = ReadHpfsFnode(from, pointer.Get(), fnodeBytes)) return rc;
  if (Relocating()) {
    if (int rc = w_.Relocator->MoveFnode(fnodeBytes, pointer)) return rc;
  }
  const uint32_t lsn = pointer.Get();
  if (int rc = Claim(lsn, 1, kHpfsSystemNotUsed, HpfsOwner::Fnode)) return rc;
  HpfsFnode fnode(fnodeBytes);
  if (fnode.Parent() != dirFnode) {
    if (!Relocating()) return kHpfsFnodeParent;
    fnode.SetParent(dirFnode);
    if (int rc = HpfsWrite(w_.Handle, lsn, 1, fnodeBytes)) return rc;
  }
  if (int rc = CheckFnodeEas(fnodeBytes, lsn)) return rc;
  // A directory fnode's tree is not a data tree, so the walk checks no size for it.
  if ((fnode.DirFlag() & 1) != 0) return kOk;
  const HpfsTreeRules rules{&Stats().FileSects, &Stats().AllocSects, kHpfsBitmapNotUsed, kHpfsAllocIdentity,
                            kHpfsAllocParent};
  uint64_t counted = 0;
  if (int rc = WalkTree({lsn, 1, fnodeBytes}, HpfsFnode::kTreeOffset, true, rules, 0, &counted, {})) return rc;
  // The size is rounded up to whole sectors: with 512-byte sectors a size of 1000 needs 2, and a
  // size of 0 needs an empty tree.
  const uint64_t expected = (static_cast<uint64_t>(entrySize) + kSectorBytes - 1) / kSectorBytes;
  return counted == expected ? kOk : kHpfsSizeMismatch;
}

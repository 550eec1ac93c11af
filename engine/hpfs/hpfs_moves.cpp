// The relocator's moves: sectors copied, fnodes, allocation sectors and dirblks moved with the one pointer
// that names them, and a file's data runs moved with the growth of its allocation tree.
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap_block.h"
#include "engine/base/sector_bytes.h"
#include "engine/hpfs/hpfs_alloc_tree.h"
#include "engine/hpfs/hpfs_dirblk.h"
#include "engine/hpfs/hpfs_fnode.h"
#include "engine/hpfs/hpfs_io.h"
#include "engine/hpfs/hpfs_meta_cache.h"
#include "engine/hpfs/hpfs_relocator.h"
#include "engine/hpfs/hpfs_space.h"

int HpfsRelocator::CopySectors(uint32_t destination, uint32_t source, uint32_t count) {
  HeapBlock<uint8_t> buffer;
  // Large pieces: every write is durable before the next starts, so each piece costs a flush.
  uint32_t room = count < kHpfsTransferSects ? count : kHpfsTransferSects;
  while (room != 0 && buffer.Allocate(static_cast<uint64_t>(room) * kSectorBytes) != kOk) room /= 2;
  if (room == 0) return count == 0 ? kOk : kNoMemory;
  for (uint32_t done = 0; done < count;) {
    const uint32_t piece = count - done < room ? count - done : room;
    // A structure (a dirblk of a band that moves) may be held by the metadata cache already.
    if (int rc = HpfsReadThroughCache(handle_, source + done, piece, buffer.get())) return rc;
    if (int rc = HpfsWrite(handle_, destination + done, piece, buffer.get())) return rc;
    done += piece;
  }
  return kOk;
}

int HpfsRelocator::WriteHolder(const HpfsHolder& holder) {
  return HpfsWrite(handle_, holder.Lsn, holder.Sects, holder.Bytes);
}

int HpfsRelocator::NewAllocSectorOver(uint32_t parent, bool parentIsFnode, uint32_t physical, uint32_t count,
                                      uint32_t* lsn) {
  HpfsRun sector{};
  if (int rc = AllocRun(1, &sector)) return rc;
  SectorBytes bytes{};
  HpfsAllocSector alloc(bytes.data());
  alloc.SetSignature();
  alloc.SetSelf(sector.First);
  alloc.SetParent(parent);
  HpfsTree tree = alloc.Tree();
  tree.SetHeader(parentIsFnode ? kTreeParentIsFnode : 0, static_cast<uint8_t>(HpfsTreeCapacity(false, false) - 1), 1);
  tree.SetLeaf(0, {0, count, physical});
  if (int rc = HpfsWrite(handle_, sector.First, 1, bytes.data())) return rc;
  *lsn = sector.First;
  return FlushBitmaps(handle_, volume_);
}

// The old place of a moved structure keeps a copy without its signature, so that nothing takes it for the
// structure any more.
int HpfsRelocator::InvalidateOldCopy(uint32_t lsn, const uint8_t* structure) {
  SectorBytes copy;
  std::memcpy(copy.data(), structure, copy.size());
  std::memset(copy.data(), 0, 4);
  return HpfsWrite(handle_, lsn, 1, copy.data());
}

int HpfsRelocator::MoveSector(uint8_t* structure, const HpfsPointer& pointer, uint32_t selfField) {
  const uint32_t old = pointer.Get();
  if (!InForbiddenRange(old, 1, 0)) return kOk;
  HpfsRun run{};
  if (int rc = AllocRun(1, &run)) return rc;
  pointer.Set(run.First);
  if (selfField != 0) PutLe32(structure, selfField, run.First);
  if (int rc = HpfsWrite(handle_, run.First, 1, structure)) return rc;
  if (int rc = FlushBitmaps(handle_, volume_)) return rc;
  if (int rc = WritePointer(pointer)) return rc;
  // The old place is given back in memory; the window that carries the pointer writes it.
  if (int rc = FreeSectors(volume_, old, 1)) return rc;
  return InvalidateOldCopy(old, structure);
}

// A pointer inside one run of sectors can be rewritten inside a window; one in an attribute list spread
// over runs (rewritten through WriteBack) is moved at once.
int HpfsRelocator::MoveFnode(uint8_t* structure, const HpfsPointer& pointer) {
  if (int rc = CommitIfFull()) return rc;
  if (HpfsFnode(structure).Tree().IsNode() && !pointer.WriteBack) return PlanSectorMove(pointer, Planned::Fnode);
  return MoveSector(structure, pointer, 0);
}

int HpfsRelocator::MoveAllocSector(uint8_t* structure, const HpfsPointer& pointer) {
  if (HpfsAllocSector(structure).Tree().IsNode() && !pointer.WriteBack) {
    return PlanSectorMove(pointer, Planned::AllocSector);
  }
  return MoveSector(structure, pointer, HpfsAllocSector::kSelfField);
}

// A full allocation-sector leaf that cannot take one more entry: the sectors of the new run become two
// allocation sectors that each take half of the entries, and the holder becomes a node over them.
int HpfsRelocator::SplitFullLeaf(const HpfsHolder& holder, uint32_t treeOffset, HpfsRun run) {
  HpfsTree tree(holder.Bytes + treeOffset);
  constexpr uint32_t kHalf = 20;
  uint32_t a = run.First;
  uint32_t b = run.First + 1;
  uint32_t used = run.Count;
  if (run.Count < 2) {
    HpfsRun second{};
    if (int rc = AllocRun(1, &second)) {
      (void)FreeSectors(volume_, run.First, run.Count);  // giving back what we took: rc is the answer
      return rc;
    }
    b = second.First;
    used = 1;
  } else {
    used = 2;
  }
  SectorBytes half[2];
  for (uint32_t k = 0; k < 2; ++k) {
    half[k].fill(0);
    HpfsAllocSector sector(half[k].data());
    sector.SetSignature();
    sector.SetSelf(k == 0 ? a : b);
    sector.SetParent(holder.Lsn);
    HpfsTree t = sector.Tree();
    t.SetHeader(0, kHalf, kHalf);
    for (uint32_t i = 0; i < kHalf; ++i) t.SetLeaf(i, tree.Leaf(k * kHalf + i));
    if (int rc = HpfsWrite(handle_, k == 0 ? a : b, 1, half[k].data())) return rc;
  }
  if (run.Count > used) {
    if (int rc = FreeSectors(volume_, run.First + used, run.Count - used)) return rc;
  }
  if (int rc = FlushBitmaps(handle_, volume_)) return rc;
  const uint32_t key = tree.Leaf(kHalf).Logical;
  const uint32_t capacity = HpfsTreeCapacity(false, true);
  std::memset(tree.Bytes() + kTreeHeaderBytes, 0, HpfsTreeCapacity(false, false) * kTreeLeafBytes);
  tree.SetHeader(static_cast<uint8_t>(tree.Flags() | kTreeNode), static_cast<uint8_t>(capacity - 2), 2);
  tree.SetNode(0, {key, a});
  tree.SetNode(1, {kTreeLastKey, b});
  return WriteHolder(holder);
}

// A full fnode leaf whose run is split: the entries go to a new allocation sector (with the split), and
// the fnode's header becomes a node over it.
int HpfsRelocator::MoveRunToAllocSector(const HpfsHolder& holder, uint32_t treeOffset, bool holderIsFnode,
                                        uint32_t at, HpfsRun run) {
  HpfsTree tree(holder.Bytes + treeOffset);
  HpfsRun sector{};
  if (int rc = AllocRun(1, &sector)) return rc;
  SectorBytes bytes{};
  HpfsAllocSector alloc(bytes.data());
  alloc.SetSignature();
  alloc.SetSelf(sector.First);
  alloc.SetParent(holder.Lsn);
  HpfsTree t = alloc.Tree();
  const uint32_t used = tree.UsedEntries();
  t.SetHeader(holderIsFnode ? kTreeParentIsFnode : 0, static_cast<uint8_t>(HpfsTreeCapacity(false, false) - used - 1),
              static_cast<uint8_t>(used + 1));
  const HpfsLeafEntry old = tree.Leaf(at);
  for (uint32_t i = 0, j = 0; i < used; ++i, ++j) {
    if (i != at) {
      t.SetLeaf(j, tree.Leaf(i));
      continue;
    }
    t.SetLeaf(j, {old.Logical, run.Count, run.First});
    t.SetLeaf(++j, {old.Logical + run.Count, old.Count - run.Count, old.Physical + run.Count});
  }
  if (int rc = HpfsWrite(handle_, sector.First, 1, bytes.data())) return rc;
  if (int rc = FlushBitmaps(handle_, volume_)) return rc;
  std::memset(tree.Bytes() + kTreeHeaderBytes, 0, HpfsTreeCapacity(true, false) * kTreeLeafBytes);
  tree.SetHeader(static_cast<uint8_t>(tree.Flags() | kTreeNode), static_cast<uint8_t>(HpfsTreeCapacity(true, true) - 1), 1);
  tree.SetNode(0, {kTreeLastKey, sector.First});
  return kOk;
}

int HpfsRelocator::RelocateFileRuns(const HpfsHolder& holder, uint32_t treeOffset, bool holderIsFnode) {
  HpfsTree tree(holder.Bytes + treeOffset);
  for (uint32_t i = 0; !tree.IsNode() && i < tree.UsedEntries(); ++i) {
    const HpfsLeafEntry e = tree.Leaf(i);
    if (!InForbiddenRange(e.Physical, e.Count, 0)) continue;
    HpfsRun run{};
    if (int rc = AllocRun(e.Count, &run)) return rc;
    const uint32_t capacity = HpfsTreeCapacity(holderIsFnode, false);
    if (!holderIsFnode && tree.UsedEntries() == capacity && run.Count < e.Count) {
      return SplitFullLeaf(holder, treeOffset, run);
    }
    if (int rc = FlushBitmaps(handle_, volume_)) return rc;
    if (int rc = CopySectors(run.First, e.Physical, run.Count)) return rc;
    bool endsLoop = false;
    if (run.Count == e.Count) {
      tree.SetLeaf(i, {e.Logical, e.Count, run.First});
    } else if (tree.FreeEntries() != 0) {
      const uint32_t used = tree.UsedEntries();
      for (uint32_t k = used; k > i + 1; --k) tree.SetLeaf(k, tree.Leaf(k - 1));
      tree.SetLeaf(i, {e.Logical, run.Count, run.First});
      tree.SetLeaf(i + 1, {e.Logical + run.Count, e.Count - run.Count, e.Physical + run.Count});
      tree.SetHeader(tree.Flags(), static_cast<uint8_t>(tree.FreeEntries() - 1), static_cast<uint8_t>(used + 1));
    } else {
      if (int rc = MoveRunToAllocSector(holder, treeOffset, holderIsFnode, i, run)) return rc;
      endsLoop = true;
    }
    if (int rc = WriteHolder(holder)) return rc;
    // Given back in memory: the window that carries the holder writes it.
    if (int rc = FreeSectors(volume_, e.Physical, run.Count)) return rc;
    if (endsLoop) break;
  }
  return kOk;
}

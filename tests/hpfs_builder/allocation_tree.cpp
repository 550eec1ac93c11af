// Sector runs and the allocation trees (fnode and allocation-sector B+ trees) that describe them.
#include <stdexcept>
#include <string>

#include "tests/hpfs_builder/build_context.h"

namespace sorvane::hpfs_builder {

namespace {

constexpr uint32_t kAnodeMagic = 0x37E40AAE;
constexpr uint8_t kInternal = 0x80;
// Set in the header of a top-level subtree when its parent is an fnode rather than an allocation
// sector.
constexpr uint8_t kFnodeParent = 0x20;

// A B+ tree header and its entry area: `capacity` entries of 12 (leaf) or 8 (node) bytes.
Bytes Area(bool internal, size_t capacity, size_t used) {
  // Header layout: byte 0 holds the flags, byte 4 the free entries, byte 5 the used entries, and
  // bytes 6-7 the offset just past the used entries. A leaf with capacity 8 and 3 used gets 5, 3
  // and 8 + 36 = 44. Both counts must fit in a byte.
  size_t entry = internal ? 8 : 12;
  Bytes a(8 + capacity * entry, 0);
  a[0] = internal ? kInternal : 0;
  a[4] = static_cast<uint8_t>(capacity - used);
  a[5] = static_cast<uint8_t>(used);
  Put16(a, 6, static_cast<uint16_t>(8 + used * entry));
  return a;
}

Bytes LeafArea(const std::vector<Run>& runs, size_t from, size_t count, size_t capacity) {
  Bytes a = Area(false, capacity, count);
  for (size_t i = 0; i < count; ++i) {
    const Run& r = runs[from + i];
    // Each 12-byte leaf entry holds the first logical sector, the sector count and the first disk
    // sector.
    Put32(a, 8 + 12 * i, r.logical);
    Put32(a, 12 + 12 * i, r.count);
    Put32(a, 16 + 12 * i, r.lsn);
  }
  return a;
}

struct Pending {
  uint32_t lsn = 0;
  // The sector of its parent. It is filled in when the level above is built or, for the top level,
  // set to the root's sector.
  uint32_t up = 0;
  uint32_t first = 0;  // first logical sector below it
  Bytes area;
};

// A node's entries over `children` [from, from + count): each keyed by the first sector of the next,
// the last by 0xFFFFFFFF.
Bytes NodeArea(const std::vector<Pending>& level, size_t from, size_t count, size_t capacity) {
  Bytes a = Area(true, capacity, count);
  for (size_t i = 0; i < count; ++i) {
    // The key of entry i is the first logical sector of child i+1. Children starting at 0, 40 and
    // 80 give the keys 40, 80 and 0xFFFFFFFF.
    uint32_t key = (i + 1 < count) ? level[from + i + 1].first : 0xFFFFFFFFu;
    Put32(a, 8 + 8 * i, key);
    Put32(a, 12 + 8 * i, level[from + i].lsn);
  }
  return a;
}

}  // namespace

std::vector<Run> TakeRuns(BuildContext& ctx, uint32_t sectors, int runs, Use use) {
  std::vector<Run> out;
  // No sectors means no runs, whatever `runs` asks for, so an empty file gets an empty list and no
  // check of the run count.
  if (sectors == 0) return out;
  if (runs < 1 || static_cast<uint32_t>(runs) > sectors) {
    throw std::runtime_error(std::to_string(runs) + " runs for " + std::to_string(sectors) + " sectors");
  }
  // Spreads the remainder over the first runs. Ten sectors in 3 runs give 4, 3 and 3 sectors at
  // logical sectors 0, 4 and 7.
  uint32_t base = sectors / runs, extra = sectors % runs, logical = 0;
  for (int i = 0; i < runs; ++i) {
    uint32_t count = base + (static_cast<uint32_t>(i) < extra ? 1 : 0);
    uint32_t lsn = ctx.Take(count, use);
    out.push_back({logical, count, lsn});
    logical += count;
    if (i + 1 < runs) ctx.cursor += 1;  // a free sector keeps the next run apart
  }
  return out;
}

Bytes AnodeSector(uint32_t self, uint32_t up, const Bytes& root) {
  Bytes s(512, 0);
  Put32(s, 0, kAnodeMagic);
  Put32(s, 4, self);
  Put32(s, 8, up);
  std::copy(root.begin(), root.end(), s.begin() + 0x0C);
  return s;
}

TreeBuild BuildAllocTree(BuildContext& ctx, const std::vector<Run>& runs, bool fnodeRoot, uint32_t rootLsn,
                         const TreeShape& shape, Use anodeUse) {
  // An fnode root has room for 8 leaf entries or 12 node entries; an allocation-sector root has
  // room for 40 or 60.
  const size_t leafCap = fnodeRoot ? 8 : 40, nodeCap = fnodeRoot ? 12 : 60;
  TreeBuild tree;
  // Depth 0 lets the code choose: the runs stay in the root when they fit. Depth 1 forces that
  // choice and throws if they do not fit.
  if (shape.depth == 1 || (shape.depth == 0 && runs.size() <= leafCap)) {
    if (runs.size() > leafCap) throw std::runtime_error(std::to_string(runs.size()) + " runs do not fit the root");
    tree.root = LeafArea(runs, 0, runs.size(), leafCap);
    return tree;
  }
  if (shape.leafFill < 1 || shape.leafFill > 40 || shape.nodeFill < 1 || shape.nodeFill > 60) {
    throw std::runtime_error("allocation sector fill out of range");
  }
  if (runs.empty()) throw std::runtime_error("an allocation tree needs runs");

  std::vector<Pending> all;
  std::vector<size_t> level;
  // Leaves are cut every leafFill runs, each in its own allocation sector taken at the cursor.
  // With a fill of 40, 100 runs make leaves of 40, 40 and 20.
  for (size_t i = 0; i < runs.size(); i += shape.leafFill) {
    size_t n = std::min<size_t>(shape.leafFill, runs.size() - i);
    Pending p;
    p.lsn = ctx.Take(1, anodeUse);
    p.first = runs[i].logical;
    p.area = LeafArea(runs, i, n, 40);
    level.push_back(all.size());
    all.push_back(std::move(p));
  }
  int levels = 1;
  // Levels are added while the current level has more members than the root can point to, or until
  // an explicit depth is reached. members is a copy because pushing onto all may move its
  // elements.
  while (level.size() > nodeCap || (shape.depth > 0 && levels + 1 < shape.depth)) {
    std::vector<Pending> members;
    for (size_t idx : level) members.push_back(all[idx]);
    std::vector<size_t> next;
    for (size_t i = 0; i < level.size(); i += shape.nodeFill) {
      size_t n = std::min<size_t>(shape.nodeFill, level.size() - i);
      Pending p;
      p.lsn = ctx.Take(1, anodeUse);
      p.first = members[i].first;
      p.area = NodeArea(members, i, n, 60);
      for (size_t k = 0; k < n; ++k) all[level[i + k]].up = p.lsn;
      next.push_back(all.size());
      all.push_back(std::move(p));
    }
    level = next;
    ++levels;
  }
  // The depth counts the root as a level, so leaves directly under the root make depth 2.
  if (shape.depth > 0 && levels + 1 != shape.depth) {
    throw std::runtime_error("the runs need a deeper allocation tree than asked");
  }
  std::vector<Pending> top;
  for (size_t idx : level) {
    // Only once the top level is known do its members point up at the root's sector.
    all[idx].up = rootLsn;
    if (fnodeRoot) all[idx].area[0] |= kFnodeParent;
    top.push_back(all[idx]);
  }
  tree.root = NodeArea(top, 0, top.size(), nodeCap);
  // The allocation sectors are written only after every up link is set, because each sector's
  // contents carry its parent.
  for (const auto& p : all) {
    ctx.Write(p.lsn, AnodeSector(p.lsn, p.up, p.area));
    tree.anodes.push_back(p.lsn);
  }
  tree.depth = levels + 1;
  return tree;
}

}  // namespace sorvane::hpfs_builder

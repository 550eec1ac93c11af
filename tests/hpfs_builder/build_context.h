// The state of one volume being laid out, shared by the parts of the builder.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "tests/hpfs_builder/builder.h"
#include "tests/hpfs_builder/code_pages.h"
#include "tests/hpfs_builder/sector_map.h"

namespace sorvane::hpfs_builder {

struct DataRun {
  uint32_t lsn = 0;
  uint32_t count = 0;
  uint32_t seed = 0;
  uint64_t offset = 0;  // of the run's first byte within the file
  uint64_t size = 0;    // the file's size: bytes past it are zero
};

struct BuildContext {
  explicit BuildContext(const VolumeDesign& s) : design(s), map(s.sectors) {}

  const VolumeDesign& design;
  SectorMap map;
  std::map<uint32_t, Bytes> writes;  // structures by first sector, whole sectors each
  std::vector<DataRun> data;
  uint32_t cursor = 20;  // where files' structures are looked for next
  UpperTable upper{};
  bool hasUpper = false;

  uint32_t bandFirst = 0;
  uint32_t bandDirblks = 0;
  std::vector<bool> bandUsed;

  BuiltVolume result;

  void Write(uint32_t lsn, Bytes bytes) { writes[lsn] = std::move(bytes); }
  // Takes `count` sectors at or after the cursor and moves the cursor behind them.
  uint32_t Take(uint32_t count, Use use, uint32_t align = 1) {
    uint32_t first = map.Alloc(count, use, cursor, align);
    cursor = first + count;
    return first;
  }
};

// Splits `sectors` into `runs` runs of sectors taken at the cursor, one free sector left between two.
std::vector<Run> TakeRuns(BuildContext& ctx, uint32_t sectors, int runs, Use use);

// The allocation tree over `runs`, rooted in an fnode (8 runs or 12 subtrees at 0x38) or in the
// allocation sector `rootLsn` (40 runs or 60 subtrees at 0x0C). `root` receives the header and
// entries for the root; the allocation sectors below it are written.
struct TreeBuild {
  Bytes root;
  std::vector<uint32_t> anodes;
  int depth = 1;
};
TreeBuild BuildAllocTree(BuildContext& ctx, const std::vector<Run>& runs, bool fnodeRoot, uint32_t rootLsn,
                         const TreeShape& shape, Use anodeUse);
// A whole allocation sector holding `tree.root`.
Bytes AnodeSector(uint32_t self, uint32_t up, const Bytes& root);

// The attributes of one fnode: the list kept inside it, or where the outside list lies.
struct EaPlacement {
  Bytes inside;
  uint32_t outsideSize = 0;
  uint32_t outsideLsn = 0;
  bool outsideTree = false;
  uint32_t needed = 0;
  uint32_t direntSize = 0;
  std::vector<Run> runs;
  std::vector<uint32_t> anodes;
};
EaPlacement PlaceEas(BuildContext& ctx, const Node& node, uint32_t fnodeLsn);

// A child of a directory as its entry shows it.
struct ChildEntry {
  const Node* node = nullptr;
  std::string path;
  uint32_t fnode = 0;
  uint32_t direntEaSize = 0;
  bool needEa = false;
};
// Lays out the directory's blocks and writes them; answers them, the top one first, and the tree depth.
struct DirblkTree {
  std::vector<uint32_t> dirblks;
  int depth = 1;
};
DirblkTree BuildDirblks(BuildContext& ctx, const Node& dir, uint32_t dirFnode, const std::vector<ChildEntry>& children);

}  // namespace sorvane::hpfs_builder

// The layout a FAT volume takes at a new size, and what a resize to that size has to move. The cluster size
// never changes; the FAT, the root directory and the data area do, and the data area's start moves by
// whole clusters only, so that every cluster keeps its sectors and only its number changes by a shift.
#pragma once

#include <cstdint>

#include "engine/base/heap_block.h"
#include "engine/fat/fat_params.h"

// The layout for a new size; sectors relative to the partition's start.
struct FatResizeGeometry {
  uint32_t Total;          // sectors the new file system uses (may end before the partition does)
  uint32_t SectsPerFat;
  uint32_t RootEntries;
  uint32_t RootSects;
  uint32_t FirstDataSect;  // first sector of cluster 2
  uint32_t DataSects;      // Clusters x SectsPerCluster
  uint32_t SectsPerCluster;
  uint32_t Clusters;
};

// The width of a new FAT of that many clusters: the engine's one 12/16-bit rule, applied to a volume whose
// type label the resize writes itself. The resize never makes 4,085 or 4,086 clusters, where the rule would
// depend on the label.
uint8_t NewFatWidth(uint32_t clusters);
// Sectors of one FAT copy for that many clusters.
uint32_t FatSizeSectors(uint32_t clusters, uint32_t bytesPerSect);
// How far b must move up so that it lies a whole number of c-sector clusters from a.
uint32_t AlignGap(uint32_t a, uint32_t b, uint32_t c);

struct FatAreaInputs {
  uint32_t ReservedSects, BytesPerSect, NewSize, SectsPerCluster, OldFirstDataSect, NumFats, RootEntries;
};
// The layout at NewSize with room for RootEntries root entries. 0, or 2013 when not one cluster fits.
[[nodiscard]] int SizeFatAreas(const FatAreaInputs& in, FatResizeGeometry* out);

// Root entries in use: those before the first end mark, deleted ones included. 0 or an I/O code.
[[nodiscard]] int CountRootEntries(int handle, const FatParms& parms, uint32_t* count);
// The new layout of the volume at newSize, given the root entries in use (at least 512 are kept).
// 0, 2013, 2014 (a FAT of 12 sectors or fewer whose size differs from the one OS/2 computes), or 2006.
[[nodiscard]] int ComputeFatGeometry(const FatParms& parms, uint32_t rootEntriesInUse, uint32_t newSize,
                                     FatResizeGeometry* out);

// A resize: the new layout, the old clusters that the new system area covers (2 .. KeepFrom - 1), the old
// clusters past the new end (CutFrom .. old HighestCluster), and the shift of every cluster number.
struct FatResizePlan {
  FatResizeGeometry New;
  uint32_t KeepFrom;
  uint32_t CutFrom;
  int32_t Shift;  // new number = old number + Shift
};
[[nodiscard]] int PlanFatResize(const FatParms& parms, uint32_t rootEntriesInUse, uint32_t newSize,
                                FatResizePlan* plan);

// Running counts of the old FAT's entries, so that a plan's room is known at once for any size.
class FatClusterTally {
 public:
  // 0 or 3.
  [[nodiscard]] int Count(const FatParms& parms);
  uint32_t Used(uint32_t first, uint32_t last) const { return Between(used_.get(), first, last); }
  uint32_t Free(uint32_t first, uint32_t last) const { return Between(free_.get(), first, last); }
  uint32_t Bad(uint32_t first, uint32_t last) const { return Between(bad_.get(), first, last); }

 private:
  uint32_t Between(const uint32_t* sums, uint32_t first, uint32_t last) const;
  HeapBlock<uint32_t> used_, free_, bad_;  // sums over clusters 0 .. c - 1
  uint32_t highest_ = 0;
};

// Whether the clusters that must go fit into the clusters that stay, less setAsideFree free clusters among
// them that the resize keeps empty for its own use: 0, 2010 (a bad cluster where the new system area lies)
// or 2008.
[[nodiscard]] int CheckPlanRoom(const FatResizePlan& plan, const FatClusterTally& tally, uint32_t oldHighest,
                  uint32_t setAsideFree = 0);

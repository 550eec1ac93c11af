// Emptying a range of clusters of a FAT volume in place: every used cluster inside the range is copied to
// a free cluster outside it, and the chains, the directory entries that start in the range and the ".."
// entries of moved directories follow. The volume on the disk stays whole after every single write: data
// is copied before it is linked, linked before it is referenced, referenced before the old cluster is
// freed; at worst a crash leaves clusters that nothing references (and, between two writes, a ".." that
// names its parent's old place), never a file that lost a byte.
#pragma once

#include <cstdint>

#include "engine/fat/fat_params.h"

enum : int {
  kVacateNoFat = 711,         // the FatParms holds no FAT
  kVacateEmptyRange = 712,    // nothing left of the range once it is clamped to the clusters
  kVacateClustersLeft = 713,  // used clusters that no chain or directory reaches stayed in the range
};

// Empties clusters first .. last of the volume behind handle, whose FAT parms holds (LoadFat or a check
// that kept it). On success the FAT on every copy equals the in-memory FAT (reserved marks written as
// free). 0, 711, 712, 713, 2008 (fewer free clusters outside than used ones inside, found before any
// write), 4, 2004 (a directory chain that is no chain), or an I/O or memory code.
[[nodiscard]] int FatVacate(int handle, FatParms* parms, uint32_t first, uint32_t last);

// A free cluster outside first .. last, marked reserved (1) in the in-memory FAT. 4 with cluster 0 when
// there is none. The search goes upward from where the last one ended, or, chosen once per run by the
// environment variable FATVAC, downward from the top ("RE...") or from a random cluster ("RA...").
[[nodiscard]] int FindEmptyEntry(FatParms* parms, uint32_t first, uint32_t last, uint16_t* cluster);

// What CountClusters counts; several kinds add up.
enum : uint32_t {
  kCountOutside = 0x1,  // over 2 .. first - 1 and last + 1 .. HighestCluster instead of first .. last
  kCountUsed = 0x2,     // neither free nor bad
  kCountFree = 0x4,
  kCountBad = 0x8,
};
uint32_t CountClusters(const FatParms& parms, uint32_t first, uint32_t last, uint32_t flags);

// Bytes of the move batch; 0 puts back the default (the engine's buffer memory, at most a few MiB). Tests
// make it tiny so that a vacate runs through many batches.
void SetVacateBatchBytes(uint32_t bytes);
uint32_t VacateBatchBytes();

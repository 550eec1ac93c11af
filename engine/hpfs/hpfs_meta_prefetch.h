// Reads a volume's metadata into the active metadata cache in disk order before a walk, so that the walk,
// which goes in tree order, finds its structures in memory instead of seeking to each.
//
// First the system area and the directory band with the root fnode; then sweeps from the volume's start,
// following what each structure names (the fnodes of a dirblk's entries, its lower dirblks, a directory's
// top dirblk, a file's allocation sectors, an fnode's extended-attribute list or tree): what lies ahead of
// a sweep (or just behind it) is read in the same sweep, what lies further behind in the next. Structures
// that name no tree (the bitmap list and blocks the loader reads, the hot-fix map, the bad-block list and
// the code pages the check reads) are read where a sweep passes them. Neighbouring structures are read in
// one request, through gaps of up to kHpfsPrefetchGapSects; only the structures are kept.
//
// A structure is followed only when its read (hpfs_structure_read.h) over the sectors just read finds it
// whole, and nothing is reported here: the walk reads and judges everything itself, so a damaged or
// unreadable structure costs at most a read of its own.
#pragma once

#include <cstdint>

constexpr uint32_t kHpfsPrefetchGapSects = 16;

// Fills the cache active for the partition of handle (nothing without one) until it is full; it needs no
// loaded volume, so it can run before the loader. Without memory for its buffers it reads nothing ahead.
void PrefetchHpfsMetadata(int handle);

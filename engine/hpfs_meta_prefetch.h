// Reads a volume's directory tree into the active metadata cache in ascending sector order before a walk,
// so that the walk, which goes in tree order, finds its structures in memory instead of seeking to each.
// From the system area, the used dirblks of the directory band and the root fnode it follows what each structure names (the
// fnodes of a dirblk's entries, its lower dirblks, a directory's top dirblk, a file's allocation sectors,
// an fnode's extended-attribute list or tree), and the bitmap list and bitmap blocks the volume's loader
// reads, in sweeps across the volume: whatever lies ahead of the
// sweep is read in the same sweep, whatever lies behind it in the next. Neighbouring structures are read
// in one request, reading through gaps of up to kHpfsPrefetchGapSects. Only structures that validate are
// followed, and nothing is judged here: the walk reads and judges everything itself, so a damaged or
// unreadable structure costs at most a read of its own.
#pragma once

#include <cstdint>


constexpr uint32_t kHpfsPrefetchGapSects = 16;

// Fills the cache active for the partition of handle (nothing without one) until it is full; it needs no
// loaded volume, so it can run before the loader. Without memory for its buffers it reads nothing ahead.
void PrefetchHpfsMetadata(int handle);

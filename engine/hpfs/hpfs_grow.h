// Growing an HPFS volume in place: the added sectors tested, the window marked, the bitmaps, bitmap list,
// bad-block list and hot-fix area grown, the new size committed.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/api/records.h"
#include "engine/base/surface_test.h"
#include "engine/hpfs/hpfs_rover_allocator.h"
#include "engine/hpfs/hpfs_volume.h"
#include "engine/recovery/journal_targets.h"

// Grows the volume of p to requestedSize sectors (already on the cylinder grid). volume holds at least its
// boot area; the volume is loaded into it again once the disk is held and the volume locked.
[[nodiscard]] int GrowHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume);

// Where the grow's pieces put the sectors they rewrite: count sectors of bytes for sector at, a structure of
// that kind. The grow gathers them in its finish journal; 0 or the code that stops the piece.
using HpfsSectorSink = std::function<int(JournalTarget kind, uint32_t at, uint32_t count, const uint8_t* bytes)>;

// Gives the in-memory bitmaps the band count of a volume of newSects sectors (the state's size already
// newSects): the bands kept keep their bits and places, the new ones start with every sector used and no
// place; then the sectors from oldSects to newSects are free and those past newSects in the last band used.
// 0 or 3.
[[nodiscard]] int GrowBitmaps(HpfsVolumeState& volume, uint32_t oldSects, uint32_t newSects);
// Marks the bad sectors of list used in the bitmaps (those past the volume's size, in its last band, too).
void TakeBadSectors(HpfsVolumeState& volume, const BadSectorList* list);
// Appends the sectors of list that lie inside the volume to its bad-block list and counts them in the super
// block; full list blocks get a new one through alloc. A volume without a list gets its first block. The
// chain is followed only as far as the super block's count needs it. Every changed list block goes to sink.
// 0, 1034 (a chain shorter than its count, or a place outside the volume), 2008, 3, or an I/O code.
[[nodiscard]] int MergeBadSectors(int handle, HpfsVolumeState& volume, HpfsRoverAllocator& alloc, const BadSectorList* list,
                    const HpfsSectorSink& sink);
// Places the bitmap blocks of the bands past the old volume's (and of the old last band when it was odd, whose
// block sat at the old end), writes a new bitmap list through sink when any was placed and frees the old list
// and the old block. The bitmaps themselves are left dirty for the caller. 0, 2008 or 3.
[[nodiscard]] int GrowBitmapList(HpfsVolumeState& volume, HpfsRoverAllocator& alloc, uint32_t oldSects, const HpfsSectorSink& sink);

// Gives the hot-fix area the number of entries a volume of the state's present size carries: the
// replacement sectors kept (as many as both sizes have), new ones taken through alloc or the surplus freed,
// and the map written anew at 4 aligned sectors from alloc. Without a journal the bitmaps, the new map and
// the spare block (its checksums stored from the state's super and spare block) are written and the old
// map's sectors freed after them; with one, the new map goes to it and the rest changes only in memory.
// A volume whose hot fixes are in use is refused, since the map of replaced sectors is not carried over.
// 0 (also when the count is already right); 1021 (hot fixes in use), 1023 (more entries than a map holds),
// 2008 (no room; nothing written), 1029, or an I/O code.
[[nodiscard]] int ResizeHotFixes(int handle, HpfsVolumeState& volume, HpfsRoverAllocator& alloc,
                   const HpfsSectorSink* journal = nullptr);

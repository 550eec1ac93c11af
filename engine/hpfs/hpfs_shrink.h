// Shrinking an HPFS volume in place: everything at or beyond the new end moved below it, then the smaller
// size committed.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/api/records.h"
#include "engine/base/heap_block.h"
#include "engine/hpfs/hpfs_relocate.h"
#include "engine/hpfs/hpfs_volume.h"

class HpfsMoveWindow;

// Shrinks the volume of p to requestedSize sectors (already on the cylinder grid). volume holds at least its
// boot area; the volume is loaded into it again once the disk is held and the volume locked.
[[nodiscard]] int ShrinkHpfs(pi* p, uint32_t requestedSize, HpfsVolumeState& volume);

// The steps of a shrink, each over the volume loaded on an open partition handle.

// The check walk in relocate mode: moves every file structure and run out of the relocator's forbidden
// ranges. Answers the check's code.
[[nodiscard]] int RelocateCheck(pi* p, HpfsRelocator& relocator);
// The checked round: the relocate walk, then every pass again with the new size as target; 1033 when
// anything is still not moved.
[[nodiscard]] int RelocatePass(pi* p, HpfsRelocationPasses& passes, uint8_t phase, uint32_t low, uint32_t high);

// The bad-block list's sector numbers (as many as the super block counts), ended by a 0 entry. 1017 when
// the list cannot be read.
[[nodiscard]] int ReadBadBlockList(int handle, HpfsVolumeState& volume, HeapBlock<uint32_t>* list);
// The smallest entry of a 0-ended list inside first .. first + count - 1, or 0.
uint32_t LowestInRange(const uint32_t* list, uint32_t first, uint32_t count);
// Drops the bad sectors at or past newSize from the bad-block list, rewriting its chain in place and
// freeing the blocks it no longer needs.
[[nodiscard]] int TrimBadBlockList(int handle, HpfsVolumeState& volume, uint32_t newSize);
// Sectors from newSize to the old end marked used, other than bad sectors (badList, 0-ended) and the
// bitmap blocks of the bands the volume drops; *first receives the lowest of them.
uint32_t UsedPastNewEnd(HpfsVolumeState& volume, uint32_t newSize, const uint32_t* badList, uint32_t* first);
// Before the commit: the sectors from newSize to the old end hold nothing but bad sectors (badList, as read
// before the trim) and the bitmap blocks of the bands the volume drops, and every system structure ends
// below newSize. 1033 otherwise.
[[nodiscard]] int VerifyCutArea(HpfsVolumeState& volume, uint32_t newSize, const uint32_t* badList);
// Before the commit: a hot-fix map that serves both the old count of entries and the new one (fewer on a
// volume below 40,000 sectors), and that count in the spare block in memory; *dropped receives the
// replacement sectors the new count leaves out.
[[nodiscard]] int PrepareHotFixMap(int handle, HpfsVolumeState& volume, uint32_t newSize, std::vector<uint32_t>* dropped);
// Every marked window's record takes the partition's last sector (recordAt): a band's bitmap block that lies
// there (the last band's, at the end of the volume) moves to the highest free place below it in its band,
// its copy there showing its new place used and its old one free, so that the one write of its entry in the
// bitmap list moves it. 0, 1033 when there is no such place or the block lies outside its band, or an I/O
// code.
[[nodiscard]] int MoveBitmapOffRecord(int handle, HpfsVolumeState& volume, uint32_t recordAt);
// The point of no return: the new size in the super block, the spare block (its hot-fix count) and the boot
// sector, the bitmap list's entries past the new last band zeroed, the bitmap blocks of dropped bands below
// the new end, the list sectors the smaller volume does not need and the dropped replacement sectors freed,
// the new last band's sectors past the new end marked used, and then the partition entry's smaller size. It
// is written with whatever the window holds (the trimmed bad-block list, the hot-fix map) in the window's
// last marked window, so that a commit cut off anywhere is the old volume, one the finisher completes, or
// the new volume. 1033 with nothing written when there is no room for the journal.
[[nodiscard]] int CommitHpfsShrink(HpfsMoveWindow& window, HpfsVolumeState& volume, uint32_t requestedSize, uint32_t newSize,
                     const std::vector<uint32_t>& droppedHotFixes);
// Loads the volume again; every band's bitmap block must end below newSize, else 1033.
[[nodiscard]] int VerifyShrunkEnd(pi* p, int handle, HpfsVolumeState& volume, uint32_t newSize);

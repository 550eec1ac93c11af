// Changes to MBR and extended-boot-record entries, with the partition records kept in step.
//
// Every function here that changes a table reads the sector into the library's table buffer, changes it
// there and writes it back before it returns. A record (pi) takes its new start and size only once its own
// entry is on the disk. Addresses past cylinder 1023 are written as cylinder 1023, the last head and the
// last sector of the track; the relative start and the sector count always hold the true values.
#pragma once

#include <cstdint>

#include "engine/api/records.h"

// The records of a disk do not have the shape an edit expects; the tables stay as far as they were written.
enum : int {
  kNoExtendedPi = 703,          // a logical or link entry, but the disk has no extended partition
  kNoEpbrBeforeGrowing = 704,   // a growing logical partition is not directly after its EPBR record
  kNoEpbrBeforeShrinking = 705, // the same for a shrinking one
  kLogicalWithoutEpbr = 706,    // MoveLogical: no EPBR record before the logical partition
  kNotAClone = 707,             // FreeClonePi of a record that is not a clone
  kEpbrChainBad = 708,          // kvCreate1stFree: the next EPBR lies at or before the new one
  kUnexpectedAfterEpbr = 709,   // DropStalePis: neither free space nor an EPBR after a moved EPBR
};

// The entry of p (if it has one) gets start and end (exclusive, so that a partition may end at the last
// sector a 32-bit number can reach); then p->StartSect, NumSects and the cylinder grid follow.
// The relative start counts from 0 in the MBR, from the extended partition's start for an EPBR link, and
// from the logical partition's own EPBR (its TableSect) for a logical partition.
// 0, 4 (an end not after the start, or a logical start before its EPBR), 703, or an I/O code.
[[nodiscard]] int RewriteTableEntry(pi* p, uint32_t start, uint64_t end);
// RewriteTableEntry and SetTypeByte in one write of the table sector, so that no crash leaves the entry
// with the one changed and not the other. 4 also for a record without an entry.
[[nodiscard]] int RewriteTableEntryAndType(pi* p, uint32_t start, uint64_t end, uint8_t type, uint8_t kind);

// Gives p a new size with the same start, together with the entries that must follow it: the extended
// partition grows first when a logical partition grows past (or up to its very) end, then the link entry
// to the logical's EPBR, then the logical; a shrinking logical goes first and its link after it.
// A shrink of the extended partition that would cut a logical partition answers 4 and writes nothing.
// The free-space records are rebuilt on every way out when the disk had them.
// 0, 4, 704, 705, or a code of RewriteTableEntry.
[[nodiscard]] int ResizeTableEntry(pi* p, uint32_t newSize);
// ResizeTableEntry with p's own entry taking type in the same write as its new size (the entries that
// hold it change as ResizeTableEntry changes them).
[[nodiscard]] int ResizeTableEntryAndType(pi* p, uint32_t newSize, uint8_t type, uint8_t kind);

// Writes the EPBR at epbrSector: entry 0 for the logical partition [logicalStart, logicalLast] unless
// logicalStart is 0, then a link entry to the next EPBR [nextStart, nextLast] unless nextStart is 0.
// Last sectors are inclusive. I/O code.
[[nodiscard]] int WriteEpbr(DiskInfo* disk, uint32_t extendedStart, uint32_t epbrSector, uint32_t logicalStart,
              uint32_t logicalLast, uint8_t boot, uint8_t type, uint32_t nextStart, uint32_t nextLast);

// After the data of logical partition p was moved to start: writes its EPBR one track in front of it,
// linking on to the next EPBR, and points the link entry of the previous EPBR at it. The entry keeps the
// in-progress type 0x3C while p carries the in-progress mark, else it gets p's type.
// 0, 1 (p not logical), 4, 703, 706, or an I/O code.
[[nodiscard]] int MoveLogical(pi* p, uint32_t start, uint32_t size);

// Writes an EPBR without a logical partition at sector (where the extended partition begins), linking to
// the EPBR after p when there is one; that record's entry then lives in slot 1 of the new EPBR.
// 0, 708, or an I/O code.
[[nodiscard]] int kvCreate1stFree(pi* p, uint32_t sector);

// Writes type into p's table entry. Type 0x3C only sets the in-progress mark (Flags2 0x01) and leaves
// SysType and FsKind, so that writing the old type back later restores the entry and clears the mark;
// any other type sets SysType and FsKind and clears the mark. 0, 4 (p has no entry), or an I/O code.
[[nodiscard]] int SetTypeByte(pi* p, uint8_t type, uint8_t kind);

// Records where p's table entry now lies (kNoTableSect/kNoTableSlot: it has none). An EPBR record counts
// as classified exactly while it has an entry, as a fresh scan would make it.
void SetEntryPlace(pi* p, uint32_t tableSect, uint8_t tableSlot);
constexpr uint8_t kInProgressType = 0x3C;

// A copy of p from the engine heap, marked as a clone and not in any list. 0 or 3.
[[nodiscard]] int ClonePi(const pi* p, pi** out);
// Frees a clone and nulls the pointer; 707 for a record that is not a clone.
[[nodiscard]] int FreeClonePi(pi** p);
// Takes *p out of its disk's list (unless it is a clone), frees it and nulls the pointer.
void UnlinkPi(pi** p);
// Removes and frees every free-space record of the disk.
void DropFreePis(DiskInfo* disk);
// After the EPBR behind p moved: removes the records right after p that no longer stand for anything.
// 0 or 709.
[[nodiscard]] int DropStalePis(pi* p);

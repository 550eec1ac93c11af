/*
 * Builds and keeps each disk's singly linked list of partition records, ordered by start sector:
 * allocation from the engine heap, sorted insertion, unlinking and freeing. Records for free areas
 * and for extended boot records are made through AllocPi and SetGridFields, and can be inserted at
 * once. ComputeFreeSpace walks a list already read from the tables. It finds the extended record
 * and sets each record's room to grow. It then inserts free records for the gaps before and
 * between primary records and inside the extended partition, and sets the disk's flag that free
 * records exist.
 */
#include "engine/table/partition_list.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/heap.h"
#include "engine/base/sector_bytes.h"
#include "engine/table/table_entry.h"

namespace {

// A primary record of the extended type is the extended partition's own entry; the same type on a
// logical record marks an extended boot record.
bool IsExtendedEntry(const pi* p) { return p->SysType == kExtendedType && (p->Flags & kPiLogical) == 0; }
bool IsEpbrEntry(const pi* p) { return p->SysType == kExtendedType && (p->Flags & kPiLogical) != 0; }

// Whether p goes in front of q in the list.
bool GoesBefore(const pi* p, const pi* q) {
  // Start sector decides first. At an equal start the extended entry leads, then an EPBR record,
  // then the rest. False on ties makes InsertPi place p after equals already listed. Example:
  // extended and its first EPBR record both at sector 1008 sort extended first.
  if (p->StartSect != q->StartSect) return p->StartSect < q->StartSect;
  if (IsExtendedEntry(p)) return true;
  if (IsEpbrEntry(p)) return !IsExtendedEntry(q);
  return false;
}

// Saturates at the 32-bit maximum, so sizes worked out in 64 bits never wrap when stored.
uint32_t ClampU32(uint64_t v) { return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

}  // namespace

void SetGridFields(pi* p) {
  const DiskInfo* d = p->Disk;
  p->CylSects = static_cast<uint32_t>(d->Heads) * d->SectsPerTrack;
  // Sectors from StartSect to the next cylinder boundary. With 16 heads and 63 sectors, CylSects
  // is 1008; a start of 63 gives 945, and a start of 1008 gives 1008, not 0.
  p->FirstCylSects = p->CylSects - p->StartSect % p->CylSects;
}

int AllocPi(DiskInfo* disk, pi** out) {
  pi* p = nullptr;
  if (int rc = kvGetMemory(sizeof(pi), &p)) return rc;
  // Every field starts at zero; only the fields below get other defaults.
  std::memset(p, 0, sizeof(pi));
  p->Disk = disk;
  p->TableSect = kNoTableSect;
  p->TableSlot = kNoTableSlot;
  p->DriveLetter = '#';
  p->SectSize = kSectorBytes;
  p->FsSectFactor = 1;
  p->hDasd = -1;
  *out = p;
  return kOk;
}

void InsertPi(DiskInfo* disk, pi* p) {
  pi** link = &disk->FirstPi;
  while (*link != nullptr && !GoesBefore(p, *link)) link = &(*link)->Next;
  p->Next = *link;
  *link = p;
}

void RemovePiFromList(DiskInfo* disk, pi* p) {
  // Does nothing when p is not listed, and leaves disk->ExtendedPi as it is.
  for (pi** link = &disk->FirstPi; *link != nullptr; link = &(*link)->Next) {
    if (*link == p) {
      *link = p->Next;
      p->Next = nullptr;
      return;
    }
  }
}

void FreePiList(DiskInfo* disk) {
  pi* p = disk->FirstPi;
  while (p != nullptr) {
    // Next is read before the record is freed.
    pi* next = p->Next;
    (void)kvFreeMemory(&p);  // a block of our own, never null here
    p = next;
  }
  disk->FirstPi = nullptr;
  disk->ExtendedPi = nullptr;
}

int NewFreePi(uint32_t start, uint32_t count, DiskInfo* disk, uint8_t flags, bool insert, pi** out) {
  pi* p = nullptr;
  if (int rc = AllocPi(disk, &p)) return rc;
  p->Flags = static_cast<uint8_t>(flags | kPiClassified);
  // The end is summed in 64 bits: start 1000, count 50 and Cyl1024Sect 1040 give 1050, so the flag
  // is set.
  if (static_cast<uint64_t>(start) + count > disk->Cyl1024Sect) p->Flags2 |= kPi2PastCyl1023;
  p->StartSect = start;
  p->NumSects = p->FreeSects = p->MaxSects = count;
  p->FsKind = kKindFree;
  SetGridFields(p);
  // With insert false the record is the caller's alone to link or free.
  if (insert) InsertPi(disk, p);
  if (out != nullptr) *out = p;
  return kOk;
}

int NewEpbrPi(pi* extended, bool insert, pi** out) {
  DiskInfo* disk = extended->Disk;
  pi* p = nullptr;
  if (int rc = AllocPi(disk, &p)) return rc;
  p->Flags = kPiLogical;
  p->StartSect = extended->StartSect;
  const pi* logical = NextLogicalPi(extended);
  // Spans from the extended start to the end of a logical record directly after extended, or one
  // track when none follows there.
  p->NumSects = logical != nullptr ? ClampU32(PiEnd(*logical) - p->StartSect) : disk->SectsPerTrack;
  p->UsedSects = p->NumSects;
  p->SysType = kExtendedType;
  p->FsKind = kKindEpbr;
  SetGridFields(p);
  if (insert) InsertPi(disk, p);
  if (out != nullptr) *out = p;
  return kOk;
}

pi* NextPrimaryPi(pi* p) {
  for (pi* q = p->Next; q != nullptr; q = q->Next) {
    if ((q->Flags & kPiLogical) == 0) return q;
  }
  return nullptr;
}

pi* NextLogicalPi(pi* p) {
  pi* q = p->Next;
  // Looks only at the immediate successor; an EPBR, free or primary record there gives null.
  if (q != nullptr && (q->Flags & kPiLogical) != 0 && q->FsKind != kKindEpbr && q->FsKind != kKindFree) return q;
  return nullptr;
}

int ComputeFreeSpace(DiskInfo* disk) {
  const uint64_t total = DiskTotalSects(*disk);
  const uint32_t track = disk->SectsPerTrack;
  disk->ExtendedPi = nullptr;
  if (disk->FirstPi == nullptr) {
    // An empty list becomes one free area after the first track: 1000 sectors with 63 per track
    // give 937 free from 63. A disk of one track or less gets none.
    if (total > track) {
      if (int rc = NewFreePi(track, ClampU32(total - track), disk, 0, true)) return rc;
    }
    disk->Flags |= kDiskFreePisExist;
    return kOk;
  }

  // Room to grow: up to the next record, or the disk's end.
  for (pi* p = disk->FirstPi; p != nullptr; p = p->Next) {
    bool extended = p->FsKind == kKindExtended && (p->Flags & kPiLogical) == 0;
    if (extended && disk->ExtendedPi == nullptr) disk->ExtendedPi = p;
    // The extended record's room skips its own logical records and runs to the next primary one.
    const pi* next = extended ? NextPrimaryPi(p) : p->Next;
    // A record that begins past the disk's end (a damaged table listed with /IPE) leaves no room there.
    uint64_t limit = next != nullptr ? std::min<uint64_t>(next->StartSect, total) : total;
    p->MaxSects = limit > p->StartSect ? ClampU32(limit - p->StartSect) : 0;
  }

  // Gaps between primary records, and before the first.
  if (const uint64_t first = std::min<uint64_t>(disk->FirstPi->StartSect, total); first > track) {
    if (int rc = NewFreePi(track, ClampU32(first - track), disk, 0, true)) return rc;
  }
  // A gap inserted here is a primary free record after p, so NextPrimaryPi reaches it next and the
  // check below skips it.
  for (pi* p = disk->FirstPi; p != nullptr; p = NextPrimaryPi(p)) {
    if ((p->Flags & kPiLogical) != 0 || p->FsKind == kKindFree) continue;
    const pi* next = NextPrimaryPi(p);
    uint64_t limit = next != nullptr ? std::min<uint64_t>(next->StartSect, total) : total;
    uint64_t end = PiEnd(*p);
    if (limit > end) {
      if (int rc = NewFreePi(static_cast<uint32_t>(end), ClampU32(limit - end), disk, 0, true)) return rc;
    }
  }

  // Gaps inside the extended partition.
  pi* ext = disk->ExtendedPi;
  if (ext != nullptr) {
    uint64_t extEnd = std::min<uint64_t>(PiEnd(*ext), total);
    uint64_t freeInside = 0;
    // The walk covers ext and then the logical records after it, stopping at the first primary
    // one.
    for (pi* p = ext; p != nullptr && (p == ext || (p->Flags & kPiLogical) != 0); p = p->Next) {
      if (p->FsKind == kKindFree) {
        freeInside += p->NumSects;
        continue;
      }
      uint64_t limit = p->Next != nullptr && p->Next->StartSect < extEnd ? p->Next->StartSect : extEnd;
      // An extended partition with no logical records is free from its own start, not from its
      // end.
      bool extWithoutLogical =
          p == ext && (p->Next == nullptr || (p->Next->Flags & kPiLogical) == 0);
      uint64_t from = extWithoutLogical ? p->StartSect : PiEnd(*p);
      if (limit > from) {
        pi* gap = nullptr;
        if (int rc = NewFreePi(static_cast<uint32_t>(from), ClampU32(limit - from), disk, kPiLogical, true, &gap)) {
          return rc;
        }
        freeInside += gap->NumSects;
        // Continuing from the new record steps past it, so its sectors are counted once, just
        // above.
        p = gap;
      }
    }
    ext->FreeSects = ClampU32(freeInside);
    // Used is what the free areas leave, floored at zero.
    ext->UsedSects = ext->NumSects > ext->FreeSects ? ext->NumSects - ext->FreeSects : 0;
  }
  disk->Flags |= kDiskFreePisExist;
  return kOk;
}

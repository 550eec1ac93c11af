#include "engine/table/table_edit.h"

#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/heap.h"
#include "engine/base/library_state.h"
#include "engine/base/sector_access.h"
#include "engine/table/partition_list.h"
#include "engine/table/table_entry.h"
#include "engine/table/table_navigation.h"

namespace {

constexpr uint64_t kSectorLimit = 0x100000000ull;  // first sector number that 32 bits cannot hold

bool IsLogical(const pi* p) { return (p->Flags & kPiLogical) != 0; }

// One entry covering [first, last], its start counted from base; boot indicator and type given.
void PutEntry(uint8_t* table, uint8_t slot, const DiskInfo* disk, uint8_t boot, uint8_t type, uint32_t first,
              uint32_t last, uint32_t base) {
  const TableEntry e = TableEntry::InSector(table, slot);
  e.SetBoot(boot);
  e.SetType(type);
  e.SetPlace(first, last, base, ChsShapeOf(disk));
}

// Where the relative start of p's entry counts from.
[[nodiscard]] int EntryBase(const pi* p, uint32_t start, uint32_t* base) {
  if (!IsLogical(p)) {
    *base = 0;
  } else if (p->FsKind == kKindEpbr) {
    if (p->Disk->ExtendedPi == nullptr) return kNoExtendedPi;
    *base = p->Disk->ExtendedPi->StartSect;
  } else {
    *base = p->TableSect;  // the logical partition's own EPBR
  }
  return start >= *base ? kOk : kBadArgument;
}

// The EPBR record right in front of logical partition p, or null.
pi* EpbrDirectlyBefore(pi* p) {
  pi* epbr = PrevEpbrPi(p);
  return epbr != nullptr && epbr->Next == p ? epbr : nullptr;
}

// Steps 5-7 of a resize, after the checks and with the free-space records dropped. p's own entry takes
// *type with its new size when type is given.
[[nodiscard]] int RewriteForNewEnd(pi* p, uint64_t oldEnd, uint64_t newEnd, const uint8_t* type, uint8_t kind) {
  const auto own = [&] {
    return type != nullptr ? RewriteTableEntryAndType(p, p->StartSect, newEnd, *type, kind)
                           : RewriteTableEntry(p, p->StartSect, newEnd);
  };
  if (!IsLogical(p)) return own();
  pi* ext = p->Disk->ExtendedPi;
  if (ext == nullptr) return kNoExtendedPi;
  if (newEnd > oldEnd) {
    // Outer records first, so that at every point each entry lies inside the one that holds it.
    pi* epbr = EpbrDirectlyBefore(p);
    if (epbr == nullptr) return kNoEpbrBeforeGrowing;
    if (PiEnd(*ext) == oldEnd || PiEnd(*ext) < newEnd) {
      if (int rc = RewriteTableEntry(ext, ext->StartSect, newEnd)) return rc;
    }
    if (int rc = RewriteTableEntry(epbr, epbr->StartSect, newEnd)) return rc;
    return own();
  }
  pi* epbr = EpbrDirectlyBefore(p);
  if (epbr == nullptr) return kNoEpbrBeforeShrinking;
  if (int rc = own()) return rc;
  return RewriteTableEntry(epbr, epbr->StartSect, newEnd);
}

}  // namespace

namespace {

// The record follows a type its entry got on the disk: the in-progress type only marks it (see SetTypeByte).
void TakeType(pi* p, uint8_t type, uint8_t kind) {
  if (type == kInProgressType) {
    p->Flags2 |= kPi2InProgressType;
  } else {
    p->SysType = type;
    p->FsKind = kind;
    p->Flags2 &= static_cast<uint8_t>(~kPi2InProgressType);
  }
}

// The place of p's entry, and its type byte too when type is given, in one write of the table sector.
[[nodiscard]] int WriteEntryPlace(pi* p, uint32_t start, uint64_t end, const uint8_t* type) {
  if (end <= start || end > kSectorLimit) return kBadArgument;
  if (p->TableSlot != kNoTableSlot) {
    if (p->TableSlot > 3) return kBadArgument;
    uint32_t base = 0;
    if (int rc = EntryBase(p, start, &base)) return rc;
    uint8_t* table = TableBuffer();
    if (int rc = ReadDiskSectors(p->Disk, p->TableSect, table, 1)) return rc;
    const TableEntry entry = TableEntry::InSector(table, p->TableSlot);
    entry.SetPlace(start, static_cast<uint32_t>(end - 1), base, ChsShapeOf(p->Disk));
    if (type != nullptr) entry.SetType(*type);
    if (int rc = WriteDiskSectors(p->Disk, p->TableSect, table, 1)) return rc;
  } else if (type != nullptr) {
    return kBadArgument;
  }
  p->StartSect = start;
  p->NumSects = static_cast<uint32_t>(end - start);
  SetGridFields(p);
  return kOk;
}

}  // namespace

int RewriteTableEntry(pi* p, uint32_t start, uint64_t end) { return WriteEntryPlace(p, start, end, nullptr); }

int RewriteTableEntryAndType(pi* p, uint32_t start, uint64_t end, uint8_t type, uint8_t kind) {
  if (int rc = WriteEntryPlace(p, start, end, &type)) return rc;
  TakeType(p, type, kind);
  return kOk;
}

namespace {

[[nodiscard]] int Resize(pi* p, uint32_t newSize, const uint8_t* type, uint8_t kind) {
  if (p->FsKind == kKindEpbr || newSize == 0) return kBadArgument;
  const uint64_t oldEnd = PiEnd(*p);
  const uint64_t newEnd = static_cast<uint64_t>(p->StartSect) + newSize;
  if (newEnd > kSectorLimit) return kBadArgument;
  if (p->FsKind == kKindExtended && !IsLogical(p) && newEnd < oldEnd) {
    for (pi* q = p->Next; q != nullptr && IsLogical(q); q = q->Next) {
      if (q->FsKind != kKindFree && PiEnd(*q) > newEnd) return kBadArgument;
    }
  }
  DiskInfo* disk = p->Disk;
  const bool hadFree = (disk->Flags & kDiskFreePisExist) != 0;
  DropFreePis(disk);
  int rc = RewriteForNewEnd(p, oldEnd, newEnd, type, kind);
  // Whatever happened, the free areas the disk had are there again for the new shape of the list.
  if (hadFree) {
    int freeRc = ComputeFreeSpace(disk);
    if (rc == kOk) rc = freeRc;
  }
  return rc;
}

}  // namespace

int ResizeTableEntry(pi* p, uint32_t newSize) { return Resize(p, newSize, nullptr, 0); }

int ResizeTableEntryAndType(pi* p, uint32_t newSize, uint8_t type, uint8_t kind) {
  return Resize(p, newSize, &type, kind);
}

int WriteEpbr(DiskInfo* disk, uint32_t extendedStart, uint32_t epbrSector, uint32_t logicalStart,
              uint32_t logicalLast, uint8_t boot, uint8_t type, uint32_t nextStart, uint32_t nextLast) {
  uint8_t* table = TableBuffer();
  ClearTableSector(table);
  uint8_t slot = 0;
  if (logicalStart != 0) PutEntry(table, slot++, disk, boot, type, logicalStart, logicalLast, epbrSector);
  if (nextStart != 0) PutEntry(table, slot, disk, 0, kExtendedType, nextStart, nextLast, extendedStart);
  return WriteDiskSectors(disk, epbrSector, table, 1);
}

int MoveLogical(pi* p, uint32_t start, uint32_t size) {
  if (p->FsKind == kKindEpbr || size == 0) return kBadArgument;
  if (!IsLogical(p)) return kNotSupported;
  DiskInfo* disk = p->Disk;
  pi* ext = disk->ExtendedPi;
  if (ext == nullptr) return kNoExtendedPi;
  pi* next = NextEpbrPi(p);
  pi* link = PrevEpbrPi(p);
  if (link == nullptr) {
    DebugPrint("Logical has no EPBR in MoveLogical\n");
    return kLogicalWithoutEpbr;
  }
  const uint32_t track = disk->SectsPerTrack;
  const uint64_t end = static_cast<uint64_t>(start) + size;
  if (start < static_cast<uint64_t>(ext->StartSect) + track || end > kSectorLimit) return kBadArgument;
  const uint32_t epbr = start - track;
  const uint8_t type = (p->Flags2 & kPi2InProgressType) != 0 ? kInProgressType : p->SysType;
  const uint8_t boot = (p->Flags & kPiActive) != 0 ? 0x80 : 0;
  const uint32_t nextStart = next != nullptr ? next->StartSect : 0;
  const uint32_t nextLast = next != nullptr ? static_cast<uint32_t>(PiEnd(*next) - 1) : 0;
  if (int rc = WriteEpbr(disk, ext->StartSect, epbr, start, static_cast<uint32_t>(end - 1), boot, type, nextStart,
                         nextLast)) {
    return rc;
  }

  p->StartSect = start;
  p->NumSects = size;
  p->TableSect = epbr;
  p->TableSlot = 0;
  SetGridFields(p);
  if (next != nullptr) SetEntryPlace(next, epbr, 1);
  link->StartSect = epbr;
  link->NumSects = size + track;
  SetGridFields(link);

  if (link->TableSlot == kNoTableSlot) return kOk;  // the first EPBR: nothing points at it
  if (link->TableSect < epbr) return RewriteTableEntry(link, epbr, end);
  // The partition now lies in front of the EPBR that held its link; that entry no longer stands for it.
  SetEntryPlace(link, kNoTableSect, kNoTableSlot);
  return kOk;
}

void SetEntryPlace(pi* p, uint32_t tableSect, uint8_t tableSlot) {
  p->TableSect = tableSect;
  p->TableSlot = tableSlot;
  if (p->FsKind != kKindEpbr) return;
  if (tableSlot != kNoTableSlot) {
    p->Flags |= kPiClassified;
  } else {
    p->Flags &= static_cast<uint8_t>(~kPiClassified);
  }
}

int kvCreate1stFree(pi* p, uint32_t sector) {
  DiskInfo* disk = p->Disk;
  uint8_t* table = TableBuffer();
  ClearTableSector(table);
  if (pi* next = NextEpbrPi(p)) {
    if (sector >= next->StartSect) {
      DebugPrint("kvCreate1stFree: pi structs bad\n");
      return kEpbrChainBad;
    }
    if (next->TableSlot == kNoTableSlot || next->TableSect != sector) SetEntryPlace(next, sector, 1);
    PutEntry(table, 1, disk, 0, kExtendedType, next->StartSect, static_cast<uint32_t>(PiEnd(*next) - 1), sector);
  }
  return WriteDiskSectors(disk, sector, table, 1);
}

int SetTypeByte(pi* p, uint8_t type, uint8_t kind) {
  if (p->TableSlot > 3) return kBadArgument;
  uint8_t* table = TableBuffer();
  if (int rc = ReadDiskSectors(p->Disk, p->TableSect, table, 1)) return rc;
  TableEntry::InSector(table, p->TableSlot).SetType(type);
  if (int rc = WriteDiskSectors(p->Disk, p->TableSect, table, 1)) return rc;
  TakeType(p, type, kind);
  return kOk;
}

int ClonePi(const pi* p, pi** out) {
  *out = nullptr;
  pi* clone = nullptr;
  if (int rc = kvGetMemory(sizeof(pi), &clone)) return rc;
  std::memcpy(clone, p, sizeof(pi));
  clone->Flags |= kPiClone;
  clone->Next = nullptr;
  *out = clone;
  return kOk;
}

int FreeClonePi(pi** p) {
  if (*p == nullptr || ((*p)->Flags & kPiClone) == 0) return kNotAClone;
  return kvFreeMemory(p);
}

void UnlinkPi(pi** p) {
  pi* q = *p;
  if (q == nullptr) return;
  if ((q->Flags & kPiClone) == 0) {
    RemovePiFromList(q->Disk, q);
    if (q->Disk->ExtendedPi == q) q->Disk->ExtendedPi = nullptr;
  }
  (void)kvFreeMemory(p);  // a record of our own, never null here
}

void DropFreePis(DiskInfo* disk) {
  pi* q = disk->FirstPi;
  while (q != nullptr) {
    pi* next = q->Next;
    if (q->FsKind == kKindFree) UnlinkPi(&q);
    q = next;
  }
  disk->Flags &= ~static_cast<uint32_t>(kDiskFreePisExist);
}

int DropStalePis(pi* p) {
  pi* n = p->Next;
  if (n == nullptr || !IsLogical(n)) return kOk;
  if (n->FsKind == kKindFree) {
    UnlinkPi(&n);
    return kOk;
  }
  if (n->FsKind == kKindEpbr) {
    pi* after = n->Next;
    if (after != nullptr && IsLogical(after) && after->FsKind == kKindFree) {
      UnlinkPi(&after);
      UnlinkPi(&n);
    } else if (after == nullptr || !IsLogical(after) || after->FsKind == kKindEpbr) {
      UnlinkPi(&n);
    }
    return kOk;
  }
  return kUnexpectedAfterEpbr;
}

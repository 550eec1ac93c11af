/*
 * Writes, reads, checks and applies the finish record of a move of the extended partition's start.
 * Encode and Decode lay the record into an EPBR's code area under a signature, kind, operation and
 * checksum. Fits then tests a decoded record against the partition list before any of it is used,
 * and ReadBothCopies compares the copies at both starts. FinishExtendedMove applies the steps in
 * order: the new first EPBR when the move made it, the entry's start, each link, the entry's type,
 * and last it clears both copies.
 */
#include "engine/move/extended_move_record.h"

#include <algorithm>
#include <cstring>

#include "engine/api/result_codes.h"
#include "engine/base/diagnostics.h"
#include "engine/base/le.h"
#include "engine/base/sector_access.h"
#include "engine/base/sector_bytes.h"
#include "engine/recovery/finish_record.h"
#include "engine/recovery/kv_sector.h"
#include "engine/table/table_edit.h"
#include "engine/table/table_entry.h"

namespace {

// The record's fields in the code area (the bytes in front of the partition table).
constexpr size_t kKind = 0x04, kOperation = 0x08, kOld = 0x0C, kNew = 0x10, kEnd = 0x14, kType = 0x18,
                 kCreated = 0x19, kCount = 0x1A, kLinks = 0x1C, kLinkBytes = 12, kForLogical = 0x1B4, kSum = 0x1B8;
// With 34 links of 12 bytes the links end at 0x1C + 408 = 0x1B4, exactly where ForLogical begins,
// and the checksum ends at 0x1BC = 444, below byte 446.
static_assert(kLinks + ExtendedMoveRecord::kMostLinks * kLinkBytes <= kForLogical && kForLogical + 4 <= kSum &&
              kSum + 4 <= 446);

// Only bytes [0, kSum + 4) are zeroed and written, so the partition table and boot signature in
// the same sector keep their bytes; the checksum covers [0, kSum).
void Encode(const ExtendedMoveRecord& r, uint8_t* sector) {
  std::memset(sector, 0, kSum + 4);
  PutLe32(sector, 0, kKvSignature);
  PutLe32(sector, kKind, kKvKindFinishJournal);
  PutLe32(sector, kOperation, kFinishExtendedStart);
  PutLe32(sector, kOld, r.OldStart);
  PutLe32(sector, kNew, r.NewStart);
  PutLe32(sector, kEnd, r.EndSects);
  PutU8(sector, kType, r.FinalType);
  PutU8(sector, kCreated, r.Created ? 1 : 0);
  PutLe16(sector, kCount, static_cast<uint16_t>(r.LinkCount));
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    PutLe32(sector, kLinks + i * kLinkBytes, r.Links[i].Holder);
    PutLe32(sector, kLinks + i * kLinkBytes + 4, r.Links[i].Target);
    PutLe32(sector, kLinks + i * kLinkBytes + 8, r.Links[i].Sects);
  }
  PutLe32(sector, kForLogical, r.ForLogical);
  PutLe32(sector, kSum, FinishChecksum(sector, kSum));
}

// The header and checksum are tested before any field is read; a link count above kMostLinks is
// refused even when the checksum matches.
bool Decode(const uint8_t* sector, ExtendedMoveRecord* r) {
  if (GetLe32(sector, 0) != kKvSignature || GetLe32(sector, kKind) != kKvKindFinishJournal ||
      GetLe32(sector, kOperation) != kFinishExtendedStart || GetLe32(sector, kSum) != FinishChecksum(sector, kSum)) {
    return false;
  }
  r->OldStart = GetLe32(sector, kOld);
  r->NewStart = GetLe32(sector, kNew);
  r->EndSects = GetLe32(sector, kEnd);
  r->FinalType = GetU8(sector, kType);
  r->Created = GetU8(sector, kCreated) != 0;
  r->LinkCount = GetLe16(sector, kCount);
  if (r->LinkCount > ExtendedMoveRecord::kMostLinks) return false;
  for (uint32_t i = 0; i < r->LinkCount; ++i) {
    r->Links[i] = {GetLe32(sector, kLinks + i * kLinkBytes), GetLe32(sector, kLinks + i * kLinkBytes + 4),
                   GetLe32(sector, kLinks + i * kLinkBytes + 8)};
  }
  r->ForLogical = GetLe32(sector, kForLogical);
  return true;
}

// A record is outside bytes: what it makes the finisher write must lie inside the extended partition at
// either start, past the disk's first track, and clear of every other primary partition.
bool Fits(const pi* p, const ExtendedMoveRecord& r) {
  // The sum is taken in 64 bits, so NewStart + EndSects cannot wrap; low is the lower of the two
  // starts, the lowest sector the finisher writes.
  const uint64_t end = uint64_t{r.NewStart} + r.EndSects, low = std::min(r.OldStart, r.NewStart);
  // Only these three FinalType values pass.
  const bool types = r.FinalType == 0x05 || r.FinalType == 0x0F || r.FinalType == 0x85;
  if (!types || r.EndSects == 0 || r.OldStart == r.NewStart || end != PiEnd(*p) ||
      (p->StartSect != r.OldStart && p->StartSect != r.NewStart) || low < p->Disk->SectsPerTrack) {
    return false;
  }
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    const ExtendedMoveRecord::Link& l = r.Links[i];
    // Each link's holder lies at or past the new start, names an EPBR behind itself, has a nonzero
    // size and ends within the entry's end.
    if (l.Holder < r.NewStart || l.Target <= l.Holder || l.Sects == 0 || uint64_t{l.Target} + l.Sects > end) return false;
  }
  // The logical partition whose move this one begins lies behind both starts.
  if (r.ForLogical != 0 && (r.ForLogical <= std::max(r.OldStart, r.NewStart) || r.ForLogical >= end)) return false;
  // Half-open overlap test against every other primary entry; logical, free and empty entries are
  // skipped.
  for (const pi* q = p->Disk->FirstPi; q != nullptr; q = q->Next) {
    if (q == p || (q->Flags & kPiLogical) != 0 || q->FsKind == kKindFree || q->NumSects == 0) continue;
    if (q->StartSect < end && PiEnd(*q) > low) return false;
  }
  return true;
}

// The sector is read first so that everything past the code area stays; the code area then gets
// the record, the saved bytes, or zeros, in that order of preference.
[[nodiscard]] int RewriteCodeArea(DiskInfo* disk, uint32_t sector, const ExtendedMoveRecord* r, const uint8_t* saved) {
  SectorBytes table;
  if (int rc = ReadDiskSectors(disk, sector, table.data(), 1)) return rc;
  if (r != nullptr) {
    Encode(*r, table.data());
  } else if (saved != nullptr) {
    std::memcpy(table.data(), saved, kSum + 4);
  } else {
    std::memset(table.data(), 0, kSum + 4);
  }
  return WriteDiskSectors(disk, sector, table.data(), 1);
}

}  // namespace

// EndSects counts from the new start: an extended partition ending at sector 20000 moved to start
// 63 gives 19937. Only EPBR records with a table slot become links; a 35th returns false, leaving
// r partly filled.
bool DescribeExtendedMove(const pi* ext, uint32_t oldStart, uint32_t newStart, bool created, ExtendedMoveRecord* r) {
  *r = ExtendedMoveRecord{};
  r->OldStart = oldStart;
  r->NewStart = newStart;
  r->EndSects = static_cast<uint32_t>(PiEnd(*ext) - newStart);
  r->FinalType = ext->SysType;
  r->Created = created;
  for (const pi* q = ext->Next; q != nullptr && (q->Flags & kPiLogical) != 0; q = q->Next) {
    if (q->FsKind != kKindEpbr || q->TableSlot == kNoTableSlot) continue;
    if (r->LinkCount == ExtendedMoveRecord::kMostLinks) return false;
    r->Links[r->LinkCount++] = {q->TableSect, q->StartSect, q->NumSects};
  }
  return true;
}

int WriteExtendedMoveRecord(DiskInfo* disk, uint32_t sector, const ExtendedMoveRecord& r) {
  return RewriteCodeArea(disk, sector, &r, nullptr);
}

int ClearExtendedMoveRecord(DiskInfo* disk, uint32_t sector, const uint8_t* saved) {
  return RewriteCodeArea(disk, sector, nullptr, saved);
}

namespace {

// The record at the entry's start, and whether the other start holds the same one: the move writes both
// copies before it marks the entry, so a marked entry without both is no move of ours.
[[nodiscard]] int ReadBothCopies(const pi* p, ExtendedMoveRecord* r, RecordTrace* trace) {
  *trace = RecordTrace::None;
  // A logical or empty entry yields None without any read.
  if ((p->Flags & kPiLogical) != 0 || p->NumSects == 0) return kOk;
  SectorBytes own, other;
  if (int rc = ReadDiskSectors(p->Disk, p->StartSect, own.data(), 1)) return rc;
  const uint8_t* b = own.data();
  if (GetLe32(b, 0) != kKvSignature || GetLe32(b, kKind) != kKvKindFinishJournal ||
      GetLe32(b, kOperation) != kFinishExtendedStart) {
    return kOk;
  }
  // A failed Decode with a matching checksum can only mean too many links, so it counts as
  // Unfitting, not Damaged.
  if (!Decode(b, r)) {
    *trace = GetLe32(b, kSum) == FinishChecksum(b, kSum) ? RecordTrace::Unfitting : RecordTrace::Damaged;
    return kOk;
  }
  if (!Fits(p, *r)) {
    *trace = RecordTrace::Unfitting;
    return kOk;
  }
  // The other copy is read at whichever start the entry does not show, and only the record bytes
  // are compared.
  const uint32_t otherStart = p->StartSect == r->NewStart ? r->OldStart : r->NewStart;
  if (int rc = ReadDiskSectors(p->Disk, otherStart, other.data(), 1)) return rc;
  *trace = std::memcmp(own.data(), other.data(), kSum + 4) == 0 ? RecordTrace::Whole : RecordTrace::Unmatched;
  return kOk;
}

}  // namespace

int ReadExtendedMoveRecord(const pi* p, ExtendedMoveRecord* r) {
  // Only an entry carrying the in-progress type can hold a record to finish.
  if (p->SysType != kInProgressType) return kNotSupported;
  RecordTrace trace = RecordTrace::None;
  if (int rc = ReadBothCopies(p, r, &trace)) return rc;
  return trace == RecordTrace::Whole ? kOk : kNotSupported;
}

int ReadLeftExtendedMoveRecord(const pi* ext, ExtendedMoveRecord* r) {
  // Here the entry must be unmarked, and the record must name a logical partition and have its new
  // start equal to the start the entry shows.
  if (ext->SysType == kInProgressType || (ext->Flags & kPiLogical) != 0 || ext->NumSects == 0) return kNotSupported;
  // Only told, never finished: the copy at the start the entry shows is enough.
  SectorBytes first;
  if (int rc = ReadDiskSectors(ext->Disk, ext->StartSect, first.data(), 1)) return rc;
  const bool left = Decode(first.data(), r) && Fits(ext, *r) && r->ForLogical != 0 && r->NewStart == ext->StartSect;
  return left ? kOk : kNotSupported;
}

int TraceExtendedMoveRecord(const pi* p, RecordTrace* trace) {
  ExtendedMoveRecord r;
  if (int rc = ReadBothCopies(p, &r, trace)) return rc;
  // A whole record is one ReadExtendedMoveRecord accepts, so no trace is reported for it.
  if (*trace == RecordTrace::Whole) *trace = RecordTrace::None;
  return kOk;
}

int FinishExtendedMove(pi* p, const ExtendedMoveRecord& r) {
  DiskInfo* disk = p->Disk;
  // Encode into a freshly cleared table sector keeps the record at the new start until the final
  // clear, so a crash during the later steps can still find it.
  if (r.Created) {
    // The new first EPBR as the move writes it: no partition, the link follows below.
    SectorBytes table;
    ClearTableSector(table.data());
    Encode(r, table.data());
    if (int rc = WriteDiskSectors(disk, r.NewStart, table.data(), 1)) return rc;
  }
  // The entry is rewritten only while it still shows the old start; a finisher run a second time
  // skips this step.
  if (p->StartSect != r.NewStart) {
    if (int rc = RewriteTableEntry(p, r.NewStart, uint64_t{r.NewStart} + r.EndSects)) return rc;
  }
  for (uint32_t i = 0; i < r.LinkCount; ++i) {
    const ExtendedMoveRecord::Link& l = r.Links[i];
    SectorBytes table;
    if (int rc = ReadDiskSectors(disk, l.Holder, table.data(), 1)) return rc;
    // Each link lives in slot 1 of its holder and is placed relative to the new start; a slot with
    // type 0 is given the extended type.
    const TableEntry entry = TableEntry::InSector(table.data(), 1);
    entry.SetPlace(l.Target, l.Target + l.Sects - 1, r.NewStart, ChsShapeOf(disk));
    if (entry.Type() == 0) entry.SetType(kExtendedType);
    // The boot signature is written, so even a holder without one reads as a table afterwards.
    PutLe16(table.data(), kBootSignatureAt, kBootSignature);
    if (int rc = WriteDiskSectors(disk, l.Holder, table.data(), 1)) return rc;
  }
  if (int rc = SetTypeByte(p, r.FinalType, kKindExtended)) return rc;
  // The new start's copy is cleared first; both clears zero the code area, since no saved bytes
  // are passed.
  if (int rc = ClearExtendedMoveRecord(disk, r.NewStart)) return rc;
  return ClearExtendedMoveRecord(disk, r.OldStart);
}
